#pragma once

namespace kv::cli {

// A core file of the program would hold the registry password and the access token in
// clear. Called first thing in main: no core file is written, and on Linux the process is not
// dumpable (other processes of the same user cannot attach to it or read its memory).
void disableCoreDumps();

}  // namespace kv::cli
