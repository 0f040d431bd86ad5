// Quitting at any moment: a quit signal or a session end closes the window in order even while a
// dialog or a pop-up menu is open. Each is ended as its cancel would end it; the command that
// showed it then returns as after a cancel, and the window closes.

#include "app/MainForm.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

bool TMainForm::EndModalDialogs() {
    bool ended = false;
    // From the top down; bounded, in case a dialog refuses to go.
    for (int round = 0; round < 32; ++round) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            ended = true;
            continue;
        }
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            break;
        }
        dialog->reject();
        ended = true;
    }
    return ended;
}

void TMainForm::CloseWithoutQuestion() {
    closeWithoutQuestion_ = true;
    quitRequested_ = true;
    if (EndModalDialogs()) {
        // The dialogs' loops end first, then their commands see the quit and return.
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    close();
}
