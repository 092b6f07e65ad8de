// The yardstick for the program's start-up: the least a Qt Widgets program
// does to show a window, one empty top-level widget.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Minimal");
    window.show();
    return application.exec();
}
