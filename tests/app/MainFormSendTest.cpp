// Sending from the window: the checks before a send, the destinations in order, the status
// bar, the busy state, and the logout at close.

#include "app/MessageNetwork.h"
#include "tests/app/PeerSupport.h"
#include "tests/app/WindowTestSupport.h"
#include "text/Cp932Codec.h"
#include "transport/NMMsg.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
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
        // A chat line after it is the first thing shown.
        window.TypeAndEnter(QStringLiteral("x"), QStringLiteral("after"));
        ASSERT_TRUE(WaitUntil([&] { return window.shownCount > before; }));
        EXPECT_EQ(window.shownCount, before + 1);
        EXPECT_TRUE(window.LogText().endsWith(QStringLiteral("\nソノリテ\n[x] after")));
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

// Records the arrival number of every message the window's own server receives, on the service
// thread, as it arrives.
// The destinations in the order the window's client finished posting to them.
class PostOrder {
public:
    explicit PostOrder(WindowFixture& window) {
        // No context object: it runs on the sending thread that emits.
        connection_ =
            QObject::connect(static_cast<sonorite::MessageNetwork*>(window.Network()),
                             &sonorite::MessageNetwork::postOutcome, [this](int index, bool) {
                                 std::lock_guard lock(mutex_);
                                 indices_.push_back(index);
                             });
    }
    ~PostOrder() { QObject::disconnect(connection_); }
    std::vector<int> Get() {
        std::lock_guard lock(mutex_);
        return indices_;
    }

private:
    std::mutex mutex_;
    std::vector<int> indices_;
    QMetaObject::Connection connection_;
};

// What a send gives for each outcome of each destination: the own copy (works, or fails as a
// failed own-address lookup does), a peer that accepts, one that refuses, and one left unticked
// in a limited message. Slots: A accepts, B refuses, C accepts.
struct SendOutcome {
    const char* name;
    QString ownAddress;
    bool limited; // a limited message to A and B (C unticked), else a chat line to all
    QString status;
};

class SendOutcomes : public ::testing::TestWithParam<SendOutcome> {};

