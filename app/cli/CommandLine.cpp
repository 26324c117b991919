#include "CommandLine.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "DownloadCommand.h"

namespace kv::cli {
namespace {

// One subcommand of the executable. Further commands (the usage change, the producer list)
// are added to this table as functions of their own.
struct Command {
    const char* name;
    const char* summary;
    std::function<int(const std::vector<std::string>& args)> run;
};

const std::vector<Command>& commands() {
    static const std::vector<Command> table{
        {"download", "pobiera stada i zwierzęta producenta z IRZplus i dzieli je na grupy technologiczne",
         downloadCommand},
    };
    return table;
}

void printCommands(std::FILE* out) {
    std::fputs("Użycie: KV_DSB POLECENIE [OPCJE]   (bez polecenia: okno programu)\n\nPolecenia:\n", out);
    for (const auto& command : commands()) std::fprintf(out, "  %-10s %s\n", command.name, command.summary);
    std::fputs("\nKV_DSB POLECENIE --help opisuje opcje polecenia.\n", out);
}

}  // namespace

int run(int argc, char** argv) {
    const std::string name = argc > 1 ? argv[1] : "";
    if (name == "--help" || name == "-h" || name == "help") {
        printCommands(stdout);
        return ExitOk;
    }
    for (const auto& command : commands()) {
        if (name == command.name) return command.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "Błąd...: Nieznane polecenie: %s\n\n", name.c_str());
    printCommands(stderr);
    return ExitWrongArgs;
}

}  // namespace kv::cli
