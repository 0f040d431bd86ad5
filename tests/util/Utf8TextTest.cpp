// UTF-8 as files brought from Windows hold it: only well-formed text is taken for UTF-8, and
// what is written is always well-formed.

#include "util/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace sonorite {
namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool wellFormed;
    std::u16string decoded;
};

class Utf8Table : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Table, OnlyShortestFormsOfScalarValues) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(IsWellFormedUtf8(c.bytes), c.wellFormed);
    EXPECT_EQ(DecodeUtf8(c.bytes), c.decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Table,
    ::testing::Values(Utf8Case{"Ascii", "aZ", true, u"aZ"},
                      Utf8Case{"TwoBytes", "\xC3\xBD", true, u"\u00FD"},
                      Utf8Case{"ThreeBytes", "\xE5\x90\x8D", true, u"\u540D"},
                      Utf8Case{"FourBytes", "\xF0\x9F\x8E\xB2", true, u"\U0001F3B2"},
                      Utf8Case{"Highest", "\xF4\x8F\xBF\xBF", true, u"\U0010FFFF"},
                      Utf8Case{"AboveHighest", "\xF4\x90\x80\x80", false,
                               u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"OverlongTwo", "\xC0\xAF", false, u"\uFFFD\uFFFD"},
                      Utf8Case{"OverlongThree", "\xE0\x80\xAF", false, u"\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"Surrogate", "\xED\xA0\x80", false, u"\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"LoneContinuation",
                               "\x80"
                               "a",
                               false, u"\uFFFDa"},
                      Utf8Case{"CutShort", "a\xE5\x90", false, u"a\uFFFD\uFFFD"},
                      Utf8Case{"Empty", "", true, u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8Encoding, EncodesEveryPlaneAndReplacesALoneSurrogate) {
    EXPECT_EQ(EncodeUtf8(u"a\u00E9\u6F22\U0001F600"), "a\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80");
    EXPECT_EQ(EncodeUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(DecodeUtf8(EncodeUtf8(u"ソノリテ\U0001F3B2")), u"ソノリテ\U0001F3B2");
}

} // namespace
} // namespace sonorite
