#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace sonorite {

// What decides whether Qt can hand this program's key presses to the session's input method
// (for Japanese: かな and 漢字 conversion).
struct InputMethodSession {
    QString platform;                  // Qt's platform plugin: "xcb" under X11
    std::optional<QString> qtImModule; // QT_IM_MODULE, when set
    QString xModifiers;                // XMODIFIERS, e.g. "@im=ibus"
    QString gtkImModule;               // GTK_IM_MODULE
    QStringList contextKeys;           // the input contexts Qt's plugins offer, in lower case
};

// The session as this process sees it: its environment, the running platform plugin and the
// input context plugins Qt can load. Needs a QGuiApplication.
InputMethodSession CurrentInputMethodSession();

// Empty when the session's input method reaches the program (or none is set up); otherwise a
// one-line report for the status bar that names the input method and the way out.
QString InputMethodAdvice(const InputMethodSession& session);

} // namespace sonorite
