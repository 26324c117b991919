#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/archive/Archive.h"

namespace kv::cli {

enum class HistoryAction { List, Show, Compare, Delete };

// The options of `KV_DSB history ...`, as given.
struct HistoryArgs {
    HistoryAction action = HistoryAction::List;
    // list --producer: only this producer's downloads.
    std::string producer;
    // The read-out as JSON on standard output instead of text.
    bool json = false;
    // show and delete: one; compare: the earlier, then the later.
    std::vector<archive::KeptId> ids;
    // delete: the user's consent, which nobody can be asked for on the command line.
    bool yes = false;
    // compare --xls: the workbook's file; empty for its own name in the current folder.
    std::optional<std::string> xls;
    // show: the herd choice of the exports and prints, and those outputs as `download` takes
    // them, in command-line order.
    std::string herd = "ALL";
    std::vector<std::pair<std::string, std::string>> actions;
    bool help = false;
};

// Reads the arguments after "history". On a wrong argument returns nullopt and sets `error` to
// the message for the user.
std::optional<HistoryArgs> parseHistoryArgs(const std::vector<std::string>& args, std::string& error);

// "12": a kept download's number; nullopt for anything but a positive whole number.
std::optional<archive::KeptId> parseKeptId(const std::string& text);

std::string historyUsage();

}  // namespace kv::cli
