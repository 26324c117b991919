// The program opens its main window as KV_DSB without arguments does, in folders of the test's
// own, and the window carries the program's icon at every size the installer's .ico has.

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <vector>

#include "app/gui/GuiMain.h"

namespace {

struct Seen {
    bool shown = false;
    bool iconNull = true;
    std::vector<int> sizes;
    int centreAlpha = 0;
};

class MainWindowProbe final : public QObject {
  public:
    explicit MainWindowProbe(Seen& seen) : m_seen(seen) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || m_seen.shown) return false;
        m_seen.shown = true;
        const QIcon icon = static_cast<QWidget*>(watched)->windowIcon();
        m_seen.iconNull = icon.isNull();
        for (const QSize& size : icon.availableSizes()) m_seen.sizes.push_back(size.width());
        // The drawing, not an empty picture: its middle is opaque.
        m_seen.centreAlpha = icon.pixmap(32, 32).toImage().pixelColor(16, 16).alpha();
        QTimer::singleShot(0, this, [] { QCoreApplication::exit(0); });
        return false;
    }

  private:
    Seen& m_seen;
};

bool has(const std::vector<int>& sizes, int size) {
    for (int s : sizes)
        if (s == size) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir root;
    if (!root.isValid()) return 1;
    // The data folder, the user store and Qt's own files under the test's folder (Linux).
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QFile::encodeName(root.path() + QLatin1Char('/') + QLatin1String(name)));
    Seen seen;
    MainWindowProbe probe(seen);
    const int rc = kv::gui::runWindows(argc > 0 ? 1 : 0, argv, &probe);
    int failures = 0;
    auto check = [&failures](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "FAIL: %s\n", what);
            ++failures;
        }
    };
    check(rc == 0, "the program ended with an error");
    check(seen.shown, "the main window was not shown");
    check(!seen.iconNull, "the main window has no icon");
    for (int size : {16, 24, 32, 48, 64, 256}) {
        if (!has(seen.sizes, size)) {
            std::fprintf(stderr, "FAIL: no %d px picture in the window icon\n", size);
            ++failures;
        }
    }
    check(seen.centreAlpha == 255, "the icon's middle is transparent");
    if (failures == 0) std::puts("program icon: all checks passed");
    return failures == 0 ? 0 : 1;
}
