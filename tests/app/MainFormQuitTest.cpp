// A quit (a quit signal, or a desktop session end) while a dialog or a pop-up menu is open:
// the window closes in order all the same: the dialog goes as by its cancel, the settings are
// written, the router mapping is removed, the journal is removed, and no logout line is sent.

#include "tests/app/PeerSupport.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/router/FakeRouter.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace testing_support;
using sonorite::test::FakeRouter;

namespace {

// Signal leads to CloseWithoutQuestion, the other two to SessionEnd with true or false. With a
// dialog already open, the asking form too must go through without anyone giving an answer.
enum class Quit { Signal, SessionEndAsking, SessionEndNotAsking };

struct QuitCase {
    const char* name;
    // Opens the dialog; returns when it has gone.
    std::function<void(TMainForm&)> open;
    Quit quit;
};

// The command runs inside RunCommand and blocks there while its dialog is open, so the quit has to
// come from within the dialog's own event loop.
void RunIt(TMainForm& form, void (TMainForm::*command)()) {
    form.RunCommand([&] { (form.*command)(); });
}

const std::function<void(TMainForm&)> kSaveBox = [](TMainForm& f) {
    RunIt(f, &TMainForm::N2Click);
};
const std::function<void(TMainForm&)> kRegistration = [](TMainForm& f) {
    RunIt(f, &TMainForm::N11Click);
};
const std::function<void(TMainForm&)> kNarration = [](TMainForm& f) {
    RunIt(f, &TMainForm::Label7Click);
};
const std::function<void(TMainForm&)> kLimited = [](TMainForm& f) {
    RunIt(f, &TMainForm::Label9Click);
};
const std::function<void(TMainForm&)> kColour = [](TMainForm& f) {
    RunIt(f, &TMainForm::N10Click);
};
// Here the dialog is the logout question itself: the close asks it, and the quit arrives before it
// is answered.
const std::function<void(TMainForm&)> kLogoutQuestion = [](TMainForm& f) { f.close(); };
const std::function<void(TMainForm&)> kPopupMenu = [](TMainForm& f) {
    QWidget* log = f.findChild<QWidget*>(QStringLiteral("RichEdit1"));
    // The signal is emitted directly, which opens the menu without a simulated right click.
    emit log->customContextMenuRequested(QPoint(5, 5));
};

class QuitDuringADialog : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitDuringADialog, ClosesInOrder) {
    auto router = std::make_shared<FakeRouter>();
    router->lanAddress = "127.0.0.1";
    WindowFixture window([router](sonorite::MainFormOptions& options) {
        options.Address.RouterGateway = [router] { return sonorite::test::FinderFor(router); };
    });
    window.Name()->setEditText(QStringLiteral("taro"));
    window.Form().findChild<QAction*>(QStringLiteral("Router1"))->trigger();
    // The mapping and the journal must both exist before the quit; otherwise the checks that they
    // are gone would have nothing to prove.
    ASSERT_TRUE(WaitUntil([&] { return router->Count("add 3600") >= 1; }));
    const QString journal = window.AppDir() + QStringLiteral("sonorite.journal");
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(journal); }));

    bool opened = false;
    bool sessionEndGoesOn = false;
    // Called from inside the open dialog or menu, while open() below has not yet returned. It
    // records that it ran, so a dialog that never appeared fails the test instead of passing
    // unnoticed.
    const auto quit = [&] {
        opened = true;
        switch (GetParam().quit) {
        case Quit::Signal:
            window.Form().CloseWithoutQuestion();
            // CloseWithoutQuestion gives no answer to pass on, so the flag is set by hand and one
            // check serves all three ways to quit.
            sessionEndGoesOn = true;
            break;
        case Quit::SessionEndAsking:
            sessionEndGoesOn = window.Form().SessionEnd(true);
            break;
        case Quit::SessionEndNotAsking:
            sessionEndGoesOn = window.Form().SessionEnd(false);
            break;
        }
    };
    // A pop-up menu is not modal: it is looked for on a timer of its own.
    QTimer popupWatch;
    QObject::connect(&popupWatch, &QTimer::timeout, [&] {
        // The timer keeps firing while the menu goes away and during the modal dialogs; the flag
        // keeps it from quitting a second time.
        if (!opened && QApplication::activePopupWidget() != nullptr) {
            quit();
        }
    });
    popupWatch.start(5);
    // Both this hook and the timer have to be in place before open(), which does not return until
    // the dialog has gone.
    OnNextModal([&](QWidget*) { quit(); });
    GetParam().open(window.Form());

    EXPECT_TRUE(opened);
    EXPECT_TRUE(sessionEndGoesOn);
    // open() may return before the close is complete, so the closed state is waited for before
    // files and router are looked at.
    ASSERT_TRUE(WaitUntil([&] { return window.Form().IsClosed(); }));
    EXPECT_TRUE(WaitUntil([&] { return !window.Form().isVisible(); }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(window.AppDir() + QStringLiteral("set.ini")));
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(router->Count("delete"), 1u);
    // No logout line was sent: it would have gone to the window's own address first.
    EXPECT_FALSE(window.Form().IsBusy());
    // An absence cannot be waited for, so a stray logout line gets 100 ms to show up before the
    // log is read.
    QTest::qWait(100);
    EXPECT_FALSE(window.LogText().contains(QStringLiteral("ログアウト>>")));
}

