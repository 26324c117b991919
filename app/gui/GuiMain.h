#pragma once

class QObject;

namespace kv::gui {

// Starts the framework's windows and runs the main window until it is closed. A watcher is
// installed as an event filter on the main window before it is first shown (the start-up
// benchmark sees its first paint that way).
int runWindows(int argc, char** argv, QObject* mainWindowWatcher = nullptr);

}  // namespace kv::gui
