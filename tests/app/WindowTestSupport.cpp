/*
 * Runs a real window inside a test and drives it as a user and a peer would. The fixture builds
 * the window on a free loopback port, then types into its widgets, posts messages to it and reads
 * its log back. Waiting is done by polling while events are processed, so the window keeps working
 * on the test's thread. Modal dialogs are answered by timers armed beforehand; the fixture's
 * destructor drops those that never met a dialog.
 */
#include "tests/app/WindowTestSupport.h"

#include "app/MessageNetwork.h"
#include "tests/app/PeerSupport.h"
#include "tests/support/LoopbackWindow.h"
#include "tests/support/SharedApplication.h"
#include "transport/NMMsg.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

namespace testing_support {

QApplication& App() {
    return support::SharedApplication();
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so it is checked at least once even with a
    // time-out of zero.
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(1);
    }
    return true;
}

namespace {
// The answerers still waiting for their modal, children of the application.
QList<QPointer<QTimer>>& WaitingAnswerers() {
    // Guarded pointers, since the application owns the timers and may delete them first; such an
    // entry then reads as null.
    static QList<QPointer<QTimer>> waiting;
    return waiting;
}
} // namespace

// Must be called before the step that opens the dialog: a modal's exec blocks its caller, and the
// timer then fires from the dialog's own event loop. The returned flag turns true just before the
// action runs.
ModalSeen OnNextModal(std::function<void(QWidget*)> action) {
    auto* timer = new QTimer(&App());
    WaitingAnswerers().append(timer);
    auto seen = std::make_shared<bool>(false);
    auto shared = std::make_shared<std::function<void(QWidget*)>>(std::move(action));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, shared, seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            return;
        }
        // Stopped before the action, which may run events itself; otherwise the timer could fire
        // again for the same dialog. Deletion is deferred because this runs inside the timer's own
        // signal.
        timer->stop();
        WaitingAnswerers().removeAll(timer);
        timer->deleteLater();
        *seen = true;
        (*shared)(modal);
    });
    timer->start(5);
    return seen;
}

void DropWaitingAnswerers() {
    for (const QPointer<QTimer>& timer : WaitingAnswerers()) {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    }
    WaitingAnswerers().clear();
}

QString MessageBoxText(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        return box->text();
    }
    return QString();
}

void ClickButton(QWidget* modal, const QString& text) {
    for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    // Rejecting the dialog ends its event loop, so a missing button fails the test instead of
    // hanging it.
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
    }
}

ModalSeen AnswerNextMessageBox(const QString& buttonText, QString* shownText) {
    // The text is stored when the dialog appears, so the caller's string must live until then. It
    // is read before the click, which may close the box.
    return OnNextModal([buttonText, shownText](QWidget* modal) {
        if (shownText != nullptr) {
            *shownText = MessageBoxText(modal);
        }
        ClickButton(modal, buttonText);
    });
}

WindowFixture::WindowFixture(QString ownAddress)
    : WindowFixture([ownAddress](sonorite::MainFormOptions& options) {
          options.Address.LanAddress = [ownAddress] { return ownAddress; };
      }) {}

WindowFixture::WindowFixture(const std::function<void(sonorite::MainFormOptions&)>& adjust)
    : port_(0) {
    App();
    // The free port may be taken by another test program between the look and the bind: then
    // build the window again on another one.
    constexpr int kAttempts = 5;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        port_ = FreeLoopbackPort();
        options = support::LoopbackWindowOptions(port_, dir_.path());
        adjust(options);
        form_ = std::make_unique<TMainForm>(options);
        // Listening on the chosen port is the proof that the bind succeeded; any other result
        // discards this window and tries a new port.
        if (form_->ListeningPort() == port_) {
            break;
        }
        form_.reset();
    }
    // All five attempts failed. The failure is recorded, but a window is still built so that the
    // rest of the fixture has one to work with.
    if (!form_) {
        ADD_FAILURE() << "the window got no test port in " << kAttempts << " attempts";
        options = support::LoopbackWindowOptions(port_, dir_.path());
        adjust(options);
        form_ = std::make_unique<TMainForm>(options);
    }
    QObject::connect(form_.get(), &TMainForm::messageShown, [this] { ++shownCount; });
    support::CreateAndSettle(*form_);
    form_->show();
}

WindowFixture::~WindowFixture() {
    DropWaitingAnswerers();
}

QObject* WindowFixture::Network() const {
    return form_->findChild<sonorite::MessageNetwork*>();
}

QTextEdit* WindowFixture::Log() const {
    return form_->findChild<QTextEdit*>(QStringLiteral("RichEdit1"));
}
QLineEdit* WindowFixture::Input() const {
    return form_->findChild<QLineEdit*>(QStringLiteral("EInput"));
}
QComboBox* WindowFixture::Name() const {
    return form_->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
}

QString WindowFixture::LogText() const {
    return Log()->document()->toPlainText();
}

// Joins neighbouring pieces of equal weight into one run, across line breaks too. A bold "Ann", a
// plain " hi" and a second plain line "x" give two runs: "Ann" in bold and " hi\nx" in plain.
std::vector<LogRun> WindowFixture::LogRuns() const {
    std::vector<LogRun> runs;
    const auto add = [&runs](const QString& text, bool bold) {
        if (!runs.empty() && runs.back().bold == bold) {
            runs.back().text += text;
        } else {
            runs.push_back({text, bold});
        }
    };
    const QTextDocument* document = Log()->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block != document->begin()) {
            // The break before a block was inserted with the style its block keeps.
            add(QStringLiteral("\n"), block.charFormat().fontWeight() >= QFont::Bold);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            add(fragment.text(), fragment.charFormat().fontWeight() >= QFont::Bold);
        }
    }
    return runs;
}

void WindowFixture::Post(const std::string& from, const std::string& text) {
    PostTo("127.0.0.1", port_, from, text);
}

void WindowFixture::PostAndWait(const std::string& from, const std::string& text) {
    // Read before posting: a message shown while the post is still running would otherwise be
    // counted already, and the wait would time out.
    const int before = shownCount;
    Post(from, text);
    EXPECT_TRUE(WaitUntil([&] { return shownCount > before; }));
}

void WindowFixture::TypeAndEnter(const QString& name, const QString& line) {
    Name()->setEditText(name);
    Input()->setText(line);
    // The key goes to the input line itself, so it passes through the widget's normal key
    // handling. Name and text must both be set by then.
    QTest::keyClick(Input(), Qt::Key_Return);
}

bool WindowFixture::WaitForSendToFinish(int timeoutMs) {
    return WaitUntil([this] { return !form_->IsBusy(); }, timeoutMs);
}

} // namespace testing_support
