// The address conversion walks code page 932 characters by hand: it must stay inside the input
// and keep every character whole, which the decoder checks by reading both sides.
#include "chat/HalfWidthDigits.h"
#include "text/Cp932Qt.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string converted = ToHalfWidthDigits(bytes);
    if (converted.size() > bytes.size()) {
        std::abort();
    }
    if (sonorite::FromCp932(converted) != ToHalfWidthDigits(sonorite::FromCp932(bytes))) {
        std::abort();
    }
    return 0;
}
