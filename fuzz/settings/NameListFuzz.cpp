// name.txt is outside input. The items never hold a line break or NUL, and there are never more
// items than line breaks plus one.
#include "settings/NameList.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> names = sonorite::ParseNameList(bytes);
    size_t breaks = 0;
    for (char c : bytes) {
        breaks += (c == '\r' || c == '\n') ? 1 : 0;
    }
    if (names.size() > breaks + 1) {
        __builtin_trap();
    }
    for (const std::string& name : names) {
        if (name.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            __builtin_trap();
        }
    }
    return 0;
}
