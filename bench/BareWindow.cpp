// The start-up benchmark's anchor: a bare Qt main window of the program's size, linked
// to Qt Widgets alone, started and watched the same way as the program.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1283, 574);
    window.show();
    return app.exec();
}
