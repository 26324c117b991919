/*
 * Runs the batch download from the command line and reports on it. The parsed options become a
 * batch request, the producers are read from the stored list, and the run reports to a
 * ConsoleBatch, which passes progress to the console view. Ctrl-C sets g_stop, and the observer
 * hands that flag to the batch as a stop request. At the end the outcomes go to standard error and
 * the table to standard output, so the table can be redirected alone.
 */
#include "app/cli/BatchCommand.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/cli/ConsoleView.h"
#include "app/cli/DownloadArgs.h"
#include "app/cli/DownloadCommand.h"
#include "app/cli/TerminalText.h"
#include "app/runs/BatchRun.h"
#include "dialogs/core/KntrhList.h"
#include "framework/core/AppPaths.h"
#include "framework/core/Utf8Path.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv::cli {
namespace {

const char* const ErrorTitle = "Błąd...";

// Written by the signal handler and read by normal code; volatile sig_atomic_t is the type the
// language allows for that.
volatile std::sig_atomic_t g_stop = 0;

// Runs in the middle of whatever the program was doing, so it must not print, allocate or lock.
// Setting the flag and calling signal for the signal being handled are permitted here.
extern "C" void onInterrupt(int) {
    g_stop = 1;
    // A second Ctrl-C ends the program at once.
    std::signal(SIGINT, SIG_DFL);
}

// Ctrl-C asks the batch to stop after the current producer, for the lifetime of this object.
class InterruptStops {
  public:
    InterruptStops() {
        // Cleared before the handler is installed; the other way round, a Ctrl-C arriving between
        // the two lines would be lost.
        g_stop = 0;
        m_previous = std::signal(SIGINT, onInterrupt);
    }
    ~InterruptStops() { std::signal(SIGINT, m_previous); }
    // A copy would put the previous handler back a second time, at the end of its own lifetime.
    InterruptStops(const InterruptStops&) = delete;
    InterruptStops& operator=(const InterruptStops&) = delete;

  private:
    void (*m_previous)(int) = SIG_DFL;
};

// Holds the view by reference, so the view must outlive it.
class ConsoleBatch final : public runs::BatchObserver {
  public:
    ConsoleBatch(ConsoleView& view, bool terminal) : m_view(view), m_terminal(terminal) {}

    download::DownloadView& view() override { return m_view; }
    void prepareRegistry(registry::TdmIRZ_PLUS& registry) override {
        // The notice captures this object, so the observer has to live as long as the registry
        // module may call it. Retry texts appear in the status line.
        registry.setRetryNotice([this](const std::string& text) { m_view.status(text); });
    }
    void producerDone(std::size_t index, std::size_t count, const xls::SummaryRow& row) override {
        // Without a terminal nothing is printed per producer; printOutcomes gives the results at
        // the end in either case.
        if (!m_terminal) return;
        // The index counts from zero and is shown from one: index 0 of 3 prints "[1/3]".
        std::fprintf(stderr, "[%zu/%zu] %d %s (%s): %s\n", index + 1, count, row.id,
                     terminalText(row.nazwa).c_str(), terminalText(row.producent).c_str(),
                     terminalText(row.outcome).c_str());
        std::fflush(stderr);
    }
    bool stopRequested() override { return g_stop != 0; }

  private:
    ConsoleView& m_view;
    bool m_terminal;
};

// Joins the exceeded checks into one table cell, for example "3: 12 > 10, 5: 8 > 6" as ID, count
// and maximum. Empty when nothing was exceeded.
std::string exceededList(const xls::SummaryRow& row) {
    std::string text;
    for (const auto& check : row.checks) {
        if (!check.exceeded()) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(check.id) + ": " + std::to_string(check.count) + " > " +
                std::to_string(check.maximum);
    }
    return text;
}

void printTable(const runs::BatchResult& result) {
    const bool terminal = isTerminal(stdout);
    // Text from the list and the registry is filtered only for a terminal, where control
    // characters would act; a file or a pipe gets it unchanged.
    auto shown = [terminal](const std::string& text) { return terminal ? terminalText(text) : text; };
    // A missing number prints as an empty cell, a real zero as "0".
    auto number = [](const std::optional<int>& n) { return n ? std::to_string(*n) : std::string(); };
    std::printf("ID\tNazwa\tNr producenta\tWynik\tStada\tZwierzęta\tPrzekroczenia\n");
    for (const auto& row : result.rows)
        std::printf("%d\t%s\t%s\t%s\t%s\t%s\t%s\n", row.id, shown(row.nazwa).c_str(),
                    shown(row.producent).c_str(), shown(row.outcome).c_str(), number(row.herds).c_str(),
                    number(row.animals).c_str(), exceededList(row).c_str());
    if (!result.summary.empty()) std::printf("%s\n", result.summary.string().c_str());
    std::fflush(stdout);
}

// Every producer's outcome, also of those a stop left out, as the window shows it at the end.
void printOutcomes(const runs::BatchResult& result) {
    const bool terminal = isTerminal(stderr);
    for (const auto& row : runs::outcomeTable(result)) {
        std::string line;
        for (const std::string& cell : row)
            line += (line.empty() ? "" : "\t") + (terminal ? terminalText(cell) : cell);
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stderr);
}

}  // namespace

// Prepares the paths, the output folder and the producer list before anything is downloaded; a
// failure of the folder or the list ends the command with ExitEndedEarly.
int batchCommand(const DownloadArgs& args) {
    GetPaths(CurrentExecutablePath());
    RequireDataFolder();
    ConsoleView view;
    const bool terminal = isTerminal(stderr);

    runs::BatchRequest input;
    input.stateDate = args.stateDate;
    input.welfareDate = args.welfareDate;
    input.today = Today();
    input.switches = args.switches;
    input.folder = pathFromUtf8(args.outFolder);
    input.outputs.herd = args.herd;
    // Only the options named here matter to the batch, others are passed over. If a print option
    // is repeated, its last value counts.
    for (const auto& [option, value] : args.actions) {
        if (option == "--export-animals") input.outputs.exportAnimals = true;
        if (option == "--export-groups") input.outputs.exportGroups = true;
        if (option == "--export-csv") input.outputs.exportCsv = true;
        if (option == "--print-animals") input.outputs.printAnimals = value;
        if (option == "--print-groups") input.outputs.printGroups = value;
    }
    std::error_code ec;
    std::filesystem::create_directories(input.folder, ec);
    // The folder itself is tested and not the error code, so a folder that existed before is as
    // good as a new one.
    if (!std::filesystem::is_directory(input.folder)) {
        view.message(ErrorTitle, "Nie można utworzyć folderu: " + args.outFolder, MessageIcon::Error);
        return ExitEndedEarly;
    }
    try {
        input.producers = runs::batchProducers(dialogs::KntrhList::fromSettings(), args.ids, view);
    } catch (const std::exception& e) {
        view.message(ErrorTitle, e.what(), MessageIcon::Error);
        return ExitEndedEarly;
    }

    ConsoleBatch observer(view, terminal);
    runs::BatchResult result;
    {
        // Lives for the run only. Once the block is left, also by an exception, Ctrl-C acts as it
        // did before, so printing the results can be interrupted normally.
        InterruptStops interrupt;
        result = runs::runBatch(input, observer);
    }
    if (result.notDone > 0)
        view.message("Informacja", "Przerwano: pominięto kontrahentów: " + std::to_string(result.notDone),
                     MessageIcon::Information);
    printOutcomes(result);
    printTable(result);
    return result.allSucceeded ? ExitOk : ExitEndedEarly;
}

}  // namespace kv::cli
