#pragma once

#include <QString>

class QWidget;

namespace sonorite {

// The program's name as windows and boxes show it.
QString ProductName();

// A user error or notice: the text, one OK button, the program's name as caption. Modal.
void ShowMessageBox(QWidget* parent, const QString& text);

// The box for an error that escaped a command: the message with a full stop appended.
void ShowDefaultErrorBox(QWidget* parent, const QString& message);

// The question before closing: send the logout line first? Enter is Yes, Escape is Cancel.
enum class LogoutAnswer { Yes, No, Cancel };
LogoutAnswer AskLogout(QWidget* parent);

// The question at start-up when the last session's log was left: restore it?
bool AskRestoreLeftLog(QWidget* parent);

// A warning that does not hold anything up (the session goes on): shown and forgotten.
void ShowNonModalWarning(QWidget* parent, const QString& objectName, const QString& text);

// "バージョン情報".
void ShowAboutBox(QWidget* parent);

} // namespace sonorite
