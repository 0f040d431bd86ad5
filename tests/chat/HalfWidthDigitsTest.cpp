#include "chat/HalfWidthDigits.h"

#include "text/Cp932Qt.h"

#include <gtest/gtest.h>

using sonorite::FromCp932;
using sonorite::ToCp932;

namespace {

struct TextCase {
    QString text;
    QString expected;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.text.toStdString();
}

class HalfWidthDigitsText : public ::testing::TestWithParam<TextCase> {};

TEST_P(HalfWidthDigitsText, ConvertsTheWidgetText) {
    EXPECT_EQ(ToHalfWidthDigits(GetParam().text), GetParam().expected);
}

TEST_P(HalfWidthDigitsText, ConvertsTheSameTextAsCodePage932Bytes) {
    EXPECT_EQ(ToHalfWidthDigits(ToCp932(GetParam().text)), ToCp932(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, HalfWidthDigitsText,
    ::testing::Values(TextCase{"１９２．１６８．０．１", "192.168.0.1"},
                      TextCase{"０１２３４５６７８９", "0123456789"},
                      TextCase{"192.168.0.1", "192.168.0.1"}, TextCase{"", ""},
                      TextCase{"１２abc。", "12abc。"},
                      TextCase{"host１．example", "host1.example"},
                      // letters, space, the neighbours of "．" and ｱｲｳ stay
                      TextCase{"ＡＢＣ　ａｂｃ，・ｱｲｳ", "ＡＢＣ　ａｂｃ，・ｱｲｳ"},
                      TextCase{"ＧＺｇｚ＠；｛｝", "ＧＺｇｚ＠；｛｝"},
                      TextCase{"ｂｅｄｒｏｏｍ", "ｂｅｄｒｏｏｍ"},
                      TextCase{"ｃａｆｅ", "ｃａｆｅ"}, TextCase{"ＡＢＣ：", "ＡＢＣ："},
                      // an IPv6 address, or an address with a port, takes its letters and
                      // signs too
                      TextCase{"［２００１：ｄｂ８：：ＡＢＣＤ］：１６３８４",
                               "[2001:db8::ABCD]:16384"},
                      TextCase{"ｆｅ８０：：１", "fe80::1"}, TextCase{"ｃａｆｅ：：１", "cafe::1"},
                      TextCase{"１９２．１６８．０．１：６７１２", "192.168.0.1:6712"},
                      TextCase{"ｈｏｓｔ１：８０", "ｈｏｓｔ1:80"}));

struct BytesCase {
    const char* what;
    std::string bytes;
    std::string expected;
};

void PrintTo(const BytesCase& c, std::ostream* os) {
    *os << c.what;
}

class HalfWidthDigitsBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(HalfWidthDigitsBytes, MatchesWholeCharactersOnly) {
    EXPECT_EQ(ToHalfWidthDigits(GetParam().bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    CharacterBoundaries, HalfWidthDigitsBytes,
    ::testing::Values(
        // ≠ (81 82) then P (50): the pair 82 50 would read as "１"
        BytesCase{"trail 82 then P", "\x81\x82P", "\x81\x82P"},
        // ａ (82 81) then D (44): the pair 81 44 would read as "．"; ａ itself becomes a in
        // an IPv6 address
        BytesCase{"trail 81 then D",
                  "\x82\x81"
                  "D::1",
                  "aD::1"},
        // ｂ (82 82) then O (4F): the pair 82 4F would read as "０"; ｂ itself becomes b before
        // a port
        BytesCase{"trail 82 then O", "\x82\x82O:80", "bO:80"},
        // ｇ (82 87) then O (4F): ｇ is no hexadecimal letter and stays
        BytesCase{"trail 87 then O", "\x82\x87O", "\x82\x87O"},
        // ◆ (81 9F) then a real ： (81 46)
        BytesCase{"◆ then a real ：", "\x81\x9F\x81\x46\x82\x57\x82\x4F", "\x81\x9F:80"},
        BytesCase{"≠ then a real １", "\x81\x82\x82\x50",
                  "\x81\x82"
                  "1"},
        BytesCase{"half-width katakana before ０", "\xB1\x82\x4F",
                  "\xB1"
                  "0"},
        BytesCase{"lead byte without trail at the end", "\x82\x50\x82", "1\x82"},
        BytesCase{"lead byte with an invalid trail", "\x82\x20\x82\x50",
                  "\x82\x20"
                  "1"},
        BytesCase{"embedded NUL", std::string("\x82\x50\0\x81\x44", 5), std::string("1\0.", 3)}));

TEST(HalfWidthDigits, KeepsCharactersCodePage932Lacks) {
    EXPECT_EQ(ToHalfWidthDigits(QStringLiteral("１😀〜")), QStringLiteral("1😀〜"));
}

// Every double-byte character, alone and with the bytes that could pair with its trail byte,
// converts the same way through the bytes and through the decoded text.
TEST(HalfWidthDigits, BytesAndTextAgreeOnEveryDoubleByteCharacter) {
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0) {
            continue;
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) {
                continue;
            }
            const std::string character{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string bytes = character + "PD" + character + "O\x82\x58" + character;
            const QString text = FromCp932(bytes);
            ASSERT_EQ(FromCp932(ToHalfWidthDigits(bytes)), ToHalfWidthDigits(text))
                << std::hex << lead << ' ' << trail;
        }
    }
}

} // namespace
