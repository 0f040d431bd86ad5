// The game system the chat line rolls under: chosen in the settings menu, shown in the status
// bar, kept in set.ini, and listed in the dice-command window.

#include "gui/DiceCommandHelpWindow.h"
#include "tests/app/PeerSupport.h"
#include "tests/app/WindowTestSupport.h"
#include "text/Cp932Codec.h"
#include "text/Cp932Qt.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Drives a real main window through its named menu actions and checks what the choice of game
// system changes. Item finds an action and ShownSystem reads the status bar label, so the tests go
// by object names and shown text. The first two tests send the same line to a test peer under two
// systems and compare what arrives; the third passes one settings directory through three windows;
// the last follows the command list as the system changes. Waits come before results that arrive
// later, such as a received message.
QAction* Item(TMainForm& form, const char* name) {
    return form.findChild<QAction*>(QString::fromLatin1(name));
}

// A missing label gives an empty string, so a comparison with a system's name fails instead of
// crashing the test.
QString ShownSystem(TMainForm& form) {
    const auto* label = form.findChild<QLabel*>(QStringLiteral("GameSystemName"));
    return label ? label->text() : QString();
}

TEST(GameSystem, CthulhuRollsItsCheckAsADiceCommandWithCommentAndName) {
    WindowFixture window;
    // The peer takes the window's port number, so the window has to exist first; its own loopback
    // address keeps the two endpoints apart.
    TestPeer peer("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")}});
    QAction* cthulhu = Item(window.Form(), "GameSystem_Cthulhu");
    ASSERT_NE(cthulhu, nullptr);
    cthulhu->trigger();
    EXPECT_TRUE(cthulhu->isChecked());
    EXPECT_FALSE(Item(window.Form(), "GameSystem_DiceBot")->isChecked());
    EXPECT_EQ(ShownSystem(window.Form()), QStringLiteral("クトゥルフ神話TRPG"));

    window.TypeAndEnter(QStringLiteral("太郎"), QStringLiteral("CCB<=50 目星"));
    ASSERT_TRUE(window.WaitForSendToFinish());
    // Must hold before Received()[0] is read, as there is no element to index until a message has
    // arrived.
    ASSERT_TRUE(peer.WaitFor(1));
    const auto [sender, text] = peer.Received()[0];
    EXPECT_EQ(sender, "1"); // shown under "<サイコロ>"
    const QString received = sonorite::FromCp932(text);
    // The roll is random, so only the shape is checked: "(1D100<=50) ＞ 37 ＞ 成功 目星（太郎）" matches.
    // The anchors rule out extra text on either side, but nothing here checks that the outcome
    // suits the number.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral(
                        R"(^\(1D100<=50\) ＞ \d+ ＞ )"
                        R"((決定的成功/スペシャル|スペシャル|成功|失敗|致命的失敗) 目星（太郎）$)"))
                    .match(received)
                    .hasMatch())
        << received.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount == 1; }));
    EXPECT_TRUE(window.LogText().contains(QStringLiteral("<サイコロ>")))
        << window.LogText().toStdString();
    // The log has to end with the very text the peer received, so both sides see the same roll.
    EXPECT_TRUE(window.LogText().endsWith(received)) << window.LogText().toStdString();
    // Sending reports in the status bar; the system's name stays beside the report.
    EXPECT_EQ(window.Form().StatusText(), QStringLiteral("○送信（A）"));
    EXPECT_EQ(ShownSystem(window.Form()), QStringLiteral("クトゥルフ神話TRPG"));
}

TEST(GameSystem, UnderTheDefaultSystemTheSameLineIsAChatLine) {
    WindowFixture window;
    TestPeer peer("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")}});
    EXPECT_TRUE(Item(window.Form(), "GameSystem_DiceBot")->isChecked());
    EXPECT_EQ(ShownSystem(window.Form()), QStringLiteral("汎用（ダイスボット）"));
    window.TypeAndEnter(QStringLiteral("太郎"), QStringLiteral("CCB<=50 目星"));
    ASSERT_TRUE(window.WaitForSendToFinish());
    ASSERT_TRUE(peer.WaitFor(1));
    // The extra parentheses keep the commas of the pair's type and braces from being split into
    // separate macro arguments.
    EXPECT_EQ(peer.Received()[0], (std::pair<std::string, std::string>{
                                      sonorite::ToCp932(QStringLiteral("太郎")),
                                      sonorite::ToCp932(QStringLiteral("CCB<=50 目星"))}));
}

