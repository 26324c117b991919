#pragma once

namespace kv::cli {

// Runs a subcommand ("download", ...) without any window. Returns the exit status.
int run(int argc, char** argv);

}  // namespace kv::cli
