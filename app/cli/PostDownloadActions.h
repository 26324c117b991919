#pragma once

#include <string>
#include <vector>

#include "app/runs/ProducerRun.h"

namespace kv::cli {

struct DownloadArgs;

// An option of `KV_DSB download` that makes something of the filled tables (the JSON result,
// the exports and printouts). The outputs given are made after the download in command-line
// order, also after a download that ended early, so that its messages are kept.
struct PostDownloadAction {
    std::string option;     // "--json"
    std::string valueName;  // "PLIK"; empty for an option without a value
    std::string help;
    runs::OutputKind kind;
};

// "--json -": the result goes to standard output.
inline constexpr const char* StandardOutput = runs::StandardOutput;
// True when the result goes to standard output, so every other line goes to standard error.
bool jsonToStandardOutput(const DownloadArgs& args);

// Every action the command knows. New exports and printouts are added here.
const std::vector<PostDownloadAction>& postDownloadActions();

// The outputs of the options given, in their order: each written file's path goes to standard
// output, one per line; to standard error when the JSON result goes to standard output, which
// then carries nothing else.
runs::OutputPlan outputPlan(const DownloadArgs& args);

}  // namespace kv::cli
