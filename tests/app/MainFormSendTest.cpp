// Sending from the window: the checks before a send, the destinations in order, the status
// bar, the busy state, and the logout at close.

#include "tests/app/WindowTestSupport.h"

#include "tests/app/PeerSupport.h"
#include "text/Cp932Codec.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace testing_support;

namespace {

struct NameCase {
    const char16_t* name;
    bool accepted;
};

class NameCheck : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameCheck, NumericNamesAreRefusedAndEverythingElseIsSent) {
    WindowFixture window;
    const QString name = QString::fromUtf16(GetParam().name);
    QString shown;
    if (!GetParam().accepted)
        AnswerNextMessageBox(QStringLiteral("OK"), &shown);
    const int before = window.shownCount;
    window.TypeAndEnter(name, QStringLiteral("hello"));
    if (GetParam().accepted) {
        ASSERT_TRUE(WaitUntil([&] { return window.shownCount > before; }));
        EXPECT_TRUE(window.LogText().endsWith(QLatin1Char('[') + name + QStringLiteral("] hello")));
        EXPECT_TRUE(window.Input()->text().isEmpty());
    } else {
        ASSERT_TRUE(WaitUntil([&] { return !shown.isEmpty(); }));
        EXPECT_EQ(shown, QStringLiteral("数字のみの名前は使用しないでください"));
        EXPECT_EQ(window.Input()->text(), QStringLiteral("hello"));
        EXPECT_FALSE(window.Form().IsBusy());
        QTest::qWait(100);
        EXPECT_EQ(window.shownCount, before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Window, NameCheck,
    ::testing::Values(NameCase{u"0", true}, NameCase{u"00", true}, NameCase{u"-0", true},
                      NameCase{u"+0", true}, NameCase{u" 0", true}, NameCase{u"12 ", true},
                      NameCase{u"1 2", true}, NameCase{u"12a", true}, NameCase{u"１２", true},
                      NameCase{u"-$1", true}, NameCase{u"2147483648", true}, NameCase{u"12", false},
                      NameCase{u"+12", false}, NameCase{u"-5", false}, NameCase{u" 12", false},
                      NameCase{u"$1F", false}, NameCase{u"x1F", false}, NameCase{u"0X1F", false}));

TEST(SendChecks, AnEmptyMessageIsReportedBeforeAnEmptyName) {
    WindowFixture window;
    QString shown;
    AnswerNextMessageBox(QStringLiteral("OK"), &shown);
    window.TypeAndEnter(QString(), QString());
    ASSERT_TRUE(WaitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringLiteral("入力がありません"));

    shown.clear();
    AnswerNextMessageBox(QStringLiteral("OK"), &shown);
    window.TypeAndEnter(QString(), QStringLiteral("line"));
    ASSERT_TRUE(WaitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringLiteral("名前が入力されていません"));
    EXPECT_EQ(window.Input()->text(), QStringLiteral("line"));
}

TEST(SendChecks, ALineTooLongForTheWireIsRefusedAndKept) {
    WindowFixture window;
    // 73,000 bytes in code page 932, and more characters than a line field takes by default:
    // the field must hold it all for the refusal to keep it.
    const QString line = QString(20000, QChar(0x3042)) + QString(33000, QLatin1Char('a'));
    QString shown;
    AnswerNextMessageBox(QStringLiteral("OK"), &shown);
    window.TypeAndEnter(QStringLiteral("taro"), line);
    ASSERT_TRUE(WaitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringLiteral("メッセージが長すぎます（9999バイトまで）"));
    EXPECT_EQ(window.Input()->text(), line);
    EXPECT_FALSE(window.Form().IsBusy());

    // 9,999 bytes still go.
    const int before = window.shownCount;
    window.TypeAndEnter(QStringLiteral("taro"), QString(4999, QChar(0x3042)) + QLatin1Char('a'));
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount > before; }));
}

