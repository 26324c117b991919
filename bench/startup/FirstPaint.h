#pragma once

// What the two programs bench_startup starts report on standard output: the moment main()
// was entered and the moment their main window first painted, each as a reading of the
// monotonic clock in nanoseconds (one clock for every process of the machine, so the parent
// subtracts the moment it started the program). After the paint the program quits as if the
// user had closed the window.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdio>

namespace kv::bench {

inline long long monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class FirstPaint final : public QObject {
  public:
    // Made first thing in main().
    FirstPaint() { std::printf("main %lld\n", monotonicNs()); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            std::printf("paint %lld\n", monotonicNs());
            std::fflush(stdout);
            // Let the paint finish, then end.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool m_seen = false;
};

}  // namespace kv::bench
