#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/Password.h"
#include "app/core/TechGroups.h"
#include "framework/core/DateTime.h"

namespace kv::cli {

// The options of `KV_DSB download`, as given; dates stay NoDate when not given (the download
// then takes today).
struct DownloadArgs {
    std::string login;
    std::string producer;
    PasswordSource password;
    TDateTime stateDate = NoDate;
    TDateTime welfareDate = NoDate;
    // --dairy, --fattening, --suckler.
    core::PracticeSwitches switches;
    std::string name;
    // The herd choice of the exports and prints: "ALL", "000" or a herd code.
    std::string herd = "ALL";
    // --from-list: login, password and producer number come from this producer-list entry.
    std::optional<std::int32_t> fromList;
    // --all-from-list: every producer of the list (or those of --ids) in turn, into --out.
    bool allFromList = false;
    std::vector<std::int32_t> ids;
    std::string outFolder;
    // Options of the actions run over the filled tables, in command-line order:
    // (option, value), e.g. ("--json", "out.json").
    std::vector<std::pair<std::string, std::string>> actions;
    bool help = false;
};

// Reads the arguments after "download". On a wrong argument returns nullopt and sets `error`
// to the message for the user.
std::optional<DownloadArgs> parseDownloadArgs(const std::vector<std::string>& args, std::string& error);

// The usage text of the command.
std::string downloadUsage();

}  // namespace kv::cli
