/*
 * Turns a name's bytes into a 32-bit key, and the key into a position in one of two palettes of
 * equal length. The background's luminance picks the palette and the key the position, so a
 * speaker keeps the same hue when the background changes. No state is kept between calls.
 */
#include "settings/SpeakerColor.h"

#include <array>
#include <cmath>

namespace sonorite {
namespace {

// Red goes into the low byte: Rgb(0xB7, 0x1C, 0x1C) gives 0x001C1CB7.
constexpr TColor Rgb(unsigned red, unsigned green, unsigned blue) {
    return static_cast<TColor>(red | green << 8 | blue << 16);
}

// Twelve hues apart from one another, in the same order in both palettes.
constexpr std::array<TColor, 12> kDark = {
    Rgb(0xB7, 0x1C, 0x1C), Rgb(0x9A, 0x3F, 0x00), Rgb(0x6B, 0x5D, 0x00), Rgb(0x23, 0x6B, 0x27),
    Rgb(0x00, 0x69, 0x5C), Rgb(0x00, 0x60, 0x79), Rgb(0x1E, 0x56, 0xC8), Rgb(0x45, 0x27, 0xA0),
    Rgb(0x7B, 0x1F, 0xA2), Rgb(0xA0, 0x12, 0x50), Rgb(0x6D, 0x4C, 0x41), Rgb(0x45, 0x5A, 0x64),
};
constexpr std::array<TColor, 12> kLight = {
    Rgb(0xFF, 0x8A, 0x80), Rgb(0xFF, 0xB7, 0x4D), Rgb(0xFF, 0xF1, 0x76), Rgb(0xAE, 0xD5, 0x81),
    Rgb(0x80, 0xCB, 0xC4), Rgb(0x81, 0xD4, 0xFA), Rgb(0x90, 0xCA, 0xF9), Rgb(0xB3, 0x9D, 0xDB),
    Rgb(0xCE, 0x93, 0xD8), Rgb(0xF4, 0x8F, 0xB1), Rgb(0xBC, 0xAA, 0xA4), Rgb(0xB0, 0xBE, 0xC5),
};

// The luminance at which black and white text have the same contrast.
constexpr double kDarkBackgroundBelow = 0.179;

// Undoes the sRGB gamma for a channel from 0 to 255, since luminance is a weighted sum of linear
// light.
double Linear(unsigned channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

uint32_t SpeakerKey(std::string_view nameBytes) {
    uint32_t hash = 2166136261u;
    for (const char byte : nameBytes) {
        // Without the cast, a signed char 0x83 would enter as 0xFFFFFF83 and give another key.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 16777619u;
    }
    return hash;
}

TColor SpeakerColor(uint32_t key, TColor background) {
    const auto& palette = RelativeLuminance(background) < kDarkBackgroundBelow ? kLight : kDark;
    // Reordering or resizing a palette gives existing names other colours.
    return palette[key % palette.size()];
}

std::span<const TColor> SpeakerColorsForLightBackgrounds() {
    return kDark;
}

std::span<const TColor> SpeakerColorsForDarkBackgrounds() {
    return kLight;
}

double RelativeLuminance(TColor color) {
    return 0.2126 * Linear(color & 0xFF) + 0.7152 * Linear((color >> 8) & 0xFF) +
           0.0722 * Linear((color >> 16) & 0xFF);
}

} // namespace sonorite
