#pragma once

class QObject;

namespace kv::gui {

// Starts the framework's windows and runs the main window until it is closed. A watcher is
// installed as an event filter on the main window before it is first shown (the start-up
// benchmark sees its first paint that way).
int runWindows(int argc, char** argv, QObject* mainWindowWatcher = nullptr);

// False where the windows would find no display to open on (a Linux session without X11 or
// Wayland and no platform chosen): Qt would abort there.
bool displayAvailable();
inline constexpr const char* NoDisplayText = "Brak ekranu: uruchom KV_DSB z poleceniem (KV_DSB --help)";

}  // namespace kv::gui
