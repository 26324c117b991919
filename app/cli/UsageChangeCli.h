#pragma once

// `KV_DSB change-direction --login LOGIN --producer NUMBER --direction OP|MI|MIOP|ML|MLOP
//  --animals FILE [--pdf FILE] [--json FILE] [--resend] [--yes]`: the usage change without any
//  window.
// The animals of the file become the marked rows of a total table of their own, with their
// current usage type and direction read from the registry's details, and the same run as the
// window's button follows; the confirmation is written as PDF and the result table as JSON.
//
// Nobody is asked on the command line: animals that the journal of an unfinished run lists as
// sent (accepted, or with an unknown outcome) are left out and only said to be, and their
// records from the journal go into the PDF and the JSON; --resend sends them again.
//
// The documents go out only when confirmed: --yes confirms beforehand; without it the question
// is asked on the terminal, and without a terminal nothing is sent (exit status 2).

#include <optional>
#include <string>
#include <vector>

#include "app/cli/Password.h"
#include "app/runs/ChangeDirectionRun.h"

namespace kv::cli {

// One line of the animals file: "herd code;animal number".
using AnimalLine = runs::MarkedAnimal;

// Reads the animals file (UTF-8 or plain ASCII, LF or CR LF, a byte-order mark allowed; blank
// lines skipped; blanks around both values ignored; an animal listed twice is sent once).
// nullopt with `error` set when the file cannot be read, a line is not "code;number" or the
// file lists no animal.
std::optional<std::vector<AnimalLine>> readAnimalsFile(const std::string& path, std::string& error);

struct ChangeDirectionArgs {
    std::string login;
    std::string producer;
    PasswordSource password;
    std::string direction;
    std::string animals;
    std::string pdf;   // empty: no printout
    std::string json;  // empty: no JSON file
    bool resend = false;
    bool yes = false;  // the sending is confirmed beforehand
    bool help = false;
};

// The arguments after "change-direction"; nullopt with `error` set on a wrong argument.
std::optional<ChangeDirectionArgs> parseChangeDirectionArgs(const std::vector<std::string>& args,
                                                            std::string& error);
std::string changeDirectionUsage();

// The command: `args` are the arguments after "change-direction". Exit status 0 when every
// animal's document was accepted (in this run or an earlier one the journal tells of), 1 when
// the run ended early, the registry refused an animal or an outcome is unknown, 2 on wrong
// arguments.
int changeDirectionCommand(const std::vector<std::string>& args);

}  // namespace kv::cli
