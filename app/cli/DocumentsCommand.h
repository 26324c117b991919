#pragma once

// `KV_DSB documents list [--producer NUMBER] [--json]`: the usage-change documents kept in the
// archive, newest first as the archive gives them.
// `KV_DSB documents refresh [--producer NUMBER] [--login LOGIN [--password-file FILE |
//  --password-env NAME]]`: "Odśwież statusy" without the window. Each producer logs in with its
// entry of the producer list; --login (with --producer) gives the login instead, its password
// taken as change-direction takes it.

#include <optional>
#include <string>
#include <vector>

#include "app/cli/Password.h"

namespace kv::cli {

struct DocumentsArgs {
    std::string action;  // "list" or "refresh"
    std::string producer;
    bool json = false;
    std::string login;  // refresh: empty takes the producer list's
    PasswordSource password;
    bool help = false;
};

// The arguments after "documents"; nullopt with `error` set on a wrong argument.
std::optional<DocumentsArgs> parseDocumentsArgs(const std::vector<std::string>& args, std::string& error);
std::string documentsUsage();

// Exit status 0 when everything asked for was read, 1 when the archive could not be read, a
// document could not be asked about, was not reached or its outcome is still unknown, 2 on
// wrong arguments.
int documentsCommand(const std::vector<std::string>& args);

}  // namespace kv::cli
