/*
 * Checks how colours are read from and written to settings text. StringToColor takes a colour name
 * or a whole integer and gives nullopt for other text; ColorToString prefers a name and falls back
 * to eight hex digits. Both are checked against fixed tables, then against each other by walking
 * ColorNames, whose order and size are pinned as well.
 */
#include "settings/Color.h"

#include <gtest/gtest.h>

namespace sonorite {
namespace {

struct ReadCase {
    const char* text;
    // nullopt means that the text must be refused, which differs from reading it as 0, the value
    // of clBlack.
    std::optional<TColor> color;
};

class StringToColorTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(StringToColorTable, ReadsNamesAndWholeIntegers) {
    EXPECT_EQ(StringToColor(GetParam().text), GetParam().color) << '"' << GetParam().text << '"';
}

// Names must match in full, so a blank on either side refuses them, while an integer may follow
// leading spaces but not a tab. Hex digits fill 32 bits and are then taken as signed: $FFFFFFFF is
// -1 and 0x80000008 is clWindowText. Decimals must fit the signed range, so 2147483648 is refused
// although $80000000 would have the same bits. A sign goes with decimals only.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringToColorTable,
    ::testing::Values(
        // names, ASCII case ignored
        ReadCase{"clRed", clRed}, ReadCase{"clred", clRed}, ReadCase{"CLBLUE", clBlue},
        ReadCase{"clPurple", 0x800080}, ReadCase{"clWindowText", TColor(0x80000008u)},
        ReadCase{"CL3DDKSHADOW", TColor(0x80000015u)}, ReadCase{"clinfobk", TColor(0x80000018u)},
        ReadCase{"clNone", 0x1FFFFFFF},
        // integers
        ReadCase{"$00FF0000", clBlue}, ReadCase{"16711680", clBlue},
        ReadCase{"0x00DDDDFC", 14540284}, ReadCase{"0X00dddDFC", 14540284}, ReadCase{"x1F", 31},
        ReadCase{"X1f", 31}, ReadCase{"  12", 12}, ReadCase{"+12", 12}, ReadCase{"-1", -1},
        ReadCase{"$FFFFFFFF", -1}, ReadCase{"0x80000008", clWindowText},
        ReadCase{"-2147483648", INT32_MIN}, ReadCase{"2147483647", INT32_MAX},
        ReadCase{"0x000000000001", 1},
        // neither
        ReadCase{"", std::nullopt}, ReadCase{" ", std::nullopt}, ReadCase{"xyz", std::nullopt},
        ReadCase{" clRed", std::nullopt}, ReadCase{"clRed ", std::nullopt},
        ReadCase{"clReds", std::nullopt}, ReadCase{"Red", std::nullopt},
        ReadCase{"12 ", std::nullopt}, ReadCase{"1 2", std::nullopt}, ReadCase{"0x", std::nullopt},
        ReadCase{"$", std::nullopt}, ReadCase{"$100000000", std::nullopt},
        ReadCase{"2147483648", std::nullopt}, ReadCase{"-2147483649", std::nullopt},
        ReadCase{"-$1", std::nullopt}, ReadCase{"+0x1", std::nullopt},
        ReadCase{"\t1", std::nullopt}, ReadCase{"\x82\x50\x82\x51", std::nullopt}));

struct WriteCase {
    TColor color;
    const char* text;
};

class ColorToStringTable : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ColorToStringTable, WritesTheFirstNameOrEightHexDigits) {
    EXPECT_EQ(ColorToString(GetParam().color), GetParam().text);
}

// Names end at 0x80000018; the next number, 0x80000019, has the high bit too but comes out as hex
// digits. Negative values are written as their 32 bits, so -1 becomes 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(Cases, ColorToStringTable,
                         ::testing::Values(WriteCase{0, "clBlack"}, WriteCase{0x0000FF, "clRed"},
                                           WriteCase{0x800080, "clPurple"},
                                           WriteCase{0xFFFFFF, "clWhite"},
                                           WriteCase{0x00DDDDFC, "0x00DDDDFC"},
                                           WriteCase{0x00ABCDEF, "0x00ABCDEF"},
                                           WriteCase{1, "0x00000001"}, WriteCase{-1, "0xFFFFFFFF"},
                                           WriteCase{TColor(0x80000000u), "clScrollBar"},
                                           WriteCase{TColor(0x80000018u), "clInfoBk"},
                                           WriteCase{TColor(0x80000019u), "0x80000019"},
                                           WriteCase{0x1FFFFFFF, "clNone"}));

TEST(ColorNames, SystemColoursAreNumberedInTableOrder) {
    const auto names = ColorNames();
    // 16 plain colours, 25 system colours, then clNone. The indexes below rely on this layout, so
    // a wrong size stops the test before they are used.
    ASSERT_EQ(names.size(), 16u + 25u + 1u);
    EXPECT_EQ(names[0].name, "clBlack");
    EXPECT_EQ(names[0].value, 0);
    EXPECT_EQ(names[15].name, "clWhite");
    EXPECT_EQ(names[15].value, 0x00FFFFFF);
    // System colours: the high bit and the number of the colour, 0 to 24.
    for (int n = 0; n < 25; ++n) {
        // Values are signed, and those with the high bit are negative. The cast lets them be
        // compared as 0x80000000 + n; entry 16 + 8 gives 0x80000008.
        EXPECT_EQ(static_cast<uint32_t>(names[16 + n].value), 0x80000000u + unsigned(n))
            << names[16 + n].name;
    }
    EXPECT_EQ(names[16 + 8].name, "clWindowText");
    EXPECT_EQ(names[16 + 15].name, "clBtnFace");
    EXPECT_EQ(names.back().name, "clNone");
    EXPECT_EQ(names.back().value, 0x1FFFFFFF);
}

TEST(ColorNames, EveryValueReadsBackFromWhatIsWritten) {
    for (const ColorName& entry : ColorNames()) {
        // This also demands that no two entries share a value, since the later one would be
        // written under the earlier name.
        EXPECT_EQ(ColorToString(entry.value), entry.name);
        EXPECT_EQ(StringToColor(ColorToString(entry.value)), entry.value) << entry.name;
    }
    // The first three have no name and pass through hex digits: -2 is written as 0xFFFFFFFE and
    // read back as -2. INT32_MIN has the bits 0x80000000 and passes through the name clScrollBar.
    for (TColor color : {TColor(0x00DDDDFC), TColor(0x00123456), TColor(-2), INT32_MIN}) {
        EXPECT_EQ(StringToColor(ColorToString(color)), color) << ColorToString(color);
    }
}

TEST(ColorNames, LowerCaseNameIsWrittenBackInItsOwnSpelling) {
    EXPECT_EQ(ColorToString(*StringToColor("clred")), "clRed");
    EXPECT_EQ(ColorToString(*StringToColor("$00FF0000")), "clBlue");
    EXPECT_EQ(ColorToString(*StringToColor("16711680")), "clBlue");
}

} // namespace
} // namespace sonorite
