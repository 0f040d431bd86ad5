// The real window with the system's own services, in a folder of its own whose set.ini asks for
// the router method and leaves the guest list at its default. It reports what a player would
// see, for the namespace-internet test of the guest list:
//   EXTERNAL <address>   the own address became the router's outside address
//   MSG <name> <text>    a chat line arrived in the log
//   NOTE <text>          the guest list's status note changed
// and registers peers through the registration dialog when it reads, on standard input,
//   REGISTER <address> [<address>...]
// SIGTERM closes it in order.

#include "app/MainForm.h"
#include "app/QuitSignals.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

void Print(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Fills the dialog's rows with the addresses, ticks them and confirms, as a player would.
void Register(TMainForm& form, const QStringList& addresses) {
    QTimer::singleShot(50, &form, [addresses] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr) {
            Print(QStringLiteral("ERROR no registration dialog"));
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
    Print(QStringLiteral("REGISTERED ") + addresses.join(QLatin1Char(' ')));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QFile settings(QDir::currentPath() + QStringLiteral("/set.ini"));
    if (!settings.open(QIODevice::WriteOnly) || settings.write("[System]\r\nRouter=1\r\n") < 0) {
        std::fputs("driver: cannot write set.ini\n", stderr);
        return 2;
    }
    settings.close();

    sonorite::MainFormOptions options = sonorite::MainFormOptions::System();
    options.AppDir = QDir::currentPath();
    TMainForm form(options);
    sonorite::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &sonorite::QuitSignals::quitRequested, &form,
                     &TMainForm::CloseWithoutQuestion);

    auto* own = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    QObject::connect(&form, &TMainForm::ownAddressSettled, &form, [own] {
        if (!own->text().isEmpty()) {
            Print(QStringLiteral("EXTERNAL ") + own->text());
        }
    });
    auto* log = form.findChild<QTextEdit*>(QStringLiteral("RichEdit1"));
    QObject::connect(&form, &TMainForm::messageShown, &form, [log] {
        const QString last = log->document()->lastBlock().text();
        const QRegularExpressionMatch chat =
            QRegularExpression(QStringLiteral("^\\[(.*)\\] (.*)$")).match(last);
        if (chat.hasMatch()) {
            Print(QStringLiteral("MSG ") + chat.captured(1) + QLatin1Char(' ') + chat.captured(2));
        }
    });
    auto* note = form.findChild<QLabel*>(QStringLiteral("GuestListStatus"));
    QString shownNote;
    QTimer notes;
    QObject::connect(&notes, &QTimer::timeout, &form, [&] {
        if (note->text() != shownNote) {
            shownNote = note->text();
            Print(QStringLiteral("NOTE ") + shownNote);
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
    form.FormCreate();
    form.show();
    return QApplication::exec();
}