TEST_P(SendOutcomes, ReportEachDestinationAndDeliverTheBytes) {
    const SendOutcome& row = GetParam();
    const bool ownWorks = row.ownAddress == QStringLiteral("127.0.0.1");
    WindowFixture window(row.ownAddress);
    PostOrder posts(window);
    TestPeer a("127.0.0.2", window.Port());
    TestPeer c("127.0.0.4", window.Port());
    Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")},
                             {QStringLiteral("B"), QStringLiteral("127.0.0.3")},
                             {QStringLiteral("C"), QStringLiteral("127.0.0.4")}});
    std::pair<std::string, std::string> expected;
    if (row.limited) {
        window.Name()->setEditText(QStringLiteral("太郎"));
        std::vector<QString> captions;
        std::vector<bool> enabled;
        const ModalSeen seen = OnNextModal([&](QWidget* dialog) {
            for (int k = 1; k <= 5; ++k) {
                auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(k));
                captions.push_back(box->text());
                enabled.push_back(box->isEnabled());
                box->setChecked(k <= 2);
            }
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"));
            edit->setText(QStringLiteral("今夜は満月"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QTest::mouseClick(window.Form().findChild<QLabel*>("Label9"), Qt::LeftButton);
        ASSERT_TRUE(*seen);
        EXPECT_EQ(captions, (std::vector<QString>{QStringLiteral("A"), QStringLiteral("B"),
                                                  QStringLiteral("C"), QString(), QString()}));
        EXPECT_EQ(enabled, (std::vector<bool>{true, true, true, false, false}));
        expected = {"3", sonorite::EncodeCp932(u"今夜は満月（太郎）")};
    } else {
        window.TypeAndEnter(QStringLiteral("太郎"), QStringLiteral("  spaces  "));
        expected = {sonorite::EncodeCp932(u"太郎"), "  spaces  "};
    }
    ASSERT_TRUE(window.WaitForSendToFinish());
    EXPECT_EQ(window.Form().StatusText(), row.status);

    // Markers after the send, to the window and to C: whatever the send delivered came first.
    window.PostAndWait("marker", "end");
    PostTo("127.0.0.4", window.Port(), "marker", "end");
    const auto markerPair = std::make_pair(std::string("marker"), std::string("end"));

    ASSERT_TRUE(a.WaitFor(1));
    EXPECT_EQ(a.Received(), (std::vector{expected}));
    ASSERT_TRUE(c.WaitFor(row.limited ? 1 : 2));
    // A server answers before it hands a message on, so the send's copy and the marker may
    // reach a handler either way round: compare what arrived, not in which order.
    std::vector<std::pair<std::string, std::string>> toC =
        row.limited ? std::vector{markerPair} : std::vector{expected, markerPair};
    std::vector<std::pair<std::string, std::string>> atC = c.Received();
    std::sort(toC.begin(), toC.end());
    std::sort(atC.begin(), atC.end());
    EXPECT_EQ(atC, toC);
    EXPECT_TRUE(WaitUntil([&] { return window.shownCount == (ownWorks ? 2 : 1); }));
    QTest::qWait(50); // nothing more comes
    EXPECT_EQ(window.shownCount, ownWorks ? 2 : 1);
    // The own copy is posted first, then the peers in slot order, each once the one before has
    // answered. (The servers hand their copies on after answering, so the order in which the
    // copies reach the receivers' handlers is not the sending order.)
    const std::vector<int> order = posts.Get();
    ASSERT_FALSE(order.empty());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i], static_cast<int>(i));
    }

    // Afterwards: not busy, the busy-set controls enabled; a sent chat line leaves the input
    // empty and focused.
    EXPECT_TRUE(window.Input()->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    if (!row.limited) {
        EXPECT_TRUE(window.Input()->text().isEmpty());
        EXPECT_TRUE(window.Input()->hasFocus());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sending, SendOutcomes,
    ::testing::Values(SendOutcome{"ChatLine", QStringLiteral("127.0.0.1"), false,
                                  QStringLiteral("○送信（A）○エラー（B）○送信（C）")},
                      SendOutcome{
                          "ChatLineOwnAddressFails", QStringLiteral("エラー"), false,
                          QStringLiteral("○自分への送信エラー○送信（A）○エラー（B）○送信（C）")},
                      SendOutcome{"Limited", QStringLiteral("127.0.0.1"), true,
                                  QStringLiteral("○送信（A）○エラー（B）")},
                      SendOutcome{"LimitedOwnAddressFails", QStringLiteral("エラー"), true,
                                  QStringLiteral("○自分への送信エラー○送信（A）○エラー（B）")}),
    [](const auto& info) { return std::string(info.param.name); });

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
    QCoreApplication::sendPostedEvents(); // the layout requests the new text made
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
    // (The own line may still be on its way to the log, so the wait is for this message.)
    std::thread other([&] { window.Post("hanako", "meanwhile"); });
    EXPECT_TRUE(
        WaitUntil([&] { return window.LogText().contains(QStringLiteral("[hanako] meanwhile")); }));
    other.join();
    EXPECT_TRUE(window.Form().IsBusy());

    silent.Release();
    ASSERT_TRUE(window.WaitForSendToFinish());
    EXPECT_EQ(window.Form().StatusText(), QStringLiteral("○エラー（S）"));
    EXPECT_TRUE(window.Input()->isEnabled());
}

// The logout question answered each way a user can: the buttons, Enter (Yes is the default) and
// Escape (Cancel).
struct LogoutAnswer {
    const char* name;
    std::function<void(QWidget*)> answer;
    bool closes;
    bool sendsLogout;
};

class LogoutAnswers : public ::testing::TestWithParam<LogoutAnswer> {};

