/*
 * Runs one `history` command against the archive of kept downloads and turns its outcome into an
 * exit code. Arguments are parsed first, so a wrong argument or a request for help ends before the
 * archive is opened. Otherwise the archive is opened and HistoryRun picks the branch for the
 * action; the numbers it is given are looked up through kept() before anything is loaded or
 * removed. Results go to standard output through printText, or in pieces for the JSON of `show`,
 * and messages go to the ConsoleView. Standard exceptions thrown while the archive is in use end
 * in one handler as a message and ExitEndedEarly.
 */
#include "app/cli/HistoryCommand.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <utility>

#include "app/archive/Archive.h"
#include "app/archive/Compare.h"
#include "app/cli/ConsoleView.h"
#include "app/cli/DownloadArgs.h"
#include "app/cli/DownloadCommand.h"
#include "app/cli/HistoryArgs.h"
#include "app/cli/HistoryFormat.h"
#include "app/cli/PostDownloadActions.h"
#include "app/cli/TerminalText.h"
#include "app/core/ResultTables.h"
#include "app/download/ResultJson.h"
#include "app/runs/KeptRuns.h"
#include "app/runs/ProducerRun.h"
#include "app/session/HerdSession.h"
#include "framework/core/AppPaths.h"
#include "framework/core/Utf8Path.h"
#include "outputs/xls/ComparisonWorkbook.h"

