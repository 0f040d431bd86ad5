// The journal of the shown log: kept until an orderly close, offered back after an unclean end.

#include "journal/JournalRecovery.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/Loopback.h"
#include "text/Cp932Qt.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace testing_support;

namespace {

std::unique_ptr<WindowFixture> StartIn(const QString& appDir) {
    return std::make_unique<WindowFixture>(
        [appDir](sonorite::MainFormOptions& options) { options.AppDir = appDir; });
}

// A session that ends without a close, as a crash or a killed process does, after showing a
// chat line and a narration line.
void UncleanSession(const QString& appDir) {
    auto window = StartIn(appDir);
    window->PostAndWait(sonorite::ToCp932(QStringLiteral("花子")), "hello");
    window->PostAndWait("2", sonorite::ToCp932(QStringLiteral("夜が明けた")));
    window.reset(); // no close: the journal stays
    ASSERT_TRUE(QFile::exists(appDir + QStringLiteral("/sonorite.journal")));
}

const QString kRestored = QStringLiteral("[花子] hello\n\u3000\n夜が明けた\n\u3000");

TEST(Journal, AfterAnUncleanEndYesRestoresTheMessagesAfterTheStartUpLines) {
    QTemporaryDir dir;
    UncleanSession(dir.path());
    QString question;
    AnswerNextMessageBox(QStringLiteral("はい(&Y)"), &question);
    auto window = StartIn(dir.path());
    EXPECT_EQ(question, QStringLiteral("前回のログが残っています。復元しますか？"));
    const QStringList lines = window->LogText().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("ソノリテ"));
    EXPECT_TRUE(window->LogText().endsWith(kRestored)) << window->LogText().toStdString();

    // The restored messages are journaled again: another crash loses nothing either.
    window->PostAndWait("1", "6");
    window.reset();
    AnswerNextMessageBox(QStringLiteral("はい(&Y)"));
    auto third = StartIn(dir.path());
    EXPECT_TRUE(third->LogText().endsWith(kRestored + QStringLiteral("\n<サイコロ>6")))
        << third->LogText().toStdString();
}

// Escape keeps the messages, as closing the question does: they are restored, not saved away.
TEST(Journal, EscapeOnTheQuestionRestores) {
    QTemporaryDir dir;
    UncleanSession(dir.path());
    const ModalSeen asked = OnNextModal([](QWidget* box) {
        QTest::keyClick(box, Qt::Key_Escape);
        // Should Escape save the messages away, the box that says so is answered: the test
        // fails instead of waiting on it.
        AnswerNextMessageBox(QStringLiteral("OK"));
    });
    auto window = StartIn(dir.path());
    EXPECT_TRUE(*asked);
    EXPECT_TRUE(window->LogText().endsWith(kRestored)) << window->LogText().toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.TXT")}).isEmpty());
}

// While the question waits for its answer nothing is received: a peer's post is refused at once,
// instead of waiting unanswered until it times out and being shown afterwards all the same.
TEST(Journal, WhileTheQuestionWaitsPostsAreRefusedAtOnce) {
    QTemporaryDir dir;
    UncleanSession(dir.path());
    int port = 0;
    int connectError = 0;
    const ModalSeen asked = OnNextModal([&](QWidget* box) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* form = qobject_cast<TMainForm*>(widget)) {
                port = form->ListeningPort();
            }
        }
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = support::LoopbackAddress(port);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            connectError = errno;
        }
        close(fd);
        ClickButton(box, QStringLiteral("はい(&Y)"));
    });
    auto window = StartIn(dir.path());
    ASSERT_TRUE(*asked);
    EXPECT_NE(port, 0);
    EXPECT_EQ(connectError, ECONNREFUSED);
    // Once the start-up is over, the same port takes messages.
    window->PostAndWait(sonorite::ToCp932(QStringLiteral("花子")), "after");
    EXPECT_TRUE(window->LogText().endsWith(kRestored + QStringLiteral("\n[花子] after")))
        << window->LogText().toStdString();
}

TEST(Journal, NoSavesTheMessagesAsATextLogAndNamesTheFile) {
    QTemporaryDir dir;
    UncleanSession(dir.path());
    AnswerNextMessageBox(QStringLiteral("いいえ(&N)"));
    QString saved;
    AnswerNextMessageBox(QStringLiteral("OK"), &saved);
    auto window = StartIn(dir.path());
    const QStringList logs = QDir(dir.path()).entryList({QStringLiteral("*.TXT")});
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(saved.contains(logs[0])) << saved.toStdString();
    QFile file(dir.path() + QLatin1Char('/') + logs[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(),
              sonorite::ToCp932(QStringLiteral("[花子] hello\r\n\u3000\r\n夜が明けた\r\n\u3000")));
    EXPECT_FALSE(window->LogText().contains(QStringLiteral("hello")));

    // A save in the same minute is the log of this session: it does not replace the saved one.
    AnswerNextMessageBox(QStringLiteral("OK"));
    window->Form().N2Click();
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.TXT")}).size(), 2);
    file.close(); // read again by name: a replaced file is a new one
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(sonorite::ToCp932(QStringLiteral("夜が明けた")).c_str()));
}