// Crosses 7 dialogs with 3 ways to quit, 21 cases in all. Index 0 is "SignalWithSaveBox" and index
// 7 "SessionEndAskingWithSaveBox".
std::vector<QuitCase> Cases() {
    const std::pair<const char*, std::function<void(TMainForm&)>> dialogs[] = {
        {"SaveBox", kSaveBox},     {"Registration", kRegistration},
        {"Narration", kNarration}, {"LimitedMessage", kLimited},
        {"Colour", kColour},       {"LogoutQuestion", kLogoutQuestion},
        {"PopupMenu", kPopupMenu}};
    const std::pair<const char*, Quit> quits[] = {
        {"Signal", Quit::Signal},
        {"SessionEndAsking", Quit::SessionEndAsking},
        {"SessionEndNotAsking", Quit::SessionEndNotAsking}};
    // QuitCase holds a bare pointer to its name, so the strings are static and outlive this call.
    static std::vector<std::string> names;
    std::vector<QuitCase> cases;
    for (const auto& [quitName, quit] : quits) {
        for (const auto& [dialogName, open] : dialogs) {
            names.push_back(std::string(quitName) + "With" + dialogName);
            cases.push_back({nullptr, open, quit});
        }
    }
    // The pointers are taken after the last push_back. A growing vector moves its strings, and a
    // short string keeps its characters inside itself, so a pointer taken earlier could dangle.
    for (size_t i = 0; i < cases.size(); ++i) {
        cases[i].name = names[i].c_str();
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Dialogs, QuitDuringADialog, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A session end that may ask: each answer of the logout question does what it does at the close
// button, and only キャンセル keeps the session (and the window) going.
struct AnswerCase {
    const char* name;
    const char* button;
    bool sessionEndGoesOn;
    bool logoutSent;
};

class SessionEndAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(SessionEndAnswer, DoesWhatTheAnswerSays) {
    WindowFixture window;
    // The peer listens on the window's port at another loopback address, so the two do not collide
    // and a logout message to the registered guest can be observed.
    TestPeer peer("127.0.0.2", window.Port());
    Register(window.Form(), {{QStringLiteral("A"), QStringLiteral("127.0.0.2")}});
    window.Name()->setEditText(QStringLiteral("taro"));
    const QString journal = window.AppDir() + QStringLiteral("sonorite.journal");
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(journal); }));
    QString question;
    // Set up before SessionEnd, which does not return until its question is answered.
    AnswerNextMessageBox(QString::fromUtf8(GetParam().button), &question);
    EXPECT_EQ(window.Form().SessionEnd(true), GetParam().sessionEndGoesOn);
    EXPECT_EQ(question, QStringLiteral("ログアウトメッセージを送ってから終了しますか？"));
    const bool closes = GetParam().sessionEndGoesOn;
    if (closes) {
        ASSERT_TRUE(WaitUntil([&] { return window.Form().IsClosed(); }));
    } else {
        // After キャンセル nothing is expected to happen, so a close begun by mistake gets 100 ms to
        // show itself.
        QTest::qWait(100);
    }
    EXPECT_EQ(window.Form().IsClosed(), closes);
    EXPECT_EQ(window.Form().isVisible(), !closes);
    // The settings are written by the close, so after キャンセル there is no set.ini yet and the
    // journal is still there.
    EXPECT_EQ(QFileInfo::exists(window.AppDir() + QStringLiteral("set.ini")), closes);
    EXPECT_EQ(QFileInfo::exists(journal), !closes);
    // The marker follows any logout line to the peer. Once it has arrived, a count of 1 shows that
    // no logout was sent, and a count of 2 that one came before it.
    PostTo("127.0.0.2", window.Port(), "marker", "end");
    ASSERT_TRUE(peer.WaitFor(GetParam().logoutSent ? 2 : 1));
    const auto received = peer.Received();
    ASSERT_EQ(received.size(), GetParam().logoutSent ? 2u : 1u);
    if (GetParam().logoutSent) {
        // Kind 4 is the layout of the logout line.
        EXPECT_EQ(received[0].first, "4");
    }
}

// The captions must match the buttons exactly, mnemonic included. はい closes and sends, いいえ closes
// without sending, and キャンセル does neither.
INSTANTIATE_TEST_SUITE_P(Answers, SessionEndAnswer,
                         ::testing::Values(AnswerCase{"Yes", "はい(&Y)", true, true},
                                           AnswerCase{"No", "いいえ(&N)", true, false},
                                           AnswerCase{"Cancel", "キャンセル", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
