/*
 * Runs the command line when any argument is given, else the windows; without a display it prints
 * a notice and returns 2.
 */
#include <cstdio>

#include "app/cli/CommandLine.h"
#include "app/cli/CoreDumps.h"
#include "app/gui/GuiMain.h"
#include "framework/core/Platform.h"

int main(int argc, char** argv) {
    kv::cli::disableCoreDumps();
    if (argc > 1) {
        kv::platform::useParentConsole();
        return kv::cli::run(argc, argv);
    }
    if (!kv::gui::displayAvailable()) {
        std::fprintf(stderr, "%s\n", kv::gui::NoDisplayText);
        return 2;
    }
    return kv::gui::runWindows(argc, argv);
}
