#pragma once

// Drives a real TMainForm on the offscreen platform, with its server on a loopback test port.

#include "app/MainForm.h"
#include "tests/support/Loopback.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <string>

namespace testing_support {

// A port nothing listens on right now, for the window and its test peers.
using support::FreeLoopbackPort;

// Processes events until the condition holds or the deadline passes; true when it held.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

// Whether a modal answerer has met its modal widget.
using ModalSeen = std::shared_ptr<const bool>;

// Runs the action on the next modal widget that opens (message box, dialog), from inside its
// own event loop, as a user would. An answerer that has not met its modal when the test's window
// goes is dropped, so it can never answer a later test's dialog.
ModalSeen OnNextModal(std::function<void(QWidget*)> action);
// Answers the next message box with its button of the given text; stores its text.
ModalSeen AnswerNextMessageBox(const QString& buttonText, QString* shownText = nullptr);
// Drops every answerer that is still waiting.
void DropWaitingAnswerers();
// The text of the message box currently shown, and a click on one of its buttons.
QString MessageBoxText(QWidget* modal);
void ClickButton(QWidget* modal, const QString& text);

QApplication& App();

struct LogRun {
    QString text;
    bool bold;
};

class WindowFixture {
public:
    explicit WindowFixture(QString ownAddress = QStringLiteral("127.0.0.1"));
    // Test options (loopback port, scratch folder, the given own address) changed by `adjust`
    // before the window is built.
    explicit WindowFixture(const std::function<void(sonorite::MainFormOptions&)>& adjust);
    ~WindowFixture();

    TMainForm& Form() { return *form_; }
    QTextEdit* Log() const;
    QLineEdit* Input() const;
    QComboBox* Name() const;
    QString AppDir() const { return dir_.path() + QLatin1Char('/'); }
    int Port() const { return port_; }

    // The window's message network, for observers on its signals.
    QObject* Network() const;

    // The log's plain text, paragraphs joined by '\n'.
    QString LogText() const;
    // The log as runs of equal weight.
    std::vector<LogRun> LogRuns() const;

    // Posts one message to the window's own server from a plain client, as a peer would.
    void Post(const std::string& from, const std::string& text);
    // Posts and waits until the window has rendered it.
    void PostAndWait(const std::string& from, const std::string& text);
    void TypeAndEnter(const QString& name, const QString& line);
    bool WaitForSendToFinish(int timeoutMs = 20000);
    int shownCount = 0;

    sonorite::MainFormOptions options;

private:
    QTemporaryDir dir_;
    int port_;
    std::unique_ptr<TMainForm> form_;
};

} // namespace testing_support
