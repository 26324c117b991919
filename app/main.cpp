#include "CommandLine.h"
#include "CoreDumps.h"
#include "GuiMain.h"

int main(int argc, char** argv) {
    kv::cli::disableCoreDumps();
    if (argc > 1) return kv::cli::run(argc, argv);
    return kv::gui::runWindows(argc, argv);
}
