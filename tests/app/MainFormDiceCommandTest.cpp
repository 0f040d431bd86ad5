// Dice commands typed in the chat line: rolled once on this copy and sent to everybody as a dice
// message with the same numbers; other lines stay chat lines.

#include "tests/app/PeerSupport.h"
#include "tests/app/WindowTestSupport.h"
#include "text/Cp932Codec.h"
#include "text/Cp932Qt.h"

#include <QAction>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Rows with sender "1" are rolled as dice; rows that stay chat carry the typed name 太郎 there
// instead.
struct TypedLine {
    const char* typed;
    const char* sender; // the sender field every copy receives
    const char* text;   // a pattern the received text matches
};

class DiceCommandLine : public ::testing::TestWithParam<TypedLine> {};

// The patterns accept any numbers, so they cannot show that both copies hold the same roll. For
// that the bytes the peer received are taken as the reference and the own log is compared with
// them.
TEST_P(DiceCommandLine, ReachesEveryCopyAsTyped) {
    const TypedLine& line = GetParam();
    WindowFixture window;
    TestPeer peer("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")}});
    // Taken before typing, so that the wait further down ends on this line and not on something
    // shown earlier.
    const int shownBefore = window.shownCount;
    window.TypeAndEnter(QStringLiteral("太郎"), QString::fromUtf8(line.typed));
    ASSERT_TRUE(window.WaitForSendToFinish());
    ASSERT_TRUE(peer.WaitFor(1));
    const auto [sender, text] = peer.Received()[0];
    EXPECT_EQ(sender, sonorite::ToCp932(QString::fromUtf8(line.sender)));
    const QString received = sonorite::FromCp932(text);
    EXPECT_TRUE(QRegularExpression(QString::fromUtf8(line.text)).match(received).hasMatch())
        << received.toStdString();
    // The own copy shows exactly what the peer got.
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount > shownBefore; }));
    QString shown = received;
    // The message travels with CR LF while the log's text has a plain line feed, so a repeated
    // roll such as "x2 1D6" would not match without this.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Compared at the end only, since start-up lines stand before it and a chat line also gets its
    // "[太郎] " prefix.
    EXPECT_TRUE(window.LogText().endsWith(shown)) << window.LogText().toStdString();
    EXPECT_TRUE(window.Input()->text().isEmpty());
}

// The patterns fix the layout and the range of each six-sided die, not the totals. Full-width,
// lower-case input comes out normalised: ２ｄ６＋１ is shown as (2D6+1). Words after a command follow
// the result, and the typed name closes the message. A roll in mid-line, a bare number and a sum
// without dice stay chat.
INSTANTIATE_TEST_SUITE_P(
    Lines, DiceCommandLine,
    ::testing::Values(
        TypedLine{"2D6+1>=7", "1",
                  R"(^\(2D6\+1>=7\) ＞ (\d+)\[[1-6],[1-6]\]\+1 ＞ \d+ ＞ (成功|失敗)（太郎）$)"},
        TypedLine{"1D100<=65 目星", "1", R"(^\(1D100<=65\) ＞ \d+ ＞ (成功|失敗) 目星（太郎）$)"},
        TypedLine{"２ｄ６＋１", "1", R"(^\(2D6\+1\) ＞ \d+\[[1-6],[1-6]\]\+1 ＞ \d+（太郎）$)"},
        TypedLine{"x2 1D6", "1",
                  "^#1\r?\n\\(1D6\\) ＞ [1-6]\r?\n\r?\n#2\r?\n\\(1D6\\) ＞ [1-6]（太郎）$"},
        TypedLine{"hello 2D6", "太郎", "^hello 2D6$"}, TypedLine{"12", "太郎", "^12$"},
        TypedLine{"1+2", "太郎", R"(^1\+2$)"}));

TEST(DiceCommand, ASecretRollShowsItsNumbersOnlyToTheOwnCopy) {
    WindowFixture window;
    TestPeer peer("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")}});
    window.TypeAndEnter(QStringLiteral("太郎"), QStringLiteral("S1D100<=50"));
    ASSERT_TRUE(window.WaitForSendToFinish());
    ASSERT_TRUE(peer.WaitFor(1));
    // The whole pair is compared, so a number leaking into the peer's notice would fail here.
    EXPECT_EQ(peer.Received()[0],
              (std::pair<std::string, std::string>{
                  "1", sonorite::ToCp932(QStringLiteral("シークレットダイス（太郎）"))}));
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount == 1; }));
    // The $ ties the match to the end of the log, so the roll must be the last thing shown.
    EXPECT_TRUE(window.LogText().contains(
        QRegularExpression(QStringLiteral(R"(\(1D100<=50\) ＞ \d+ ＞ (成功|失敗)（太郎）$)"))))
        << window.LogText().toStdString();
    EXPECT_EQ(window.Form().StatusText(), QStringLiteral("○送信（A）"));
}

TEST(DiceCommand, AnAbsurdRollIsRefusedAndNothingIsSent) {
    WindowFixture window;
    QString shown;
    // Armed before the line is entered, because the refusal opens a box that has to be answered
    // before the test can go on.
    AnswerNextMessageBox(QStringLiteral("OK"), &shown);
    window.TypeAndEnter(QStringLiteral("太郎"), QStringLiteral("1000D6"));
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_FALSE(window.Form().IsBusy());
    EXPECT_EQ(window.Input()->text(), QStringLiteral("1000D6")); // the typed line stays
    // That nothing arrives can only be seen after giving a wrongly sent message time to show up.
    QTest::qWait(100);
    EXPECT_EQ(window.shownCount, 0);
}

TEST(DiceCommand, TheSwitchTurnsCommandsIntoChatAndIsKeptInTheSettings) {
    // Held outside both windows, so set.ini outlives the first one and is there for the second.
    auto dir = std::make_shared<QTemporaryDir>();
    {
        // The inner block destroys this window before the second one starts in the same folder.
        WindowFixture window(
            [&](sonorite::MainFormOptions& options) { options.AppDir = dir->path(); });
        QAction* toggle = window.Form().findChild<QAction*>(QStringLiteral("DiceCommand1"));
        ASSERT_NE(toggle, nullptr);
        EXPECT_TRUE(toggle->isChecked()); // on by default
        toggle->trigger();
        EXPECT_FALSE(toggle->isChecked());
        window.TypeAndEnter(QStringLiteral("太郎"), QStringLiteral("2D6"));
        ASSERT_TRUE(window.WaitForSendToFinish());
        ASSERT_TRUE(WaitUntil([&] { return window.shownCount == 1; }));
        EXPECT_TRUE(window.LogText().endsWith(QStringLiteral("[太郎] 2D6")));
        // Closing asks about logging out; the answer must be waiting before close() is called.
        AnswerNextMessageBox(QStringLiteral("いいえ(&N)"));
        window.Form().close();
        ASSERT_TRUE(WaitUntil([&] { return !window.Form().isVisible(); }));
    }
    QFile settings(dir->path() + QStringLiteral("/set.ini"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    // Opened without text translation, so the CR LF pairs are compared as they are in the file.
    // The match also fixes the order of the keys within the section.
    EXPECT_TRUE(settings.readAll().contains("[Text]\r\nUseRT=0\r\nDiceCommand=0\r\n"));
    WindowFixture again([&](sonorite::MainFormOptions& options) { options.AppDir = dir->path(); });
    EXPECT_FALSE(again.Form().findChild<QAction*>(QStringLiteral("DiceCommand1"))->isChecked());
}

} // namespace