TEST_P(LogoutAnswers, DoWhatTheAnswerSays) {
    WindowFixture window;
    TestPeer peer("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")}});
    window.Name()->setEditText(QStringLiteral("太郎"));
    QString caption;
    QString question;
    const ModalSeen seen = OnNextModal([&](QWidget* box) {
        caption = box->windowTitle();
        question = MessageBoxText(box);
        GetParam().answer(box);
    });
    QTimer::singleShot(0, &window.Form(), &QWidget::close);
    ASSERT_TRUE(WaitUntil([&] { return *seen; }));
    EXPECT_EQ(caption, QStringLiteral("ログアウトメッセージの確認"));
    EXPECT_EQ(question, QStringLiteral("ログアウトメッセージを送ってから終了しますか？"));
    if (GetParam().closes) {
        ASSERT_TRUE(WaitUntil([&] { return !window.Form().isVisible(); }));
    } else {
        ASSERT_TRUE(WaitUntil([&] { return QApplication::activeModalWidget() == nullptr; }));
        EXPECT_TRUE(window.Form().isVisible());
    }
    // A marker sent to the peer after the answer: whatever the answer sent arrived before it.
    PostTo("127.0.0.2", window.Port(), "marker", "end");
    // Either may reach the peer's handler first: a server answers before it hands a message on.
    ASSERT_TRUE(peer.WaitFor(GetParam().sendsLogout ? 2 : 1));
    std::vector<std::pair<std::string, std::string>> expected = {{"marker", "end"}};
    if (GetParam().sendsLogout) {
        expected.emplace_back("4", sonorite::EncodeCp932(u"ログアウト>>太郎"));
    }
    std::vector<std::pair<std::string, std::string>> received = peer.Received();
    std::sort(expected.begin(), expected.end());
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Logout, LogoutAnswers,
    ::testing::Values(
        LogoutAnswer{"YesButton",
                     [](QWidget* box) { ClickButton(box, QStringLiteral("はい(&Y)")); }, true,
                     true},
        LogoutAnswer{"NoButton",
                     [](QWidget* box) { ClickButton(box, QStringLiteral("いいえ(&N)")); }, true,
                     false},
        LogoutAnswer{"CancelButton",
                     [](QWidget* box) { ClickButton(box, QStringLiteral("キャンセル")); }, false,
                     false},
        LogoutAnswer{"EnterIsYes", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); }, true,
                     true},
        LogoutAnswer{"EscapeIsCancel", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); },
                     false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Logout, ACloseDuringASendIsAnsweredWhenTheSendIsOver) {
    WindowFixture window;
    SilentPeer silent("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("S"), QStringLiteral("127.0.0.2")}});
    window.TypeAndEnter(QStringLiteral("taro"), QStringLiteral("waiting"));
    ASSERT_TRUE(WaitUntil([&] { return silent.Accepted(); }));

    // The close is handled at once; a question asked now would be answered here.
    const ModalSeen askedUnderTheSend =
        OnNextModal([](QWidget* box) { ClickButton(box, QStringLiteral("キャンセル")); });
    window.Form().close();
    EXPECT_FALSE(*askedUnderTheSend);
    EXPECT_TRUE(window.Form().isVisible()); // not taken down under the send
    DropWaitingAnswerers();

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
    // A marker sent to the peer afterwards is the only thing it gets.
    PostTo("127.0.0.2", window.Port(), "marker", "end");
    ASSERT_TRUE(peer.WaitFor(1));
    EXPECT_EQ(peer.Received(),
              (std::vector{std::make_pair(std::string("marker"), std::string("end"))}));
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
    window.Form().CloseWithoutQuestion(); // handled at once: deferred until the send is over
    EXPECT_TRUE(window.Form().isVisible());
    silent.Release();
    ASSERT_TRUE(WaitUntil([&] { return !window.Form().isVisible(); }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
