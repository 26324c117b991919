// The floor: an empty QMainWindow in a program that links Qt Widgets and nothing else.

#include <QApplication>
#include <QMainWindow>

#include "bench/startup/FirstPaint.h"

int main(int argc, char** argv) {
    kv::bench::FirstPaint probe;
    QApplication app(argc, argv);
    QMainWindow w;
    w.installEventFilter(&probe);
    w.show();
    return app.exec();
}
