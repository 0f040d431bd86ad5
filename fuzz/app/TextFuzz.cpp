// Sender fields and every received text go through these two readers.
#include "text/Cp932Codec.h"
#include "text/TextToIntOrZero.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)TextToIntOrZero(bytes);
    const std::u16string text = sonorite::DecodeCp932(bytes);
    (void)sonorite::EncodeCp932(text);
    return 0;
}
