/*
 * Turns the output options of a download command line into a plan for the run, by looking each one
 * up in a fixed table that ties option names to output kinds.
 */
#include "app/cli/PostDownloadActions.h"

#include <cstdio>
#include <iostream>

#include "app/cli/DownloadArgs.h"

namespace kv::cli {

bool jsonToStandardOutput(const DownloadArgs& args) {
    for (const auto& [option, value] : args.actions)
        if (option == "--json" && value == StandardOutput) return true;
    return false;
}

const std::vector<PostDownloadAction>& postDownloadActions() {
    using runs::OutputKind;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<PostDownloadAction> actions{
        {"--json", "PLIK",
         "zapisuje wynik pobierania (tabele, dziennik błędów, komunikaty) jako JSON; - to standardowe "
         "wyjście",
         OutputKind::Json},
        {"--export-animals", "", "eksport rozczytanych zwierząt do XLS (zakres: --herd)",
         OutputKind::AnimalWorkbook},
        {"--export-groups", "", "eksport grup technologicznych do XLS (zakres: --herd)",
         OutputKind::GroupWorkbook},
        {"--export-csv", "", "eksport rozczytanych zwierząt ogółem do CSV", OutputKind::Csv},
        {"--print-animals", "PLIK.pdf", "wydruk rozczytanych zwierząt do PDF (zakres: --herd)",
         OutputKind::AnimalsPdf},
        {"--print-groups", "PLIK.pdf", "wydruk grup technologicznych do PDF (zakres: --herd)",
         OutputKind::GroupsPdf},
    };
    return actions;
}

runs::OutputPlan outputPlan(const DownloadArgs& args) {
    runs::OutputPlan plan;
    // The command line is the outer loop, so its order decides the order of outputs, and an option
    // given twice yields two. With "--json - --export-csv" the plan holds Json, then Csv, and the
    // paths go to standard error.
    for (const auto& [option, value] : args.actions)
        for (const auto& action : postDownloadActions())
            if (action.option == option) plan.outputs.push_back({action.kind, value});
    plan.herd = args.herd;
    plan.standardOutput = &std::cout;
    std::FILE* out = jsonToStandardOutput(args) ? stderr : stdout;
    plan.written = [out](const std::string& path) {
        std::fprintf(out, "%s\n", path.c_str());
        // Flushed per path, so a reader on a pipe gets each one at once.
        std::fflush(out);
    };
    return plan;
}

}  // namespace kv::cli
