// The real window on the X server and input method of the session it is started in, for the
// test of Japanese input through a real input method. Its server and own address are on
// 127.0.0.1 (a free port), its files in the given folder. It reports on stdout:
//   STATUS <text>   the status bar after start-up (the input method report, if any)
//   WINDOW <id>     the X window, shown, with the chat line holding the keyboard focus
//   INPUT <text>    the chat line as it changes (what the input method committed)
//   LOG <line>      a line that arrived in the log
// and ends with 0 once a log line holds the expected text, 1 after 60 s without it.
//
//   sonorite_input_method_driver <folder> <expected text>     (--status-only: ends after STATUS)

#include "app/InputMethodCheck.h"
#include "app/MainForm.h"
#include "tests/support/Loopback.h"
#include "tests/support/LoopbackWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

namespace {

void Say(const char* what, const QString& text) {
    std::printf("%s %s\n", what, text.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const bool statusOnly = arguments.contains(QStringLiteral("--status-only"));
    const QStringList positional =
        arguments.mid(1).filter(QRegularExpression(QStringLiteral("^[^-]")));
    if (positional.size() != (statusOnly ? 1 : 2)) {
        std::fprintf(stderr, "usage: %s <folder> <expected text> | <folder> --status-only\n",
                     argv[0]);
        return 2;
    }
    TMainForm form(support::LoopbackWindowOptions(support::FreeLoopbackPort(), positional[0]));
    support::CreateAndSettle(form);
    form.ReportInputMethod(sonorite::CurrentInputMethodSession());
    Say("STATUS", form.StatusText());
    if (statusOnly) {
        return 0;
    }
    const QString expected = positional[1];
    form.findChild<QComboBox*>(QStringLiteral("ComboBox1"))->setEditText(QStringLiteral("test"));
    auto* input = form.findChild<QLineEdit*>(QStringLiteral("EInput"));
    QObject::connect(input, &QLineEdit::textChanged,
                     [](const QString& text) { Say("INPUT", text); });
    auto* log = form.findChild<QTextEdit*>(QStringLiteral("RichEdit1"));
    QObject::connect(&form, &TMainForm::messageShown, &form, [log, &expected] {
        const QString last = log->document()->lastBlock().text();
        Say("LOG", last);
        if (last.contains(expected)) {
            QApplication::exit(0);
        }
    });
    QTimer::singleShot(60000, &form, [] {
        std::fputs("driver: the expected text did not reach the log within 60 s\n", stderr);
        QApplication::exit(1);
    });
    form.show();
    form.activateWindow();
    input->setFocus();
    Say("WINDOW", QString::number(form.winId()));
    return QApplication::exec();
}
