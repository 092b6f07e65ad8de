// The second yardstick for the program's start-up: a Qt Widgets window that
// shows some text, a label and a push button. It pays for setting up the
// fonts and drawing the first text, as every real window does. With the
// argument "screen" it is as large as the screen, as the program's window is,
// and pays as much for its first paint.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Text");
    const bool screenSized = argc > 1 && QString::fromLocal8Bit(argv[1]) == "screen";
    window.resize(screenSized ? window.screen()->size() : QSize(320, 120));
    auto* label = new QLabel("CHOOSE DRIVE", &window);
    label->move(16, 16);
    auto* button = new QPushButton("END", &window);
    button->setGeometry(16, 48, 90, 32);
    window.show();
    return application.exec();
}
