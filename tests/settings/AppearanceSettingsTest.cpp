/*
 * Tests reading and writing the appearance settings in an INI file. The reading cases write an INI
 * text to a temporary folder, read it through ProfileFile and compare the fields with an expected
 * value built by Read. A field without a value means that reading stopped before it, which is
 * different from a field that took its default. The writing tests compare the exact bytes or
 * single keys and then read the file back, so that the two directions stay in agreement.
 */
#include "settings/AppearanceSettings.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace sonorite {
namespace {

struct ReadCase {
    // Added to the message of each failing comparison, since one test body serves all cases.
    const char* what;
    std::string ini; // empty: no file
    AppearanceSettings expected;
};

// Builds the expected result. Without a faulty text the later arguments may be left out and become
// the defaults: dice commands on, router, HTML log, speaker colours and IPv6 off. With a faulty
// text nothing is filled in, because reading ended there and those fields must stay without a
// value.
AppearanceSettings
Read(std::optional<TColor> back, std::optional<TColor> text, std::optional<int> size,
     std::optional<TColor> command, std::optional<bool> rtf, std::optional<std::string> url,
     std::optional<std::string> faulty = std::nullopt, std::optional<bool> dice = std::nullopt,
     std::optional<bool> router = std::nullopt, std::optional<bool> html = std::nullopt,
     std::optional<bool> speakerColors = std::nullopt) {
    // Dice and router are filled in as a pair, so a case that passes dice has to pass router as
    // well. The same holds for html and speakerColors below.
    if (!faulty && !dice) {
        dice = true;
        router = false;
    }
    if (!faulty && !html) {
        html = false;
        speakerColors = false;
    }
    // The values go by the order in which the struct declares its fields, so a field added in its
    // middle has to be added at the same place here.
    AppearanceSettings read{back,   text,   size,         command, rtf,           url,         dice,
                            router, faulty, std::nullopt, html,    speakerColors, std::nullopt};
    // IPv6 has no parameter; a case that needs it on changes the result afterwards.
    if (!faulty) {
        read.UseIpv6 = false;
    }
    return read;
}

class AppearanceSettingsTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(AppearanceSettingsTest, ReadsInOrderAndStopsAtAFaultyColour) {
    const ReadCase& c = GetParam();
    test::TempDir dir;
    // An empty text leaves the file uncreated, so the reader is given a path that does not exist.
    if (!c.ini.empty()) {
        test::WriteBytes(dir / "set.ini", c.ini);
    }
    // The last argument is the address to use when the file has no IPURL, which is why most cases
    // expect "url".
    const AppearanceSettings got = ReadAppearanceSettings(ProfileFile(dir / "set.ini"), "url");
    const AppearanceSettings& want = c.expected;
    EXPECT_EQ(got.BackColor, want.BackColor) << c.what;
    EXPECT_EQ(got.TextColor, want.TextColor) << c.what;
    EXPECT_EQ(got.LogFontSize, want.LogFontSize) << c.what;
    EXPECT_EQ(got.CommandColor, want.CommandColor) << c.what;
    EXPECT_EQ(got.UseRichTextLog, want.UseRichTextLog) << c.what;
    EXPECT_EQ(got.IpCheckUrl, want.IpCheckUrl) << c.what;
    EXPECT_EQ(got.DiceCommands, want.DiceCommands) << c.what;
    EXPECT_EQ(got.UseRouter, want.UseRouter) << c.what;
    EXPECT_EQ(got.UseIpv6, want.UseIpv6) << c.what;
    EXPECT_EQ(got.FaultyColorText, want.FaultyColorText) << c.what;
    EXPECT_EQ(got.UseHtmlLog, want.UseHtmlLog) << c.what;
    EXPECT_EQ(got.SpeakerColors, want.SpeakerColors) << c.what;
}

// The faulty cases pin down the reading order: Back, Moji, font size, Com, then the rest. A bad
// Moji therefore leaves the size unread, while a bad Com still has it. 0x000000FF is clRed because
// a TColor keeps red in its lowest byte. LogFormat is matched without regard to case, and HTML
// counts only together with UseRT=1. A bad colour stops the reading, but a bad size or flag just
// takes its default.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppearanceSettingsTest,
    ::testing::Values(
        ReadCase{"no file: the defaults", "",
                 Read(0x00DDDDFC, clBlack, 10, clPurple, false, "url")},
        ReadCase{"every key set",
                 "[Color]\r\nBack=clWhite\r\nMoji=0x000000FF\r\nCom=clNavy\r\n[Font]\r\nSize=14\r\n"
                 "[Text]\r\nUseRT=1\r\nDiceCommand=0\r\n[System]\r\nIPURL=https://a.example/\r\n"
                 "Router=1\r\n",
                 Read(clWhite, clRed, 14, clNavy, true, "https://a.example/", std::nullopt, false,
                      true)},
        ReadCase{"HTML log and speaker colours",
                 "[Text]\r\nUseRT=1\r\nLogFormat=Html\r\nSpeakerColors=1\r\n",
                 Read(0x00DDDDFC, clBlack, 10, clPurple, true, "url", std::nullopt, true, false,
                      true, true)},
        ReadCase{"LogFormat=HTML beside UseRT=0, written since by an older copy: text",
                 "[Text]\r\nUseRT=0\r\nLogFormat=HTML\r\n",
                 Read(0x00DDDDFC, clBlack, 10, clPurple, false, "url")},
        ReadCase{"the IPv6 method has a key of its own", "[System]\r\nRouter=0\r\nIPv6=1\r\n",
                 [] {
                     // Starts from the plain defaults and changes one field, so the case shows
                     // that Router=0 and IPv6=1 do not affect each other.
                     AppearanceSettings read =
                         Read(0x00DDDDFC, clBlack, 10, clPurple, false, "url");
                     read.UseIpv6 = true;
                     return read;
                 }()},
        ReadCase{"faulty Back: nothing read", "[Color]\r\nBack=pink\r\n",
                 Read(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, "pink")},
        ReadCase{"faulty Moji: Back only, size not read",
                 "[Color]\r\nBack=clAqua\r\nMoji=12x\r\n[Font]\r\nSize=20\r\n",
                 Read(clAqua, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                      "12x")},
        ReadCase{"faulty Com: colours and size read, the rest not",
                 "[Color]\r\nCom=\r\n[Font]\r\nSize=8\r\n[Text]\r\nUseRT=1\r\n",
                 Read(0x00DDDDFC, clBlack, 8, std::nullopt, std::nullopt, std::nullopt, "")},
        ReadCase{"unreadable size and flag take their defaults",
                 "[Font]\r\nSize=big\r\n[Text]\r\nUseRT=yes\r\n",
                 Read(0x00DDDDFC, clBlack, 10, clPurple, false, "url")}));

