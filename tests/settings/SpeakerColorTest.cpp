#include "settings/SpeakerColor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace sonorite {
namespace {

double Contrast(TColor a, TColor b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

constexpr TColor kDefaultPink = 0x00DDDDFC;

TEST(SpeakerColor, TheKeyIsFnv1aOfTheNamesBytes) {
    // Fixed for good: other copies and earlier saves show the same colours.
    EXPECT_EQ(SpeakerKey(""), 2166136261u);
    EXPECT_EQ(SpeakerKey("a"), 0xE40C292Cu);
    EXPECT_EQ(SpeakerKey("foobar"), 0xBF9CF968u);
    // Bytes above 0x7F count as themselves, not sign-extended (which would give 0xC0F149F9).
    EXPECT_EQ(SpeakerKey("\x91\xBE\x98Y"), 0xD321AAF9u);
    EXPECT_NE(SpeakerKey("\x91\xBE\x98Y"), SpeakerKey("\x89\xD4\x8Eq"));
}

TEST(SpeakerColor, LightBackgroundsGetTheDarkPaletteAndDarkOnesTheLight) {
    const uint32_t key = SpeakerKey("GM");
    for (const TColor light : {kDefaultPink, clWhite, clSilver, clYellow, clAqua}) {
        EXPECT_EQ(SpeakerColor(key, light), SpeakerColorsForLightBackgrounds()[key % 12]) << light;
    }
    for (const TColor dark : {clBlack, clNavy, clMaroon, clPurple, clGreen, 0x00303030}) {
        EXPECT_EQ(SpeakerColor(key, dark), SpeakerColorsForDarkBackgrounds()[key % 12]) << dark;
    }
}

TEST(SpeakerColor, EveryColourIsReadableOnItsBackgroundsAndTheyDiffer) {
    for (const TColor color : SpeakerColorsForLightBackgrounds()) {
        EXPECT_GE(Contrast(color, clWhite), 4.5) << color;
        EXPECT_GE(Contrast(color, kDefaultPink), 4.5) << color;
    }
    for (const TColor color : SpeakerColorsForDarkBackgrounds()) {
        EXPECT_GE(Contrast(color, clBlack), 4.5) << color;
        EXPECT_GE(Contrast(color, clNavy), 4.5) << color;
    }
    const auto light = SpeakerColorsForLightBackgrounds();
    const auto dark = SpeakerColorsForDarkBackgrounds();
    EXPECT_EQ(std::set<TColor>(light.begin(), light.end()).size(), 12u);
    EXPECT_EQ(std::set<TColor>(dark.begin(), dark.end()).size(), 12u);
}

TEST(SpeakerColor, ManyNamesSpreadOverThePalette) {
    std::set<TColor> used;
    for (int i = 0; i < 200; ++i) {
        used.insert(SpeakerColor(SpeakerKey("player" + std::to_string(i)), clWhite));
    }
    EXPECT_EQ(used.size(), 12u);
}

} // namespace
} // namespace sonorite
