#pragma once

namespace kv::gui {

// Starts the framework's windows and runs the main window until it is closed.
int runWindows(int argc, char** argv);

}  // namespace kv::gui