TEST(Sending, GoesToTheOwnAddressThenToEveryPeerInSlotOrder) {
    WindowFixture window;
    TestPeer first("127.0.0.2", window.Port());
    TestPeer third("127.0.0.4", window.Port());
    Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")},
                             {QStringLiteral("B"), QStringLiteral("127.0.0.3")}, // refuses
                             {QStringLiteral(""), QStringLiteral("127.0.0.4")}});
    window.TypeAndEnter(QStringLiteral("太郎"), QStringLiteral("  spaces  "));
    ASSERT_TRUE(window.WaitForSendToFinish());
    EXPECT_EQ(window.Form().StatusText(), QStringLiteral("○送信（A）○エラー（B）○送信（）"));
    const auto expected = std::make_pair(sonorite::EncodeCp932(u"太郎"), std::string("  spaces  "));
    ASSERT_TRUE(first.WaitFor(1));
    EXPECT_EQ(first.Received()[0], expected);
    ASSERT_TRUE(third.WaitFor(1));
    EXPECT_EQ(third.Received()[0], expected);
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount == 1; }));
    EXPECT_TRUE(window.LogText().endsWith(QStringLiteral("[太郎]   spaces  ")));

    // Afterwards: not busy, input empty and focused, every busy-set control enabled.
    EXPECT_TRUE(window.Input()->isEnabled());
    EXPECT_TRUE(window.Input()->text().isEmpty());
    EXPECT_TRUE(window.Input()->hasFocus());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(Sending, AnOwnAddressThatFailsLeadsTheStatusAndThePeersStillReceive) {
    WindowFixture window(QStringLiteral("エラー"));
    TestPeer peer("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")}});
    window.TypeAndEnter(QStringLiteral("taro"), QStringLiteral("hi"));
    ASSERT_TRUE(window.WaitForSendToFinish());
    EXPECT_EQ(window.Form().StatusText(), QStringLiteral("○自分への送信エラー○送信（A）"));
    EXPECT_TRUE(peer.WaitFor(1));
}

TEST(Sending, WithoutPeersOnlyTheOwnCopyIsSentAndTheStatusStaysEmpty) {
    WindowFixture window;
    window.TypeAndEnter(QStringLiteral("taro"), QStringLiteral("solo"));
    ASSERT_TRUE(window.WaitForSendToFinish());
    EXPECT_EQ(window.Form().StatusText(), QString());
    ASSERT_TRUE(WaitUntil([&] { return window.shownCount == 1; }));
}

TEST(Sending, ALongStatusReportIsShownAsTypedWithoutWideningTheWindow) {
    WindowFixture window;
    const QString name = QStringLiteral("<b>ながいながい名前</b>");
    std::vector<std::pair<QString, QString>> peers;
    for (int i = 0; i < 5; ++i) {
        peers.emplace_back(name, QStringLiteral("127.0.0.%1").arg(2 + i)); // all refuse
    }
    Register(window.Form(), peers);
    const int width = window.Form().width();
    window.TypeAndEnter(QStringLiteral("taro"), QStringLiteral("hi"));
    ASSERT_TRUE(window.WaitForSendToFinish());
    QTest::qWait(20);
    auto* label = window.Form().findChild<QLabel*>("StatusText");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(window.Form().StatusText().startsWith(QStringLiteral("○エラー（<b>")));
    EXPECT_EQ(window.Form().width(), width);
    EXPECT_LE(window.Form().minimumSizeHint().width(), width);
    // The whole report on hovering, names as typed.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(label->toolTip()).toPlainText(),
              window.Form().StatusText());
}

