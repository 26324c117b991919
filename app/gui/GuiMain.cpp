#include "GuiMain.h"

#include <QApplication>
#include <QMainWindow>

namespace kv::gui {

int runWindows(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kolvarenta Didazazov Ozevo"));
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Kolvarenta Didazazov Ozevo"));
    w.show();
    return app.exec();
}

}  // namespace kv::gui
