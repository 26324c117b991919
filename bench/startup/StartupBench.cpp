// Start-up to the main window: the steps of the program's own start (framework start-up,
// storage module, templates, main window) and the time until the main window has painted
// itself for the first time; then it quits. With --bare it shows an empty QMainWindow instead,
// which is the floor any Qt program pays on this machine.
//
//   bench_startup KV_DSB_PATH [--bare]
//
// Prints one line: "first paint after N ms" counted from the start of main(); the script in
// bench/run-all.sh adds the whole process's wall clock from /usr/bin/time.

#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/gui/KvApplication.h"
#include "framework/gui/StartUp.h"
#include "framework/gui/TdmupfwStorage.h"
#include "outputs/report/TemplateInstall.h"
#include "app/gui/TfDizevirezMain.h"

namespace {

using Clock = std::chrono::steady_clock;

class FirstPaint final : public QObject {
  public:
    explicit FirstPaint(Clock::time_point start) : m_start(start) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
            std::printf("first paint after %.1f ms\n", ms);
            std::fflush(stdout);
            // Let the paint finish, then end as the user closing the window would.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    Clock::time_point m_start;
    bool m_seen = false;
};

}  // namespace

int main(int argc, char** argv) {
    const auto start = Clock::now();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s KV_DSB_PATH [--bare]\n", argv[0]);
        return 2;
    }
    const bool bare = argc > 2 && std::strcmp(argv[2], "--bare") == 0;
    kv::KvApplication app(argc, argv);
    FirstPaint probe(start);
    if (bare) {
        QMainWindow w;
        w.installEventFilter(&probe);
        w.show();
        return app.exec();
    }
    // The steps on standard error, so the first paint stays the one line on standard output.
    auto step = [&](const char* what) {
        std::fprintf(stderr, "%-28s %.1f ms\n", what,
                     std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    };
    step("application");
    kv::StartUpWindows(argv[1]);
    step("framework start-up");
    kv::TdmupfwStorage storage;
    kv::report::installTemplates();
    step("storage and templates");
    kv::HerdSession session;
    auto w = std::make_unique<kv::gui::TfDizevirezMain>(session);
    step("main window built");
    w->installEventFilter(&probe);
    kv::InstallExceptionHandling(w.get());
    w->show();
    QTimer::singleShot(0, [] { kv::CloseStartWindow(); });
    const int rc = app.exec();
    w.reset();
    return rc;
}
