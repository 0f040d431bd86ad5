#include "tests/e2e/DriverWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdio>

namespace sonorite::test {

namespace {

MainFormOptions SystemOptionsHere() {
    MainFormOptions options = MainFormOptions::System();
    options.AppDir = QDir::currentPath();
    return options;
}

} // namespace

void PrintLine(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

bool WriteSettings(const QByteArray& contents) {
    QFile settings(QDir::currentPath() + QStringLiteral("/set.ini"));
    if (!settings.open(QIODevice::WriteOnly) || settings.write(contents) < 0) {
        std::fputs("driver: cannot write set.ini\n", stderr);
        return false;
    }
    return true;
}

DriverWindow::DriverWindow() : form_(SystemOptionsHere()) {
    QObject::connect(&quitSignals_, &QuitSignals::quitRequested, &form_,
                     &TMainForm::CloseWithoutQuestion);
}

void DriverWindow::ReportChatLines() {
    auto* log = form_.findChild<QTextEdit*>(QStringLiteral("RichEdit1"));
    QObject::connect(&form_, &TMainForm::messageShown, &form_, [log] {
        const QString last = log->document()->lastBlock().text();
        const QRegularExpressionMatch chat =
            QRegularExpression(QStringLiteral("^\\[(.*)\\] (.*)$")).match(last);
        if (chat.hasMatch()) {
            PrintLine(QStringLiteral("MSG ") + chat.captured(1) + QLatin1Char(' ') +
                      chat.captured(2));
        }
    });
}

int DriverWindow::Exec() {
    form_.FormCreate();
    form_.show();
    return QApplication::exec();
}

} // namespace sonorite::test
