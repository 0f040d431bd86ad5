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
// The IP check page when set.ini names none (or one the program will not open).
inline constexpr const char* kDefaultIpCheckUrl =
    "https://www.cman.jp/network/support/go_access.cgi";

struct AppearanceSettings {
    // Read in this order: [Color] Back, [Color] Moji with [Font] Size, [Color] Com, then
    // [Text] UseRT, [System] IPURL, [Text] DiceCommand, [System] Router, [Text] GameSystem,
    // [Text] LogFormat, [Text] SpeakerColors and [System] IPv6. A value after the first faulty
    // colour is not read.
    std::optional<TColor> BackColor;
    std::optional<TColor> TextColor;
    std::optional<int> LogFontSize; // read together with TextColor
    std::optional<TColor> CommandColor;
    std::optional<bool> UseRichTextLog;
    std::optional<std::string> IpCheckUrl; // code page 932 bytes
    // Keys older copies do not know (and ignore): [Text] DiceCommand, [System] Router,
    // [Text] GameSystem, [Text] LogFormat, [Text] SpeakerColors, [System] IPv6 (the IPv6 method
    // has a key of its own so that Router=1 keeps meaning the router method for copies that know
    // only that one; the two are never both 1).
    std::optional<bool> DiceCommands;
    std::optional<bool> UseRouter;

    // The colour text that stopped the reading (code page 932 bytes), if any.
    std::optional<std::string> FaultyColorText;

    // The game system's identifier as written ("Cthulhu"); the window reads an unknown one as
    // the default.
    std::optional<std::string> GameSystemId;

    // LogFormat=HTML counts only beside UseRT=1, which is written with it: an older copy that
    // chose text since then wrote UseRT=0, and its choice stands.
    std::optional<bool> UseHtmlLog;
    std::optional<bool> SpeakerColors;
    std::optional<bool> UseIpv6;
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
    // Written as LogFormat=HTML with UseRT=1, so that older copies save rich text.
    bool UseHtmlLog = false;
    bool SpeakerColors = false;
    bool UseIpv6 = false;
};

// False at the first key that cannot be written; the keys before it are written.
bool WriteAppearanceSettings(ProfileFile& settings, const WrittenAppearance& values);

} // namespace sonorite
