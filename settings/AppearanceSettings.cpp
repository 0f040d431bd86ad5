#include "settings/AppearanceSettings.h"

#include "util/AsciiText.h"

namespace sonorite {
namespace {

const char* LogFormatName(const WrittenAppearance& values) {
    if (values.UseHtmlLog) {
        return "HTML";
    }
    return values.UseRichTextLog ? "RTF" : "TXT";
}

} // namespace

AppearanceSettings ReadAppearanceSettings(const ProfileFile& file,
                                          std::string_view defaultIpCheckUrl) {
    const ProfileSnapshot settings = file.Snapshot(); // one read of the file for every key
    AppearanceSettings read;
    const auto readColor = [&](const char* key, const char* defaultText) {
        std::string text = settings.ReadString("Color", key, defaultText);
        std::optional<TColor> color = StringToColor(text);
        if (!color) {
            read.FaultyColorText = std::move(text);
        }
        return color;
    };
    if (!(read.BackColor = readColor("Back", "0x00DDDDFC"))) {
        return read;
    }
    if (!(read.TextColor = readColor("Moji", "clBlack"))) {
        return read;
    }
    read.LogFontSize = settings.ReadInteger("Font", "Size", kDefaultLogFontSize);
    if (!(read.CommandColor = readColor("Com", "clPurple"))) {
        return read;
    }
    read.UseRichTextLog = settings.ReadInteger("Text", "UseRT", 0) != 0;
    read.IpCheckUrl = settings.ReadString("System", "IPURL", defaultIpCheckUrl);
    read.DiceCommands = settings.ReadInteger("Text", "DiceCommand", 1) != 0;
    read.UseRouter = settings.ReadInteger("System", "Router", 0) != 0;
    read.GameSystemId = settings.ReadString("Text", "GameSystem", "DiceBot");
    read.UseHtmlLog = *read.UseRichTextLog &&
                      EqualsIgnoringAsciiCase(settings.ReadString("Text", "LogFormat", ""), "HTML");
    read.SpeakerColors = settings.ReadInteger("Text", "SpeakerColors", 0) != 0;
    read.UseIpv6 = settings.ReadInteger("System", "IPv6", 0) != 0;
    return read;
}

bool WriteAppearanceSettings(ProfileFile& settings, const WrittenAppearance& values) {
    return settings.WriteString("Font", "Size", std::to_string(values.LogFontSize)) &&
           settings.WriteString("Color", "Back", ColorToString(values.BackColor)) &&
           settings.WriteString("Color", "Moji", ColorToString(values.TextColor)) &&
           settings.WriteString("Color", "Com", ColorToString(values.CommandColor)) &&
           settings.WriteString("Text", "UseRT",
                                values.UseRichTextLog || values.UseHtmlLog ? "1" : "0") &&
           settings.WriteString("Text", "DiceCommand", values.DiceCommands ? "1" : "0") &&
           settings.WriteString("System", "Router", values.UseRouter ? "1" : "0") &&
           settings.WriteString("Text", "GameSystem", values.GameSystemId) &&
           settings.WriteString("Text", "LogFormat", LogFormatName(values)) &&
           settings.WriteString("Text", "SpeakerColors", values.SpeakerColors ? "1" : "0") &&
           settings.WriteString("System", "IPv6", values.UseIpv6 ? "1" : "0");
}

} // namespace sonorite
