/*
 * Feeds lists of runs to WriteRtf and reads the result back with the strict ReadRtf, so a text
 * that broke the markup shows up as a read error or as other runs. Expected works out what should
 * come back, since empty runs, system colours and equal neighbours do not survive as given. The
 * parameterised cases cover this round trip; the single tests after them look at the header, the
 * colour table, the escapes and the size limits.
 */
#include "logfile/RtfWriter.h"

#include "tests/logfile/RtfReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace sonorite {
namespace {

using test::ReadRtf;
using test::ReadRun;
using test::RtfDocument;

// Two-byte characters of code page 932 whose second byte is also an ASCII character: 5C is a
// backslash, 6D is 'm', 41 is 'A' and 7B is '{'. Written raw, such a byte could be taken for RTF
// syntax or part of a control word.
const std::string kSo = "\x83\x5c";    // ソ
const std::string kHyou = "\x95\x5c";  // 表
const std::string kNo = "\x83\x6d";    // ノ
const std::string kA = "\x83\x41";     // ア, second byte 'A'
const std::string kBrace = "\x83\x7b"; // second byte '{'

RtfDocument ReadBack(const std::string& rtf) {
    std::string error;
    const std::optional<RtfDocument> document = ReadRtf(rtf, error);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. On
    // failure the caller gets an empty document and its own checks go on.
    EXPECT_TRUE(document) << error << "\n" << rtf;
    return document.value_or(RtfDocument{});
}

// What the runs must read back as: empty runs gone, non-RGB colours automatic, neighbours of
// one format joined.
std::vector<ReadRun> Expected(const std::vector<RtfRun>& runs) {
    std::vector<ReadRun> expected;
    for (const RtfRun& run : runs) {
        if (run.text.empty()) {
            continue;
        }
        // A system colour such as clWindowText lies outside 0 to 0xFFFFFF and so becomes nullopt.
        ReadRun read{run.text,
                     run.color >= 0 && run.color <= 0xFFFFFF ? std::optional<TColor>(run.color)
                                                             : std::nullopt,
                     run.pointSize, run.bold};
        // In ChatLine the three bold runs become "[taro] " and the two plain ones "good
        // evening\nnext line\n".
        if (!expected.empty() && expected.back().SameFormat(read)) {
            expected.back().text += read.text;
        } else {
            expected.push_back(read);
        }
    }
    return expected;
}

// The name becomes part of the test's name, so it must be unique and hold no spaces or
// punctuation.
struct RoundTripCase {
    const char* name;
    std::vector<RtfRun> runs;
};

class RtfRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RtfRoundTrip, ReadsBackTheSameRuns) {
    const std::string rtf = WriteRtf(GetParam().runs);
    const RtfDocument document = ReadBack(rtf);
    EXPECT_EQ(document.runs, Expected(GetParam().runs)) << rtf;
}

