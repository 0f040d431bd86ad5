#pragma once

// The real window as the namespace-internet drivers run it: the system's own services, its files
// in the current folder, closed in order by the quit signals, and what a player would see
// reported on standard output, one line each.

#include "app/MainForm.h"
#include "app/QuitSignals.h"

#include <QByteArray>
#include <QString>

namespace sonorite::test {

// Prints the line and flushes it at once: the script reading it waits for it.
void PrintLine(const QString& line);

// Writes set.ini in the current folder, before the window is made; false, with a message on
// standard error, when it cannot.
bool WriteSettings(const QByteArray& contents);

class DriverWindow {
public:
    DriverWindow();

    TMainForm& Form() { return form_; }

    // Reports every chat line the log shows as "MSG <name> <text>".
    void ReportChatLines();

    // Starts the window and runs the event loop until the application quits; its exit code.
    int Exec();

private:
    TMainForm form_;
    QuitSignals quitSignals_;
};

} // namespace sonorite::test