TEST(GameSystem, TheChoiceSurvivesARestartAndAnUnknownOneReadsAsTheDefault) {
    // Declared outside the window scopes so that set.ini outlasts each window and the next one
    // starts from it.
    auto dir = std::make_shared<QTemporaryDir>();
    const auto inDir = [&](sonorite::MainFormOptions& options) { options.AppDir = dir->path(); };
    {
        WindowFixture window(inDir);
        Item(window.Form(), "GameSystem_Cthulhu7th")->trigger();
        // The answer is set up before close(), so that it is ready when the message box appears.
        AnswerNextMessageBox(QStringLiteral("いいえ(&N)"));
        window.Form().close();
        ASSERT_TRUE(WaitUntil([&] { return !window.Form().isVisible(); }));
    }
    QFile settings(dir->path() + QStringLiteral("/set.ini"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    // The file is opened without text translation, so the line ending is matched as raw CRLF; it
    // also proves that nothing follows the value.
    EXPECT_TRUE(settings.readAll().contains("GameSystem=Cthulhu7th\r\n"));
    settings.close();
    {
        WindowFixture again(inDir);
        EXPECT_TRUE(Item(again.Form(), "GameSystem_Cthulhu7th")->isChecked());
        EXPECT_EQ(ShownSystem(again.Form()), QStringLiteral("クトゥルフ神話TRPG（第7版）"));
        AnswerNextMessageBox(QStringLiteral("いいえ(&N)"));
        again.Form().close();
        ASSERT_TRUE(WaitUntil([&] { return !again.Form().isVisible(); }));
    }
    ASSERT_TRUE(settings.open(QIODevice::ReadWrite));
    QByteArray text = settings.readAll();
    text.replace("GameSystem=Cthulhu7th", "GameSystem=NoSuchGame");
    // Reading left the position at the end of the file. Without emptying it first, the write would
    // append a second copy and leave the old GameSystem entry in front.
    settings.resize(0);
    settings.write(text);
    settings.close();
    WindowFixture third(inDir);
    EXPECT_TRUE(Item(third.Form(), "GameSystem_DiceBot")->isChecked());
    EXPECT_EQ(ShownSystem(third.Form()), QStringLiteral("汎用（ダイスボット）"));
}

TEST(GameSystem, TheCommandListFollowsTheChosenSystemWithoutBlockingTheWindow) {
    WindowFixture window;
    window.Form().move(400, 300); // away from where a window opens by itself
    Item(window.Form(), "GameSystem_SwordWorld2_5")->trigger();
    QAction* list = Item(window.Form(), "DiceCommandList1");
    ASSERT_NE(list, nullptr);
    list->trigger();
    auto* help = window.Form().findChild<sonorite::DiceCommandHelpWindow*>();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return help->isVisible(); }));
    EXPECT_FALSE(help->isModal());
    EXPECT_TRUE(help->ListText().contains(QStringLiteral("K20+5")))
        << help->ListText().toStdString();
    EXPECT_TRUE(help->ListText().contains(QStringLiteral("choice[A,B,C]")));
    // The window already open is checked through the same pointer with no wait, so the list has to
    // be replaced in place during the trigger; the old system's K20+5 must be gone, not merely
    // joined by new entries.
    Item(window.Form(), "GameSystem_DoubleCross")->trigger();
    EXPECT_TRUE(help->ListText().contains(QStringLiteral("10DX+3@8")));
    EXPECT_FALSE(help->ListText().contains(QStringLiteral("K20+5")));
    // The chat line still takes typing while the list is open.
    QTest::keyClicks(window.Input(), QStringLiteral("abc"));
    EXPECT_EQ(window.Input()->text(), QStringLiteral("abc"));
    list->trigger(); // a second time: the same window, not another
    EXPECT_EQ(window.Form().findChildren<sonorite::DiceCommandHelpWindow*>().size(), 1);
    // Over the main window, and Escape puts it away.
    EXPECT_TRUE(window.Form().geometry().contains(help->geometry().center()));
    QTest::keyClick(help->findChild<QWidget*>(QStringLiteral("DiceCommandList")), Qt::Key_Escape);
    // An empty search means the help window is no longer a child of the form, not just hidden, so
    // the help pointer must not be used past this point.
    EXPECT_TRUE(WaitUntil(
        [&] { return window.Form().findChildren<sonorite::DiceCommandHelpWindow*>().isEmpty(); }));
}

} // namespace