TEST(Sending, ACommandThatFailsBeforeItsSendsAreHandedOverLeavesTheBusyState) {
    WindowFixture window;
    QString shown;
    AnswerNextMessageBox(QStringLiteral("OK"), &shown);
    window.Form().RunCommand([&] {
        window.Form().EnterBusyState();
        throw std::runtime_error("no memory for the send");
    });
    EXPECT_EQ(shown, QStringLiteral("no memory for the send."));
    EXPECT_FALSE(window.Form().IsBusy());
    EXPECT_TRUE(window.Input()->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A send that is under way is not ended by another command's failure.
    SilentPeer silent("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("S"), QStringLiteral("127.0.0.2")}});
    window.TypeAndEnter(QStringLiteral("taro"), QStringLiteral("waiting"));
    ASSERT_TRUE(WaitUntil([&] { return silent.Accepted(); }));
    AnswerNextMessageBox(QStringLiteral("OK"));
    window.Form().RunCommand([] { throw std::runtime_error("unrelated"); });
    EXPECT_TRUE(window.Form().IsBusy());
    silent.Release();
    ASSERT_TRUE(window.WaitForSendToFinish());
    EXPECT_FALSE(window.Form().IsBusy());
}

TEST(Sending, TheWindowStaysLiveWhileASendWaits) {
    WindowFixture window;
    SilentPeer silent("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("S"), QStringLiteral("127.0.0.2")}});
    window.TypeAndEnter(QStringLiteral("taro"), QStringLiteral("waiting"));
    ASSERT_TRUE(WaitUntil([&] { return silent.Accepted(); }));
    QTest::qWait(50);

    // Busy: the busy set is disabled, the cursor is the busy cursor, the rest still works.
    EXPECT_TRUE(window.Form().IsBusy());
    for (const char* name : {"EInput", "ComboBox1", "Label5", "Label6", "Label7", "Label9"}) {
        EXPECT_FALSE(window.Form().findChild<QWidget*>(name)->isEnabled()) << name;
    }
    for (const char* name : {"N11"}) {
        EXPECT_FALSE(window.Form().findChild<QAction*>(name)->isEnabled()) << name;
    }
    for (const char* name : {"File1", "Font1"}) {
        EXPECT_FALSE(window.Form().findChild<QMenu*>(name)->menuAction()->isEnabled()) << name;
    }
    EXPECT_TRUE(window.Form().findChild<QAction*>("IP1")->isEnabled());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);

    // Messages keep arriving in the log while the send waits.
    const int before = window.shownCount;
    std::thread other([&] { window.Post("hanako", "meanwhile"); });
    EXPECT_TRUE(WaitUntil([&] { return window.shownCount > before; }));
    other.join();
    EXPECT_TRUE(window.LogText().contains(QStringLiteral("[hanako] meanwhile")));
    EXPECT_TRUE(window.Form().IsBusy());

    silent.Release();
    ASSERT_TRUE(window.WaitForSendToFinish());
    EXPECT_EQ(window.Form().StatusText(), QStringLiteral("○エラー（S）"));
    EXPECT_TRUE(window.Input()->isEnabled());
}

TEST(Logout, YesSendsTheLogoutLineToAllAndThenCloses) {
    WindowFixture window;
    TestPeer peer("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")}});
    window.Name()->setEditText(QStringLiteral("太郎"));
    QString question;
    AnswerNextMessageBox(QStringLiteral("はい(&Y)"), &question);
    QTimer::singleShot(0, &window.Form(), &QWidget::close);
    ASSERT_TRUE(WaitUntil([&] { return !question.isEmpty(); }));
    EXPECT_EQ(question, QStringLiteral("ログアウトメッセージを送ってから終了しますか？"));
    ASSERT_TRUE(WaitUntil([&] { return !window.Form().isVisible(); }));
    ASSERT_TRUE(peer.WaitFor(1));
    EXPECT_EQ(peer.Received()[0].first, "4");
    EXPECT_EQ(peer.Received()[0].second, sonorite::EncodeCp932(u"ログアウト>>太郎"));
    EXPECT_EQ(window.Form().windowTitle(), QStringLiteral("ログアウト中…"));
}

