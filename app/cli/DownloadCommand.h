#pragma once

#include <string>
#include <vector>

namespace kv::cli {

// Exit statuses of the commands.
inline constexpr int ExitOk = 0;  // ran to its end and read everything
// no producer, no token, the herd list failed or refused, a herd or an animal could not be
// read, or an action after the download failed
inline constexpr int ExitEndedEarly = 1;
inline constexpr int ExitWrongArgs = 2;

// `KV_DSB download ...`: the herd download without any window, then the post-download actions
// given on the command line. `args` are the arguments after "download".
int downloadCommand(const std::vector<std::string>& args);

}  // namespace kv::cli
