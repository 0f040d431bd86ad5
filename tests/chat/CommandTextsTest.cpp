#include "chat/CommandTexts.h"

#include "text/Cp932Qt.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace sonorite;

namespace {

struct TextCase {
    QString composed;
    QString expected;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.expected.toStdString();
}

class CommandText : public ::testing::TestWithParam<TextCase> {};

TEST_P(CommandText, IsComposedExactly) {
    EXPECT_EQ(GetParam().composed, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandText,
    ::testing::Values(TextCase{OneDieText(4, "太郎"), "4（太郎）"},
                      // names are used unchanged, spaces included
                      TextCase{OneDieText(1, "  "), "1（  ）"},
                      TextCase{TwoDiceText(3, 5, "太郎"), "3と5、合計8（太郎）"},
                      TextCase{TwoDiceText(6, 6, " 花子"), "6と6、合計12（ 花子）"},
                      TextCase{NarrationText("昔々"), "　昔々"}, TextCase{NarrationText(""), "　"},
                      TextCase{NarrationText(" x "), "　 x "},
                      TextCase{LimitedMessageText("今夜は満月", "太郎"), "今夜は満月（太郎）"},
                      TextCase{LimitedMessageText("", "太郎"), "（太郎）"},
                      TextCase{LimitedMessageText(" a ", ""), " a （）"}));

TEST(CommandText, TravelsAsCodePage932FullWidthCharacters) {
    // （ 81 69, ） 81 6A, 　 81 40, と 82 C6, 、 81 41
    EXPECT_EQ(ToCp932(OneDieText(4, "A")), "4\x81\x69"
                                           "A\x81\x6A");
    EXPECT_EQ(ToCp932(NarrationText("")), "\x81\x40");
    EXPECT_EQ(ToCp932(TwoDiceText(1, 2, "")), "1\x82\xC6"
                                              "2\x81\x41\x8D\x87\x8C\x76"
                                              "3\x81\x69\x81\x6A");
}

TEST(CommandText, TwoDiceTotalIsTheSumOfThePrintedFaces) {
    const QRegularExpression pattern(QStringLiteral("^([1-6])と([1-6])、合計([0-9]+)（太郎）$"));
    DiceRoller dice(2024);
    for (int i = 0; i < 1000; ++i) {
        const QString text = RollTwoDiceText(dice, QStringLiteral("太郎"));
        const QRegularExpressionMatch match = pattern.match(text);
        ASSERT_TRUE(match.hasMatch()) << text.toStdString();
        EXPECT_EQ(match.captured(3).toInt(), match.captured(1).toInt() + match.captured(2).toInt())
            << text.toStdString();
    }
}

TEST(CommandText, RollsUseTheGivenGeneratorInOrder) {
    DiceRoller dice(7);
    DiceRoller replay(7);
    const int one = replay.RollDie();
    const int first = replay.RollDie();
    const int second = replay.RollDie();
    EXPECT_EQ(RollOneDieText(dice, "太郎"), OneDieText(one, "太郎"));
    EXPECT_EQ(RollTwoDiceText(dice, "太郎"), TwoDiceText(first, second, "太郎"));
}

} // namespace
