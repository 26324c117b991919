/*
 * Chooses by the first argument what the executable does without a window: help, version or one of
 * the commands in a table. The matching function gets the arguments after its name, and what it
 * returns becomes the exit status. A KvError from a command is shown as a message and gives
 * ExitEndedEarly, while an unknown name prints the command list to standard error and gives
 * ExitWrongArgs.
 */
#include "app/cli/CommandLine.h"

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli/ConsoleView.h"
#include "app/cli/DocumentsCommand.h"
#include "app/cli/DownloadCommand.h"
#include "app/cli/TerminalText.h"
#include "app/cli/UsageChangeCli.h"
#include "dialogs/core/KntrhCli.h"
#include "dialogs/core/KntrhList.h"
#include "framework/core/AppPaths.h"
#include "framework/core/Errors.h"

namespace kv::cli {
namespace {

// One subcommand of the executable. Further commands (the usage change, the producer list)
// are added to this table as functions of their own.
struct Command {
    // Compared with the first argument as a whole, so abbreviations and other letter case do not
    // match.
    const char* name;
    const char* summary;
    // Gets the arguments without the program and command names, and returns the exit status.
    std::function<int(const std::vector<std::string>& args)> run;
};

// Prints the stored list of producers. It has no options, so its first argument is either a
// request for help or a mistake. That is settled before the data folder is looked for, so help
// works without one.
int producersCommand(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::fputs(args[0] == "--help" || args[0] == "-h" ? "Użycie: KV_DSB producers\n"
                                                          : "Błąd...: Polecenie producers nie ma opcji\n",
                   args[0] == "--help" || args[0] == "-h" ? stdout : stderr);
        return args[0] == "--help" || args[0] == "-h" ? ExitOk : ExitWrongArgs;
    }
    GetPaths(CurrentExecutablePath());
    RequireDataFolder();
    ConsoleView view;
    try {
        dialogs::KntrhTextFilter shown;
        // The filter is set only for a terminal; redirected output keeps the texts as they are
        // stored.
        if (isTerminal(stdout)) shown = [](std::string_view text) { return terminalText(text); };
        return dialogs::printProducers(dialogs::KntrhList::fromSettings(), std::cout, view, shown);
    } catch (const std::exception& e) {
        view.message("Błąd...", e.what(), MessageIcon::Error);
        return ExitEndedEarly;
    }
}

// The table is built at the first call and kept, so the reference stays valid to the end of the
// program. Its order is the order shown in the help.
const std::vector<Command>& commands() {
    static const std::vector<Command> table{
        {"download", "pobiera stada i zwierzęta producenta z IRZplus i dzieli je na grupy technologiczne",
         downloadCommand},
        {"change-direction", "zgłasza do IRZplus zmianę kierunku użytkowania wskazanych zwierząt",
         changeDirectionCommand},
        {"producers", "wypisuje lokalną listę kontrahentów (bez haseł)", producersCommand},
        {"documents", "wypisuje zachowane dokumenty zmiany kierunku i odświeża ich statusy",
         documentsCommand},
    };
    return table;
}

// The caller picks the stream: standard output when help was asked for, standard error after an
// unknown command.
void printCommands(std::FILE* out) {
    std::fputs("Użycie: KV_DSB POLECENIE [OPCJE]   (bez polecenia: okno programu)\n\nPolecenia:\n", out);
    for (const auto& command : commands()) std::fprintf(out, "  %-10s %s\n", command.name, command.summary);
    std::fputs(
        "\nKV_DSB POLECENIE --help opisuje opcje polecenia; KV_DSB --version podaje wersję programu.\n", out);
}

}  // namespace

// Without an argument the name is empty, matches no command and ends like an unknown one.
int run(int argc, char** argv) {
    const std::string name = argc > 1 ? argv[1] : "";
    if (name == "--help" || name == "-h" || name == "help") {
        printCommands(stdout);
        return ExitOk;
    }
    if (name == "--version" || name == "-V") {
        std::printf("KV_DSB %s\n", Get_MAIN_Version_Full().c_str());
        return ExitOk;
    }
    for (const auto& command : commands()) {
        if (name != command.name) continue;
        try {
            // A match means that argv[1] exists, so argv + 2 is at most the end of the range.
            // "KV_DSB download --out x" passes "--out" and "x"; a command alone passes an empty
            // vector.
            return command.run(std::vector<std::string>(argv + 2, argv + argc));
        } catch (const KvError& e) {
            // A settings file that cannot be read, met at the start of any command.
            ConsoleView view;
            view.message("Błąd...", e.what(), MessageIcon::Error);
            return ExitEndedEarly;
        }
    }
    std::fprintf(stderr, "Błąd...: Nieznane polecenie: %s\n\n", name.c_str());
    printCommands(stderr);
    return ExitWrongArgs;
}

}  // namespace kv::cli
