// The second start-up baseline: the program's window as the player first sees it, without the
// program behind it. The main form as designed, in the window's fonts, with the texts shown at
// start (the status bar's product name, the log's first two lines); nothing wired, no network,
// no files. The program's start-up against this one is what its own work costs.

#include "ui_MainForm.h"

#include "gui/DesignFont.h"
#include "gui/MessageBoxes.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    Ui::MainForm ui;
    ui.setupUi(&window);
    window.setWindowTitle(sonorite::ProductName());
    window.setFont(sonorite::DesignFont(13, false));
    const QFont labelFont = sonorite::DesignFont(13, true);
    for (QLabel* label : {ui.Label1, ui.Label3, ui.Label4, static_cast<QLabel*>(ui.Label5),
                          static_cast<QLabel*>(ui.Label6), static_cast<QLabel*>(ui.Label7),
                          static_cast<QLabel*>(ui.Label9)}) {
        label->setFont(labelFont);
    }
    ui.RichEdit1->document()->setDefaultFont(sonorite::DesignFont(13, false));
    ui.RichEdit1->setPlainText(QStringLiteral("令和8年12月15日\n") + sonorite::ProductName());
    ui.StatusBar1->addWidget(new QLabel(sonorite::ProductName(), ui.StatusBar1), 1);
    window.resize(585, 445 + ui.MainMenu1->sizeHint().height());
    window.show();
    return QApplication::exec();
}
