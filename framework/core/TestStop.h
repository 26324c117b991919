#pragma once

#include <string_view>

namespace kv {

// Test hook: with KV_DSB_TEST_STOP_AT set to "<point>" or "<point>:<n>", the process ends itself
// at once (SIGKILL; on Windows an immediate exit) the n-th time (first by default) it reaches
// that point, so that tests can look at what a process that died there leaves behind. Points
// of the prints: "print-page" before each page is painted and "print-<step>" at the steps of
// the PDF's atomic write ("created", "written", "synced", "renamed"). Without the variable
// nothing happens.
void testStopPoint(std::string_view point);

// True when KV_DSB_TEST_STOP_AT is set.
bool testStopPointsActive();

}  // namespace kv
