// The real window with the system's own services, in a folder of its own whose set.ini asks for
// the router method and leaves the guest list at its default. It reports what a player would
// see, for the namespace-internet test of the guest list:
//   EXTERNAL <address>   the own address became the router's outside address
//   MSG <name> <text>    a chat line arrived in the log
//   NOTE <text>          the guest list's status note changed
// and registers peers through the registration dialog when it reads, on standard input,
//   REGISTER <address> [<address>...]
// SIGTERM closes it in order.

#include "tests/e2e/DriverWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

using sonorite::test::PrintLine;

namespace {

// Fills the dialog's rows with the addresses, ticks them and confirms, as a player would.
void Register(TMainForm& form, const QStringList& addresses) {
    QTimer::singleShot(50, &form, [addresses] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) {
            PrintLine(QStringLiteral("ERROR no registration dialog"));
            return;
        }
        for (int row = 1; row <= addresses.size() && row <= 5; ++row) {
            dialog->findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(2 * row - 1))
                ->setText(QStringLiteral("peer%1").arg(row));
            dialog->findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(2 * row))
                ->setText(addresses[row - 1]);
            dialog->findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(row))->setChecked(true);
        }
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("ＯＫ")) {
                button->click();
            }
        }
    });
    form.N11Click();
    PrintLine(QStringLiteral("REGISTERED ") + addresses.join(QLatin1Char(' ')));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (!sonorite::test::WriteSettings("[System]\r\nRouter=1\r\n")) {
        return 2;
    }
    sonorite::test::DriverWindow window;
    TMainForm& form = window.Form();

    auto* own = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    QObject::connect(&form, &TMainForm::ownAddressSettled, &form, [own] {
        if (!own->text().isEmpty()) {
            PrintLine(QStringLiteral("EXTERNAL ") + own->text());
        }
    });
    window.ReportChatLines();
    auto* note = form.findChild<QLabel*>(QStringLiteral("GuestListStatus"));
    QString shownNote;
    QTimer notes;
    QObject::connect(&notes, &QTimer::timeout, &form, [&] {
        if (note->text() != shownNote) {
            shownNote = note->text();
            PrintLine(QStringLiteral("NOTE ") + shownNote);
        }
    });
    notes.start(50);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &form, [&] {
        char buffer[512];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        for (const QString& line : QString::fromUtf8(buffer, got).split(QLatin1Char('\n'))) {
            QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (!words.isEmpty() && words.takeFirst() == QStringLiteral("REGISTER")) {
                Register(form, words);
            }
        }
    });
    return window.Exec();
}
