#include "app/cli/CommandLine.h"
#include "app/cli/CoreDumps.h"
#include "app/gui/GuiMain.h"

int main(int argc, char** argv) {
    kv::cli::disableCoreDumps();
    if (argc > 1) return kv::cli::run(argc, argv);
    return kv::gui::runWindows(argc, argv);
}