namespace kv::cli {
namespace {

const char* const ErrorTitle = "Błąd...";

// The message and the usage go to standard error, so a script reading standard output gets nothing
// it could take for a result.
int wrongArguments(const std::string& error) {
    std::fprintf(stderr, "%s: %s\n\n%s", ErrorTitle, error.c_str(), historyUsage().c_str());
    return ExitWrongArgs;
}

// Names and messages come from the registry: on a terminal they must not steer it.
void printText(const std::string& text) {
    // Into a file or a pipe the bytes go unchanged; the filter is for terminals alone. The flush
    // matters because `show` and the workbook's path also write to the standard streams, partly by
    // other means, and the order must hold.
    const std::string shown = isTerminal(stdout) ? terminalText(text, true) : text;
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fflush(stdout);
}

void printJson(const nlohmann::ordered_json& doc) {
    // Invalid UTF-8 in a kept name is replaced, as the download's own result does.
    printText(doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

// Holds references, not copies: the arguments, the archive and the view must outlive it.
// historyCommand uses it as a temporary within one statement, where they do.
class HistoryRun {
  public:
    HistoryRun(const HistoryArgs& args, archive::Archive& store, ConsoleView& view)
        : m_args(args), m_store(store), m_view(view) {}

    int run() {
        switch (m_args.action) {
            case HistoryAction::List:
                return list();
            case HistoryAction::Show:
                return show();
            case HistoryAction::Compare:
                return compare();
            case HistoryAction::Delete:
                return remove();
        }
        // Reached just for a value outside the enum; the switch has no default, so a compiler can
        // warn when a new action is not handled.
        return ExitWrongArgs;
    }

  private:
    // Every command names downloads that must be there; a wrong number is told, not raised.
    std::optional<archive::KeptSummary> kept(archive::KeptId id) {
        auto summary = m_store.summary(id);
        if (!summary)
            m_view.message(ErrorTitle, "Archiwum nie ma pobrania o numerze " + std::to_string(id),
                           MessageIcon::Error);
        return summary;
    }

    // JSON is tested before emptiness, so a script gets an empty array and not a Polish sentence.
    // Finding nothing is still ExitOk.
    int list() {
        const auto downloads = m_store.list(m_args.producer);
        if (m_args.json) {
            printJson(keptListJson(downloads));
        } else if (downloads.empty()) {
            printText(m_args.producer.empty()
                          ? "Archiwum nie ma zapisanych pobrań\n"
                          : "Archiwum nie ma pobrań producenta " + m_args.producer + "\n");
        } else {
            printText(keptListText(downloads));
        }
        return ExitOk;
    }

    int show() {
        // ids must already hold a number here, since operator[] does not check.
        const archive::KeptId id = m_args.ids[0];
        if (!kept(id)) return ExitEndedEarly;
        // The exports' messages are the user's; the kept run's own ones are in its result.
        runs::RecordingView recorded(m_view);
        // Declared after `recorded` and so destroyed before it: the session does not outlive the
        // view it is bound to. The binding comes before openKept, which works on this session.
        session::HerdSession session;
        session.bind(recorded);
        const archive::KeptRun run = runs::openKept(session, m_store, id);
        if (m_args.json) {
            // The result below goes through std::cout while the other output uses stdio; flushing
            // stdio first keeps the two in order.
            std::fflush(stdout);
            download::writeResultJson(
                session.tables(), session.download(), run.messages, [](std::string_view piece) {
                    std::cout.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                });
            std::cout.flush();
            // The flush above forces the last bytes out, so a failed write, such as on a full
            // disk, shows in the stream's state here. The command then ends before any export is
            // made.
            if (!std::cout) {
                m_view.message(ErrorTitle, "Nie można zapisać wyniku na standardowe wyjście",
                               MessageIcon::Error);
                return ExitEndedEarly;
            }
        } else {
            printText(keptRunText(run));
        }
        if (m_args.actions.empty()) return ExitOk;
        DownloadArgs outputs;
        outputs.herd = m_args.herd;
        outputs.actions = m_args.actions;
        runs::OutputPlan plan = outputPlan(outputs);
        if (m_args.json) {
            // Standard output carries the result alone.
            plan.written = [](const std::string& path) {
                std::fprintf(stderr, "%s\n", path.c_str());
                std::fflush(stderr);
            };
        }
        return runs::makeOutputs(session, plan, recorded) ? ExitOk : ExitEndedEarly;
    }

    int compare() {
        // The lookups go one after the other, so when both numbers are missing just the first is
        // reported.
        auto first = kept(m_args.ids[0]);
        if (!first) return ExitEndedEarly;
        auto second = kept(m_args.ids[1]);
        if (!second) return ExitEndedEarly;
        if (first->producer != second->producer) {
            m_view.message(ErrorTitle,
                           "Porównać można tylko pobrania jednego producenta: pobranie " +
                               std::to_string(first->id) + " jest producenta " + first->producer +
                               ", pobranie " + std::to_string(second->id) + " producenta " + second->producer,
                           MessageIcon::Error);
            return ExitEndedEarly;
        }
        // What came and what left is reckoned forward in time, whichever way round they were given.
        if (second->downloadedAt < first->downloadedAt) std::swap(first, second);
        core::ResultTables before, after;
        m_store.load(first->id, before);
        m_store.load(second->id, after);
        const archive::Comparison comparison = archive::compare(before, after);
        if (m_args.json)
            printJson(comparisonJson(*first, *second, comparison));
        else
            printText(comparisonText(*first, *second, comparison));
        // No value means no workbook was asked for, while an empty string means one under its own
        // name in the current folder. The comparison is already printed by now, so a workbook that
        // cannot be written does not take it away.
        if (!m_args.xls) return ExitOk;
        const std::filesystem::path file =
            m_args.xls->empty()
                ? std::filesystem::current_path() / pathFromUtf8(xls::comparisonFileName(*first, *second))
                : pathFromUtf8(*m_args.xls);
        xls::writeComparisonWorkbook(file, *first, *second, comparison);
        // Under --json the path goes to standard error, so standard output stays one parsable
        // document.
        std::fprintf(m_args.json ? stderr : stdout, "%s\n", utf8FromPath(file).c_str());
        return ExitOk;
    }

    int remove() {
        const archive::KeptId id = m_args.ids[0];
        // The summary is read before the removal because the confirmation below names its producer
        // and time, which the archive can no longer give afterwards.
        const auto summary = kept(id);
        if (!summary) return ExitEndedEarly;
        m_store.remove(id);
        printText("Usunięto z archiwum pobranie " + std::to_string(id) + " producenta " + summary->producer +
                  " z " + formatDateTime(summary->downloadedAt) + "\n");
        return ExitOk;
    }

    const HistoryArgs& m_args;
    archive::Archive& m_store;
    ConsoleView& m_view;
};

}  // namespace

int historyCommand(const std::vector<std::string>& arguments) {
    std::string error;
    const auto args = parseHistoryArgs(arguments, error);
    if (!args) return wrongArguments(error);
    if (args->help) {
        std::fputs(historyUsage().c_str(), stdout);
        return ExitOk;
    }
    GetPaths(CurrentExecutablePath());
    RequireDataFolder();
    // Stands outside the try so that the handler can still show its message through it; it also
    // outlives the archive, which is opened with it.
    ConsoleView view;
    try {
        auto store = archive::Archive::open(archive::defaultArchivePath(), view,
                                            archive::ArchiveSettings::fromProgramIni());
        return HistoryRun(*args, *store, view).run();
    } catch (const std::exception& e) {
        view.message(ErrorTitle, e.what(), MessageIcon::Error);
        return ExitEndedEarly;
    }
}

}  // namespace kv::cli
