// Sender fields and every received text go through these two readers.
#include "text/Cp932Codec.h"
#include "text/TextToIntOrZero.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // A number needs at least one digit to come from.
    if (TextToIntOrZero(bytes) != 0) {
        Require(bytes.find_first_of("0123456789ABCDEFabcdef") != std::string_view::npos);
    }

    // Never more characters than bytes; a text without replacement characters encodes to bytes
    // that decode to the same text again (duplicate codes may pick another of their spellings).
    const std::u16string text = sonorite::DecodeCp932(bytes);
    Require(text.size() <= bytes.size());
    if (text.find(u'\uFFFD') == std::u16string::npos) {
        Require(sonorite::DecodeCp932(sonorite::EncodeCp932(text)) == text);
    }
    return 0;
}
