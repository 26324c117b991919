#pragma once

#include <string>
#include <vector>

namespace kv::cli {

// `KV_DSB history list|show|compare|delete ...`: the kept downloads of the archive, without the
// registry. `args` are the arguments after "history".
int historyCommand(const std::vector<std::string>& args);

}  // namespace kv::cli
