// The real window with the system's own services (host-name lookup, home router, listening on
// every address of port 6711), in a folder of its own whose set.ini asks for the router method
// with the guest list off (the post from outside comes from an unregistered host).
// It reports what a player would see, for the namespace-internet test:
//   EXTERNAL <address>   the own address became the router's outside address
//   MSG <name> <text>    a chat line arrived in the log
// Once mapped it sends one line to itself as "self". SIGTERM closes it in order.
//
//   sonorite_router_driver        (in the program folder)

#include "address/LanAddress.h"
#include "app/MainForm.h"
#include "app/QuitSignals.h"
#include "text/Cp932Qt.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QFile settings(QDir::currentPath() + QStringLiteral("/set.ini"));
    if (!settings.open(QIODevice::WriteOnly) ||
        settings.write("[System]\r\nRouter=1\r\nGuestList=0\r\n") < 0) {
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

    sonorite::SystemHostNameResolver resolver;
    const QString lanAddress = sonorite::FromUtf16(sonorite::GetLanAddress(resolver));
    auto* own = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    bool mapped = false;
    QObject::connect(&form, &TMainForm::ownAddressSettled, &form, [&] {
        const QString address = own->text();
        if (mapped || address.isEmpty() || address == lanAddress) {
            return;
        }
        mapped = true;
        std::printf("EXTERNAL %s\n", address.toUtf8().constData());
        std::fflush(stdout);
        auto* input = form.findChild<QLineEdit*>(QStringLiteral("EInput"));
        form.findChild<QComboBox*>(QStringLiteral("ComboBox1"))
            ->setEditText(QStringLiteral("self"));
        input->setText(QStringLiteral("my own line"));
        QTest::keyClick(input, Qt::Key_Return);
    });
    auto* log = form.findChild<QTextEdit*>(QStringLiteral("RichEdit1"));
    QObject::connect(&form, &TMainForm::messageShown, &form, [log] {
        const QString last = log->document()->lastBlock().text();
        const QRegularExpressionMatch chat =
            QRegularExpression(QStringLiteral("^\\[(.*)\\] (.*)$")).match(last);
        if (chat.hasMatch()) {
            std::printf("MSG %s %s\n", chat.captured(1).toUtf8().constData(),
                        chat.captured(2).toUtf8().constData());
            std::fflush(stdout);
        }
    });
    form.FormCreate();
    form.show();
    return QApplication::exec();
}
