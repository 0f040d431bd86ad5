#pragma once

// A colour of its own for every speaker's name, the same for a name in every session and on
// every copy: a fixed hash of the name's code page 932 bytes picks one of twelve colours. Light
// backgrounds get dark colours, dark ones light colours, each readable on its kind of
// background (a contrast of at least 4.5 to white and to the default pink, or to black).

#include "settings/Color.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace sonorite {

// FNV-1a, 32 bits: fixed for good, since saved logs and other copies depend on it.
uint32_t SpeakerKey(std::string_view nameBytes);

// The colour of the speaker with that key on that background (both RGB 0x00BBGGRR).
TColor SpeakerColor(uint32_t key, TColor background);

// The two palettes, for tests and the README.
std::span<const TColor> SpeakerColorsForLightBackgrounds();
std::span<const TColor> SpeakerColorsForDarkBackgrounds();

// Relative luminance (0 black to 1 white), as contrast ratios are reckoned.
double RelativeLuminance(TColor color);

} // namespace sonorite