TEST(Logout, NoClosesWithoutSendingAndCancelKeepsTheWindow) {
    WindowFixture window;
    TestPeer peer("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")}});

    AnswerNextMessageBox(QStringLiteral("キャンセル"));
    QTimer::singleShot(0, &window.Form(), &QWidget::close);
    QTest::qWait(200);
    EXPECT_TRUE(window.Form().isVisible());

    AnswerNextMessageBox(QStringLiteral("いいえ(&N)"));
    QTimer::singleShot(0, &window.Form(), &QWidget::close);
    ASSERT_TRUE(WaitUntil([&] { return !window.Form().isVisible(); }));
    QTest::qWait(100);
    EXPECT_TRUE(peer.Received().empty());
    EXPECT_EQ(window.shownCount, 0);
}

TEST(Logout, ACloseDuringASendIsAnsweredWhenTheSendIsOver) {
    WindowFixture window;
    SilentPeer silent("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("S"), QStringLiteral("127.0.0.2")}});
    window.TypeAndEnter(QStringLiteral("taro"), QStringLiteral("waiting"));
    ASSERT_TRUE(WaitUntil([&] { return silent.Accepted(); }));

    window.Form().close();
    QTest::qWait(100);
    EXPECT_TRUE(window.Form().isVisible()); // not taken down under the send
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    QString question;
    AnswerNextMessageBox(QStringLiteral("いいえ(&N)"), &question);
    silent.Release();
    ASSERT_TRUE(WaitUntil([&] { return !window.Form().isVisible(); }));
    EXPECT_EQ(question, QStringLiteral("ログアウトメッセージを送ってから終了しますか？"));
}

TEST(SessionEnd, WithoutInteractionClosesAtOnceAndWritesTheSettings) {
    WindowFixture window;
    TestPeer peer("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")}});
    EXPECT_TRUE(window.Form().SessionEnd(false));
    ASSERT_TRUE(WaitUntil([&] { return !window.Form().isVisible(); }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // no question was asked
    EXPECT_TRUE(QFileInfo::exists(window.AppDir() + QStringLiteral("set.ini")));
    QTest::qWait(100);
    EXPECT_TRUE(peer.Received().empty());
}

TEST(SessionEnd, WithInteractionAsksAndEachAnswerDoesWhatAClickWould) {
    {
        WindowFixture window;
        AnswerNextMessageBox(QStringLiteral("キャンセル"));
        EXPECT_FALSE(window.Form().SessionEnd(true)); // the session end is cancelled
        EXPECT_TRUE(window.Form().isVisible());
        EXPECT_FALSE(QFileInfo::exists(window.AppDir() + QStringLiteral("set.ini")));
    }
    {
        WindowFixture window;
        TestPeer peer("127.0.0.2", window.Port());
        Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")}});
        window.Name()->setEditText(QStringLiteral("太郎"));
        AnswerNextMessageBox(QStringLiteral("はい(&Y)"));
        EXPECT_TRUE(window.Form().SessionEnd(true));
        ASSERT_TRUE(WaitUntil([&] { return !window.Form().isVisible(); }));
        ASSERT_TRUE(peer.WaitFor(1));
        EXPECT_EQ(peer.Received()[0].second, sonorite::EncodeCp932(u"ログアウト>>太郎"));
    }
}

TEST(SessionEnd, AQuitDuringASendClosesWithoutTheQuestionWhenTheSendIsOver) {
    WindowFixture window;
    SilentPeer silent("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("S"), QStringLiteral("127.0.0.2")}});
    window.TypeAndEnter(QStringLiteral("taro"), QStringLiteral("waiting"));
    ASSERT_TRUE(WaitUntil([&] { return silent.Accepted(); }));
    window.Form().CloseWithoutQuestion();
    QTest::qWait(50);
    EXPECT_TRUE(window.Form().isVisible());
    silent.Release();
    ASSERT_TRUE(WaitUntil([&] { return !window.Form().isVisible(); }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
