// The start-up baseline: the least a Qt Widgets program with a text log does, a main window
// holding a QTextEdit, shown at the size of the program's window.

#include <QApplication>
#include <QMainWindow>
#include <QTextEdit>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QTextEdit(&window));
    window.resize(585, 466);
    window.show();
    return QApplication::exec();
}
