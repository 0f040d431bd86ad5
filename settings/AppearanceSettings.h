#pragma once

// The appearance settings in set.ini: which keys, their defaults and the order they are read in.
// A colour text that is no colour stops the reading there; what was read before it still
// applies, and the window reports the faulty text.

#include "settings/Color.h"
#include "settings/ProfileFile.h"

#include <optional>
#include <string>

namespace sonorite {

inline constexpr int kDefaultLogFontSize = 10;

struct AppearanceSettings {
    // Read in this order: [Color] Back, [Color] Moji with [Font] Size, [Color] Com, then
    // [Text] UseRT, [System] IPURL, [Text] DiceCommand, [System] Router, [System] IPv6 and
    // [Text] GameSystem. A value after the first faulty colour is not read.
    std::optional<TColor> BackColor;
    std::optional<TColor> TextColor;
    std::optional<int> LogFontSize; // read together with TextColor
    std::optional<TColor> CommandColor;
    std::optional<bool> UseRichTextLog;
    std::optional<std::string> IpCheckUrl; // code page 932 bytes
    // Keys older copies do not know (and ignore): [Text] DiceCommand, [System] Router,
    // [Text] GameSystem, [System] IPv6. The IPv6 method is its own key so that Router=1 keeps
    // meaning the router method for copies that know only that one; the two are never both 1.
    std::optional<bool> DiceCommands;
    std::optional<bool> UseRouter;
    std::optional<bool> UseIpv6;

    // The colour text that stopped the reading (code page 932 bytes), if any.
    std::optional<std::string> FaultyColorText;

    // The game system's identifier as written ("Cthulhu"); the window reads an unknown one as
    // the default.
    std::optional<std::string> GameSystemId;
};

AppearanceSettings ReadAppearanceSettings(const ProfileFile& settings,
                                          std::string_view defaultIpCheckUrl);

struct WrittenAppearance {
    TColor BackColor = 0;
    TColor TextColor = 0;
    TColor CommandColor = 0;
    int LogFontSize = kDefaultLogFontSize;
    bool UseRichTextLog = false;
    bool DiceCommands = true;
    bool UseRouter = false;
    std::string GameSystemId = "DiceBot";
    bool UseIpv6 = false;
};

// False at the first key that cannot be written; the keys before it are written.
bool WriteAppearanceSettings(ProfileFile& settings, const WrittenAppearance& values);

} // namespace sonorite
