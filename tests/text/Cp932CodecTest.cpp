#include "text/Cp932Codec.h"

#include <gtest/gtest.h>

using sonorite::DecodeCp932;
using sonorite::EncodeCp932;

namespace {

struct EncodeCase {
    std::u16string text;
    std::string bytes;
};

class EncodeTable : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTable, EncodesAsAWindowsPeerExpects) {
    EXPECT_EQ(EncodeCp932(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cp932, EncodeTable,
    ::testing::Values(EncodeCase{u"", ""}, EncodeCase{u"abc", "abc"}, EncodeCase{u"　", "\x81\x40"},
                      EncodeCase{u"太郎", "\x91\xBE\x98\x59"}, EncodeCase{u"ソ", "\x83\x5C"},
                      // JIS forms typed on Linux travel as the Windows characters
                      EncodeCase{u"\u301C", "\x81\x60"}, EncodeCase{u"\uFF5E", "\x81\x60"},
                      EncodeCase{u"\u2016", "\x81\x61"}, EncodeCase{u"\u2212", "\x81\x7C"},
                      EncodeCase{u"\u00A2", "\x81\x91"}, EncodeCase{u"\u00A3", "\x81\x92"},
                      EncodeCase{u"\u00AC", "\x81\xCA"}, EncodeCase{u"\u2014", "\x81\x5C"},
                      // the yen key of a Japanese keyboard types U+00A5
                      EncodeCase{u"\u00A5100", "\x5C"
                                               "100"},
                      EncodeCase{u"\u203E", "\x7E"},
                      // IBM extension, not the NEC-selected duplicate
                      EncodeCase{u"髙", "\xFB\xFC"},
                      // not in code page 932
                      EncodeCase{u"😀", "?"}, EncodeCase{u"a\u00E9b", "a?b"}));

TEST(Cp932Decode, RoundTripsJapaneseText) {
    const std::u16string text = u"ソノリテ〜「テスト」①ｱｲｳ髙表";
    EXPECT_EQ(DecodeCp932(EncodeCp932(text)), u"ソノリテ～「テスト」①ｱｲｳ髙表");
}

TEST(Cp932Decode, InvalidBytesBecomeReplacementCharactersAndNothingElseIsLost) {
    EXPECT_EQ(DecodeCp932("a\x81"), u"a\uFFFD"); // lead byte at the end
    EXPECT_EQ(DecodeCp932("\xA0"
                          "b"),
              u"\uFFFD"
              u"b");                                    // undefined single byte
    EXPECT_EQ(DecodeCp932("x\x81\x20y"), u"x\uFFFD y"); // bad trail byte keeps the space
    EXPECT_EQ(DecodeCp932(std::string("\0z", 2)), std::u16string(u"\0z", 2));
}

TEST(Cp932Decode, EveryDoubleByteCharacterIsTwoBytes) {
    EXPECT_EQ(EncodeCp932(u"あいう").size(), 6u);
    EXPECT_EQ(DecodeCp932("\x82\xA0\x82\xA2\x82\xA4"), u"あいう");
}

} // namespace
