#include "tests/support/LoopbackWindow.h"

#include "app/MainForm.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace support {

sonorite::MainFormOptions LoopbackWindowOptions(int port, const QString& appDir) {
    sonorite::MainFormOptions options;
    options.Port = port;
    options.BindAddress = "127.0.0.1";
    options.AppDir = appDir;
    options.Address.LoadRemoteAccess = [] { return false; };
    options.Address.FreeRemoteAccess = [] {};
    options.Address.DialupAddress = [] { return QString(); };
    options.Address.LanAddress = [] { return QStringLiteral("127.0.0.1"); };
    return options;
}

void CreateAndSettle(TMainForm& form) {
    form.FormCreate();
    QElapsedTimer waited;
    waited.start();
    while (form.OwnAddressPending() && waited.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

} // namespace support
