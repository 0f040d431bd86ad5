#include "chat/MessageLayout.h"

#include <gtest/gtest.h>

namespace sonorite {
namespace {

using Op = LogOperation;

// "太郎" and "やあ" in code page 932.
const std::string kTaro = "\x91\xBE\x98\x59";
const std::string kHello = "\x82\xE2\x82\xA0";
const QString kSpace = QStringLiteral("\u3000");

struct LayoutCase {
    const char* what;
    std::string sender;
    std::string text;
    std::vector<Op> expected;
};

class MessageLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MessageLayoutTest, SenderFieldChoosesTheLayout) {
    const LayoutCase& c = GetParam();
    EXPECT_EQ(LayoutMessage(c.sender, c.text), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, MessageLayoutTest,
    ::testing::Values(
        LayoutCase{"chat line: bold name in brackets (the speaker), then the line",
                   kTaro,
                   kHello,
                   {Op::CaretToEnd(), Op::SetBold(true),
                    Op::AddSpeakerLine(QStringLiteral("[太郎] ")), Op::SetBold(false),
                    Op::InsertAtCaret(QStringLiteral("やあ"))}},
        LayoutCase{"sender 0 is a chat line named 0",
                   "0",
                   "x",
                   {Op::CaretToEnd(), Op::SetBold(true), Op::AddSpeakerLine(QStringLiteral("[0] ")),
                    Op::SetBold(false), Op::InsertAtCaret(QStringLiteral("x"))}},
        LayoutCase{"dice: the bold mark is the speaker's part",
                   "1",
                   "3",
                   {Op::CaretToEnd(), Op::SetBold(true),
                    Op::AddSpeakerLine(QStringLiteral("<サイコロ>")), Op::SetBold(false),
                    Op::InsertAtCaret(QStringLiteral("3"))}},
        LayoutCase{"narration between full-width spaces",
                   "2",
                   kHello,
                   {Op::CaretToEnd(), Op::AddLine(kSpace), Op::SetBold(true),
                    Op::AddLine(QStringLiteral("やあ")), Op::SetBold(false), Op::AddLine(kSpace)}},
        LayoutCase{"logout as narration",
                   "4",
                   "bye",
                   {Op::CaretToEnd(), Op::AddLine(kSpace), Op::SetBold(true),
                    Op::AddLine(QStringLiteral("bye")), Op::SetBold(false), Op::AddLine(kSpace)}},
        LayoutCase{"limited message, indented and bold",
                   "3",
                   "m",
                   {Op::CaretToEnd(), Op::SetBold(true), Op::AddLine(kSpace),
                    Op::AddLine(QStringLiteral("<限定メッセージ>")), Op::AddLine(kSpace + "m"),
                    Op::SetBold(false), Op::AddLine(kSpace)}},
        LayoutCase{"unknown kind 5: nothing", "5", "x", {}},
        LayoutCase{"negative kind: nothing", "-1", "x", {}},
        LayoutCase{"bytes that are no code page 932 show as U+FFFD",
                   "1",
                   "\x82",
                   {Op::CaretToEnd(), Op::SetBold(true),
                    Op::AddSpeakerLine(QStringLiteral("<サイコロ>")), Op::SetBold(false),
                    Op::InsertAtCaret(QString(QChar(0xFFFD)))}}));

TEST(MessageLayout, OnlyKindsZeroToFourAreShown) {
    for (const char* shown : {"0", "1", "2", "3", "4", "name"}) {
        EXPECT_TRUE(IsShownKind(shown)) << shown;
    }
    for (const char* dropped : {"5", "-1", "2147483647"}) {
        EXPECT_FALSE(IsShownKind(dropped)) << dropped;
    }
}

} // namespace
} // namespace sonorite

namespace sonorite {
namespace {

TEST(PlainLogLines, AreTheLinesTheLogShowsForTheMessages) {
    const std::vector<std::pair<std::string, std::string>> messages = {
        {"\x89\xD4\x8E\x71", "hello\r\nagain"}, // 花子, a line break from a Windows copy
        {"1", "6"},
        {"2", "x"},
        {"9", "dropped"},
        {"3", "m"},
    };
    const QString s = QStringLiteral("\u3000");
    const std::vector<QString> expected = {QStringLiteral("[花子] hello"),
                                           QStringLiteral("again"),
                                           QStringLiteral("<サイコロ>6"),
                                           s,
                                           QStringLiteral("x"),
                                           s,
                                           s,
                                           QStringLiteral("<限定メッセージ>"),
                                           s + "m",
                                           s};
    EXPECT_EQ(PlainLogLines(messages), expected);
}

} // namespace
} // namespace sonorite
