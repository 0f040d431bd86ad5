#include "InstanceLock.h"
#include "MainForm.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>
#include <exception>

int main(int argc, char* argv[]) {
    // One copy per machine: a second one ends at once, showing nothing.
    InstanceLock lock("SNR001");
    if (!lock.TryTake()) {
        return 0;
    }
    QApplication app(argc, argv);
    try {
        QApplication::setApplicationName(QStringLiteral("ソノリテ"));
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/sonorite.png")));
        TMainForm form;
        form.FormCreate();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            form.move(area.center() - form.rect().center());
        }
        form.show();
        QApplication::exec();
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("ソノリテ"), QString::fromUtf8(error.what()));
    } catch (...) {
        std::fputs("unexpected error\n", stderr);
        QMessageBox::critical(nullptr, QStringLiteral("ソノリテ"), QStringLiteral("Unknown error."));
    }
    return 0;
}
