// The program's own start into the main window, as KV_DSB without arguments runs it, with the
// main window watched for its first paint. Linked like KV_DSB, so the same libraries load
// before main().

#include "app/gui/GuiMain.h"
#include "bench/startup/FirstPaint.h"

int main(int argc, char** argv) {
    kv::bench::FirstPaint probe;
    return kv::gui::runWindows(argc > 0 ? 1 : 0, argv, &probe);
}