// A run that starts with a space or a digit may follow a control word directly, whose delimiter or
// parameter could swallow it. A lone lead byte at the end of a run is followed by another run,
// which must keep its first byte. The ten control and high bytes need an explicit length because
// the first is NUL; the '\r' among them has to be written as an escape, since ReadRtf skips a raw
// one.
INSTANTIATE_TEST_SUITE_P(
    Cases, RtfRoundTrip,
    ::testing::Values(RoundTripCase{"Empty", {}},
                      RoundTripCase{"OneLine", {{"hello, world\n", clBlack, 10, false}}},
                      RoundTripCase{"ChatLine",
                                    {{"[", clBlack, 10, true},
                                     {"taro", clBlack, 10, true},
                                     {"] ", clBlack, 10, true},
                                     {"good evening\n", clBlack, 10, false},
                                     {"next line\n", clBlack, 10, false}}},
                      RoundTripCase{"ColoursSizesBold",
                                    {{"red ", clRed, 10, false},
                                     {"blue bold ", clBlue, 13, true},
                                     {"pink ", 0x00DDDDFC, 13, false},
                                     {"red again\n", clRed, 8, true}}},
                      RoundTripCase{"LeadingSpacesAndDigitsAfterFormatChanges",
                                    {{"  two spaces", clBlack, 10, false},
                                     {"123 digits", clRed, 10, false},
                                     {" -5", clRed, 12, false},
                                     {"\n\n", clRed, 12, true},
                                     {"7", clRed, 12, false}}},
                      RoundTripCase{"RtfSyntaxInText",
                                    {{"}{\\rtf1 \\b evil\\par}{", clBlack, 10, false},
                                     {"\\\\\\{{{}}}\\'5c\\u1234?\n", clRed, 10, true},
                                     {"\\", clBlue, 10, false},
                                     {"}", clBlue, 12, false}}},
                      RoundTripCase{"DoubleByteWith5cSecondByte",
                                    {{kSo + kHyou + "\\" + kSo + "{" + kHyou + "}" + kNo + "\n",
                                      clBlack, 10, false},
                                     {kSo, clRed, 10, true},
                                     {kA + kBrace + "par", clRed, 10, true}}},
                      RoundTripCase{"LoneLeadBytes",
                                    {{"\x83\n", clBlack, 10, false},
                                     {"x\x83", clBlack, 10, false},
                                     {"\x95", clRed, 10, false},
                                     {"\\", clRed, 10, false}}},
                      RoundTripCase{"ControlAndHighBytes",
                                    {{std::string("\x00\x01\t\r\x7f\xa0\xb1\xdf\xfd\xff", 10),
                                      clBlack, 10, false}}},
                      RoundTripCase{"EmptyRunsAndSystemColours",
                                    {{"", clRed, 10, false},
                                     {"window text ", clWindowText, 10, false},
                                     {"none ", clNone, 10, true},
                                     {"", clBlue, 99, true},
                                     {"black", clBlack, 10, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RtfWriter, HeaderNamesCodePage932AndTheJapaneseFont) {
    const std::string rtf = WriteRtf({{"x", clBlack, 10, false}});
    EXPECT_TRUE(rtf.starts_with("{\\rtf1\\ansi\\ansicpg932\\deff0")) << rtf;
    const RtfDocument document = ReadBack(rtf);
    EXPECT_EQ(document.codePage, 932);
    EXPECT_EQ(document.fontCharset, 128);
    EXPECT_EQ(document.fontName, "\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e");
}

TEST(RtfWriter, ColourTableHoldsEachUsedColourOnce) {
    const RtfDocument document = ReadBack(WriteRtf({{"a", clRed, 10, false},
                                                    {"b", 0x00DDDDFC, 10, false},
                                                    {"c", clRed, 10, true},
                                                    {"", clLime, 10, false},
                                                    {"d", clWindowText, 10, false}}));
    // The table starts with an empty entry for the automatic colour, which clWindowText falls back
    // on. Red serves two runs but appears once, and clLime is left out because its run is empty.
    EXPECT_EQ(document.colorTable,
              (std::vector<std::optional<TColor>>{std::nullopt, clRed, 0x00DDDDFC}));
}

TEST(RtfWriter, SecondByte5cIsAlwaysEscapedAsHex) {
    const std::string rtf = WriteRtf({{kSo + kHyou + "\\", clBlack, 10, false}});
    EXPECT_NE(rtf.find("\\'83\\'5c\\'95\\'5c\\\\"), std::string::npos) << rtf;
}

TEST(RtfWriter, OutputIsSevenBitWhateverTheText) {
    std::string everyByte;
    for (int b = 0; b < 256; ++b) {
        everyByte.push_back(static_cast<char>(b));
    }
    const std::string rtf =
        WriteRtf({{everyByte, clBlack, 10, false}, {everyByte, clRed, 11, true}});
    // The cast matters where char is signed: there a high byte is negative and would count as
    // below 0x80.
    EXPECT_TRUE(std::all_of(rtf.begin(), rtf.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    const RtfDocument document = ReadBack(rtf);
    ASSERT_EQ(document.runs.size(), 2u);
    EXPECT_EQ(document.runs[0].text, everyByte);
    EXPECT_EQ(document.runs[1].text, everyByte);
}

TEST(RtfWriter, SizesOutsideWhatRtfHoldsAreKeptInRange) {
    const RtfDocument document = ReadBack(WriteRtf(
        {{"a", clBlack, 0, false}, {"b", clBlack, -4, true}, {"c", clBlack, INT_MAX, false}}));
    // "a" and "b" both end up with size 1 and stay separate runs because "b" is bold.
    ASSERT_EQ(document.runs.size(), 3u);
    EXPECT_EQ(document.runs[0].pointSize, 1);
    EXPECT_EQ(document.runs[1].pointSize, 1);
    // \fs counts half-points, so 16383 points is 32766, the largest even value that fits in a
    // signed 16-bit number.
    EXPECT_EQ(document.runs[2].pointSize, 16383);
}

} // namespace
} // namespace sonorite