TEST(AppearanceSettingsWrite, WritesEveryKeyAndReadsBack) {
    test::TempDir dir;
    ProfileFile file(dir / "set.ini");
    // The order here is not that of the expected values above: the command colour comes before the
    // font size. The fields left out at the end keep their defaults and appear in the file as
    // SpeakerColors=0 and IPv6=0.
    ASSERT_TRUE(WriteAppearanceSettings(
        file, {clWhite, SystemColor(8), clTeal, 12, true, false, true, "SwordWorld2_5"}));
    // Compares the whole file, so the order of sections and keys and the line ends are fixed as
    // well. System colour 8 must be written by its name, clWindowText, and not as a number.
    EXPECT_EQ(test::ReadBytes(dir / "set.ini"),
              "[Font]\r\nSize=12\r\n[Color]\r\nBack=clWhite\r\nMoji=clWindowText\r\n"
              "Com=clTeal\r\n[Text]\r\nUseRT=1\r\nDiceCommand=0\r\nGameSystem=SwordWorld2_5\r\n"
              "LogFormat=RTF\r\nSpeakerColors=0\r\n[System]\r\nRouter=1\r\nIPv6=0\r\n");
    const AppearanceSettings back = ReadAppearanceSettings(file, "url");
    EXPECT_EQ(back.GameSystemId, "SwordWorld2_5");
    // The name in the file must lead back to the same system colour, not to the colour it
    // currently stands for.
    EXPECT_EQ(back.TextColor, SystemColor(8));
    EXPECT_EQ(back.LogFontSize, 12);
    EXPECT_EQ(back.UseRichTextLog, true);
}

TEST(AppearanceSettingsWrite, HtmlIsWrittenWithUseRtOnForOlderCopies) {
    test::TempDir dir;
    ProfileFile file(dir / "set.ini");
    WrittenAppearance values;
    // Only the two HTML fields are set. That UseRT comes out as 1 below is therefore the writer's
    // doing and not a value passed in.
    values.UseHtmlLog = true;
    values.SpeakerColors = true;
    ASSERT_TRUE(WriteAppearanceSettings(file, values));
    EXPECT_EQ(file.ReadString("Text", "UseRT", "?"), "1");
    EXPECT_EQ(file.ReadString("Text", "LogFormat", "?"), "HTML");
    EXPECT_EQ(file.ReadString("Text", "SpeakerColors", "?"), "1");
    // Reading back would give a text log if UseRT had been written as 0, since the reader then
    // ignores LogFormat.
    const AppearanceSettings back = ReadAppearanceSettings(file, "url");
    EXPECT_EQ(back.UseHtmlLog, true);
    EXPECT_EQ(back.SpeakerColors, true);
}

TEST(AppearanceSettingsRead, GameSystemAsWrittenAndDiceBotWithoutIt) {
    test::TempDir dir;
    // No file has been written yet, so this is the default.
    EXPECT_EQ(ReadAppearanceSettings(ProfileFile(dir / "set.ini"), "url").GameSystemId, "DiceBot");
    test::WriteBytes(dir / "set.ini", "[Text]\r\nGameSystem=Cthulhu\r\n");
    EXPECT_EQ(ReadAppearanceSettings(ProfileFile(dir / "set.ini"), "url").GameSystemId, "Cthulhu");
    // After a faulty colour nothing more is read.
    test::WriteBytes(dir / "set.ini", "[Color]\r\nBack=pink\r\n[Text]\r\nGameSystem=Cthulhu\r\n");
    // Expecting no value, and not "DiceBot", shows that the key was never reached; the default
    // applies only when reading gets that far.
    EXPECT_EQ(ReadAppearanceSettings(ProfileFile(dir / "set.ini"), "url").GameSystemId,
              std::nullopt);
}

TEST(AppearanceSettingsWrite, ReportsAFileThatCannotBeWritten) {
    test::TempDir dir;
    // The parent folder is never created, so the file cannot be opened for writing.
    ProfileFile file(dir / "missing-folder" / "set.ini");
    // The failure has to come back as false, without an exception.
    EXPECT_FALSE(WriteAppearanceSettings(file, {0, 0, 0, 10, false, true, false}));
}

} // namespace
} // namespace sonorite
