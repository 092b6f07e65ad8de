// The second yardstick for the program's start-up: a Qt Widgets window that
// shows some text, a label and a push button. It pays for setting up the
// fonts and drawing the first text, as every real window does.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Text");
    window.resize(320, 120);
    auto* label = new QLabel("CHOOSE DRIVE", &window);
    label->move(16, 16);
    auto* button = new QPushButton("END", &window);
    button->setGeometry(16, 48, 90, 32);
    window.show();
    return application.exec();
}
