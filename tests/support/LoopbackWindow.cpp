#include "tests/support/LoopbackWindow.h"

namespace support {

MainFormOptions LoopbackWindowOptions(int port, const QString& appDir) {
    MainFormOptions options;
    options.Port = port;
    options.BindAddress = "127.0.0.1";
    options.AppDir = appDir;
    options.LoadRemoteAccess = [] { return false; };
    options.FreeRemoteAccess = [] {};
    options.DialupAddress = [] { return QString(); };
    options.LanAddress = [] { return QStringLiteral("127.0.0.1"); };
    return options;
}

} // namespace support
