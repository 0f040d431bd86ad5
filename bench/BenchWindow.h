#pragma once

// A real main window for the benchmarks, set up as the window tests set it up: its server on a
// free loopback port, a scratch program folder, 127.0.0.1 as the own address.

#include "app/MainForm.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <string>

namespace bench {

// The program's QApplication, with the offscreen platform's chatter silenced.
QApplication& App();

// Processes events until the condition holds; false when the time ran out first.
bool RunEventsUntil(const std::function<bool()>& condition, int timeoutMs);
// Runs what is pending now: posted events, layout, painting.
void Settle();

class BenchWindow {
public:
    // `journal` false: the window keeps no journal (its cost is measured against that).
    explicit BenchWindow(bool journal = true);
    ~BenchWindow();

    TMainForm& Form() { return *form_; }
    QTextEdit* Log() const;
    int Port() const { return port_; }
    QString AppDir() const { return dir_.path() + QLatin1Char('/'); }
    // Messages rendered so far (TMainForm::messageShown).
    long shown = 0;

private:
    QTemporaryDir dir_;
    int port_;
    std::unique_ptr<TMainForm> form_;
};

// A chat line of 40 characters as the log shows it: "[taro] " and 33 characters of Japanese
// text, the text as code page 932 bytes.
inline const char* kChatSender = "taro";
const std::string& ChatText();
inline constexpr int kChatLineCharacters = 40;

// Renders `count` chat lines on the GUI thread as received messages are rendered, letting the
// window lay out and paint between them as it would between arrivals.
void FillLog(TMainForm& form, long count);

} // namespace bench
