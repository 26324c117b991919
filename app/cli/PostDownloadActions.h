#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kv {
class ResultTables;
class UserInterface;
}  // namespace kv

namespace kv::download {
class HerdDownload;
struct RecordedMessage;
}  // namespace kv::download

namespace kv::cli {

struct DownloadArgs;

// What an action after the download sees: the filled tables, the download's own state (slots
// in use, error log, dates), every message shown so far and the command's options.
struct PostDownloadContext {
    const ResultTables& tables;
    const download::HerdDownload& download;
    const std::vector<download::RecordedMessage>& messages;
    const DownloadArgs& args;
    UserInterface& ui;
};

// An option of `KV_DSB download` that makes something of the filled tables (the JSON result,
// and later the exports and printouts). The actions given run after the download in
// command-line order, also after a download that ended early, so that its messages are kept.
struct PostDownloadAction {
    std::string option;     // "--json"
    std::string valueName;  // "PLIK"; empty for an option without a value
    std::string help;
    // False when the action failed; it has shown its own message and the exit status is 1.
    std::function<bool(const PostDownloadContext& context, const std::string& value)> run;
};

// "--json -": the result goes to standard output.
inline constexpr const char* StandardOutput = "-";
// True when the result goes to standard output, so every other line goes to standard error.
bool jsonToStandardOutput(const DownloadArgs& args);

// Every action the command knows. New exports and printouts are added here.
const std::vector<PostDownloadAction>& postDownloadActions();

}  // namespace kv::cli
