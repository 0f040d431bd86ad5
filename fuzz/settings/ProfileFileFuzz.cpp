// set.ini is outside input: any bytes must read and rewrite without harm. After a write the
// written key reads back as written and another key keeps its value.
#include "settings/ProfileFile.h"
#include "util/AsciiText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kSections[] = {"Color", "Font", "Text", "System", "color", "X"};
constexpr std::string_view kKeys[] = {"Back", "Moji", "Size", "UseRT", "IPURL", "back", "K"};

template <size_t N> std::string_view Pick(const std::string_view (&options)[N], uint8_t selector) {
    return options[selector % N];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::string_view section = Pick(kSections, data[0]);
    const std::string_view key = Pick(kKeys, data[1]);
    const std::string_view otherKey = Pick(kKeys, data[2]);
    const std::string_view content(reinterpret_cast<const char*>(data + 3), size - 3);

    const auto before = sonorite::FindProfileValue(content, section, key);
    const auto otherBefore = sonorite::FindProfileValue(content, section, otherKey);
    (void)sonorite::ProfileTextToInt(otherBefore.value_or(""), 10);

    const std::string value = "0x00DDDDFC";
    const std::string written = sonorite::SetProfileValue(content, section, key, value);
    if (sonorite::FindProfileValue(written, section, key) != value) {
        __builtin_trap();
    }
    if (!sonorite::EqualsIgnoringAsciiCase(key, otherKey) &&
        sonorite::FindProfileValue(written, section, otherKey) != otherBefore) {
        __builtin_trap();
    }
    if (before) {
        return 0; // the old value was replaced; the checks above cover the rest
    }
    // An added key loses nothing of the old content: it is all still there, in order.
    size_t at = 0;
    for (char c : content) {
        at = written.find(c, at);
        if (at == std::string::npos) {
            __builtin_trap();
        }
        ++at;
    }
    return 0;
}
