#include "tests/support/SharedApplication.h"

namespace support {

QApplication& SharedApplication() {
    static int argc = 1;
    static char name[] = "sonorite-check";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics (the test input devices) must not outlive it at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace support
