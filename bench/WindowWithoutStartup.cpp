// The second start-up baseline: the program's window as its constructor builds it (the form, its
// fonts and look, the menu pieces, the network object) with the texts of the first screen, shown
// without the program's start-up: nothing read or written, no journal, no address lookup, no
// router, nothing accepted. The program against this one is what its start-up adds.

#include "app/MainForm.h"
#include "app/MainFormOptions.h"
#include "gui/ApplicationLook.h"
#include "gui/MessageBoxes.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    sonorite::SetUpApplicationLook();  // as the program does before its window
    sonorite::MainFormOptions options; // no own-address sources: nothing is looked up
    options.Port = 0;                  // a port of its own: the program's may be in use
    options.BindAddress = "127.0.0.1";
    options.Journal = false;
    TMainForm form(options);
    form.LogCaretToEnd();
    form.LogInsertAtCaret(QStringLiteral("令和8年12月15日"));
    form.LogAddLine(sonorite::ProductName());
    form.show();
    return QApplication::exec();
}