TEST(Journal, AnOrderlyCloseLeavesNoJournalAndNoQuestion) {
    QTemporaryDir dir;
    {
        auto window = StartIn(dir.path());
        window->PostAndWait("0", "x");
        // Written by the journal's own thread, within a second.
        EXPECT_TRUE(WaitUntil(
            [&] { return QFile::exists(dir.path() + QStringLiteral("/sonorite.journal")); }));
        AnswerNextMessageBox(QStringLiteral("いいえ(&N)"));
        window->Form().close();
        ASSERT_TRUE(WaitUntil([&] { return !window->Form().isVisible(); }));
    }
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/sonorite.journal")));
    auto again = StartIn(dir.path());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(again->LogText().contains(QStringLiteral("x")));
}

// A message is journaled when it arrives, not when the window gets round to showing it: one
// that waits behind a dialog holding the log is already on file, and a crash then keeps it.
TEST(Journal, AMessageWaitingForTheLogIsAlreadyJournaled) {
    QTemporaryDir dir;
    auto window = StartIn(dir.path());
    const std::string journal = (dir.path() + QStringLiteral("/sonorite.journal")).toStdString();
    const auto journaled = [&] {
        const sonorite::LeftoverJournal read = sonorite::ReadJournal(journal);
        return !read.records.empty() && read.records.back().text == "held";
    };
    bool onFileWhileWaiting = false;
    int shownWhileWaiting = -1;
    const ModalSeen seen = OnNextModal([&](QWidget* modal) { // the save confirmation holds the log
        window->Post("a", "held");
        onFileWhileWaiting = WaitUntil(journaled);
        shownWhileWaiting = window->shownCount;
        ClickButton(modal, QStringLiteral("OK"));
    });
    window->Form().findChild<QAction*>("N3")->trigger();
    ASSERT_TRUE(*seen);
    EXPECT_TRUE(onFileWhileWaiting);
    EXPECT_EQ(shownWhileWaiting, 0);
    EXPECT_TRUE(WaitUntil([&] { return window->shownCount == 1; }));
}

// A journal whose messages were saved or restored is never offered again, even when the next
// journal cannot be created (a full disk; here a folder stands where its file is made). Only a
// session that ends uncleanly with restored messages leaves them to be offered once more.
struct StaleCase {
    const char* name;
    const char* answer;
    bool cleanClose;
    bool offeredAgain;
};

class StaleJournal : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StaleJournal, IsOfferedAgainOnlyForRestoredMessagesOfAnUncleanEnd) {
    QTemporaryDir dir;
    UncleanSession(dir.path());
    ASSERT_TRUE(QDir(dir.path())
                    .mkdir(QStringLiteral(".sonorite.journal.%1.tmp")
                               .arg(QCoreApplication::applicationPid())));
    AnswerNextMessageBox(QString::fromUtf8(GetParam().answer));
    if (QString::fromUtf8(GetParam().answer) == QStringLiteral("いいえ(&N)")) {
        AnswerNextMessageBox(QStringLiteral("OK")); // the saved file's name
    }
    {
        auto window = StartIn(dir.path());
        EXPECT_TRUE(WaitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
        if (GetParam().cleanClose) {
            AnswerNextMessageBox(QStringLiteral("いいえ(&N)")); // no logout line
            window->Form().close();
            ASSERT_TRUE(WaitUntil([&] { return window->Form().IsClosed(); }));
        }
    }
    QString question;
    const ModalSeen asked = AnswerNextMessageBox(QStringLiteral("いいえ(&N)"), &question);
    AnswerNextMessageBox(QStringLiteral("OK")); // the saved file's name, if it was offered
    auto next = StartIn(dir.path());
    EXPECT_EQ(*asked, GetParam().offeredAgain) << question.toStdString();
    DropWaitingAnswerers();
}

INSTANTIATE_TEST_SUITE_P(Answers, StaleJournal,
                         ::testing::Values(StaleCase{"SavedThenClosed", "いいえ(&N)", true, false},
                                           StaleCase{"SavedThenKilled", "いいえ(&N)", false, false},
                                           StaleCase{"RestoredThenClosed", "はい(&Y)", true, false},
                                           StaleCase{"RestoredThenKilled", "はい(&Y)", false,
                                                     true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
