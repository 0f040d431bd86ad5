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
#include "tests/e2e/DriverWindow.h"
#include "text/Cp932Qt.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (!sonorite::test::WriteSettings("[System]\r\nRouter=1\r\nGuestList=0\r\n")) {
        return 2;
    }
    sonorite::test::DriverWindow window;
    TMainForm& form = window.Form();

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
        sonorite::test::PrintLine(QStringLiteral("EXTERNAL ") + address);
        auto* input = form.findChild<QLineEdit*>(QStringLiteral("EInput"));
        form.findChild<QComboBox*>(QStringLiteral("ComboBox1"))
            ->setEditText(QStringLiteral("self"));
        input->setText(QStringLiteral("my own line"));
        QTest::keyClick(input, Qt::Key_Return);
    });
    window.ReportChatLines();
    return window.Exec();
}
