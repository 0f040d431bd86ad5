// Colour texts come from set.ini. Whatever reads as a colour writes back to a text that reads
// as the same colour.
#include "settings/Color.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<sonorite::TColor> color = sonorite::StringToColor(text);
    if (color && sonorite::StringToColor(sonorite::ColorToString(*color)) != color) {
        __builtin_trap();
    }
    return 0;
}
