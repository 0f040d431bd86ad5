// A test build of the real window that plays one participant from a script, as a user would:
// it types, clicks the command labels and answers the dialogs. Run one per host; the scripts
// wait for each other through what appears in the log.
//
//   sonorite_e2e_driver <program folder> <script file>
//
// Script lines: name <text> | register <name> <address> | say <text> | 1d6 | 2d6 |
// narrate <text> | limited <text> | wait-log <text> | save | logout | quit

#include "tests/app/WindowTestSupport.h"
#include "tests/support/LoopbackWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

using namespace testing_support;

namespace {

bool Fail(const QString& why) {
    std::fprintf(stderr, "driver: %s\n", why.toLocal8Bit().constData());
    return false;
}

bool WaitForSend(TMainForm& form) {
    return WaitUntil([&] { return !form.IsBusy(); }, 120000);
}

void Click(TMainForm& form, const char* label) {
    QTest::mouseClick(form.findChild<QLabel*>(label), Qt::LeftButton);
}

bool Run(TMainForm& form, const QString& command, const QString& argument) {
    auto* input = form.findChild<QLineEdit*>(QStringLiteral("EInput"));
    auto* name = form.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    auto* log = form.findChild<QTextEdit*>(QStringLiteral("RichEdit1"));
    if (command == QLatin1String("name")) {
        name->setEditText(argument);
        return true;
    }
    if (command == QLatin1String("own-address")) {
        const QString shown = form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->text();
        return shown == argument || Fail(QStringLiteral("own address shown: ") + shown);
    }
    if (command == QLatin1String("register")) {
        const QString peerName = argument.section(QLatin1Char(' '), 0, 0);
        const QString address = argument.section(QLatin1Char(' '), 1);
        OnNextModal([=](QWidget* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(peerName);
            dialog->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(address);
            dialog->findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->setChecked(true);
            ClickButton(dialog, QStringLiteral("ＯＫ"));
        });
        form.findChild<QAction*>(QStringLiteral("N11"))->trigger();
        return form.State().Peers.PeerCount == 1 || Fail(QStringLiteral("registration failed"));
    }
    if (command == QLatin1String("say")) {
        input->setText(argument);
        QTest::keyClick(input, Qt::Key_Return);
        return WaitForSend(form);
    }
    if (command == QLatin1String("1d6") || command == QLatin1String("2d6")) {
        Click(form, command == QLatin1String("1d6") ? "Label5" : "Label6");
        return WaitForSend(form);
    }
    if (command == QLatin1String("narrate")) {
        OnNextModal([argument](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>();
            edit->setText(argument);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        Click(form, "Label7");
        return WaitForSend(form);
    }
    if (command == QLatin1String("limited")) {
        OnNextModal([argument](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"));
            edit->setText(argument);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        Click(form, "Label9");
        return WaitForSend(form);
    }
    if (command == QLatin1String("wait-log")) {
        return WaitUntil([&] { return log->toPlainText().contains(argument); }, 120000) ||
               Fail(QStringLiteral("never saw: ") + argument);
    }
    if (command == QLatin1String("save")) {
        QString confirmation;
        AnswerNextMessageBox(QStringLiteral("OK"), &confirmation);
        form.findChild<QAction*>(QStringLiteral("N3"))->trigger();
        return confirmation == QStringLiteral("ログを保存しました") ||
               Fail(QStringLiteral("save: ") + confirmation);
    }
    if (command == QLatin1String("logout") || command == QLatin1String("quit")) {
        AnswerNextMessageBox(command == QLatin1String("logout") ? QStringLiteral("はい(&Y)")
                                                                : QStringLiteral("いいえ(&N)"));
        QTimer::singleShot(0, &form, &QWidget::close);
        return WaitUntil([&] { return !form.isVisible(); }, 120000) ||
               Fail(QStringLiteral("did not close"));
    }
    return Fail(QStringLiteral("unknown command ") + command);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <program folder> <script>\n", argv[0]);
        return 2;
    }
    App();
    QFile script(QString::fromLocal8Bit(argv[2]));
    if (!script.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "driver: cannot read %s\n", argv[2]);
        return 2;
    }
    sonorite::MainFormOptions options = sonorite::MainFormOptions::System();
    options.AppDir = QString::fromLocal8Bit(argv[1]);
    TMainForm form(options);
    support::CreateAndSettle(form);
    form.show();
    QTextStream lines(&script);
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        std::printf("driver: %s\n", line.toLocal8Bit().constData());
        std::fflush(stdout);
        if (!Run(form, line.section(QLatin1Char(' '), 0, 0), line.section(QLatin1Char(' '), 1))) {
            return 1;
        }
    }
    return 0;
}
