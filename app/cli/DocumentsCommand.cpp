/*
 * Lists the usage-change documents kept in the archive, or asks the registry about their statuses,
 * without any window. documentsCommand parses the arguments, sets up the paths, opens the archive
 * and hands it to listDocuments or refreshDocuments, whose return value is the exit status. The
 * list goes to standard output, as JSON or as tab-separated lines, while messages, the refresh
 * report and argument errors go to standard error, so the list can be piped. An archive that
 * cannot be opened comes back as null after its message; exceptions thrown later are shown by
 * documentsCommand.
 */
#include "app/cli/DocumentsCommand.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/archive/Archive.h"
#include "app/cli/CliOptions.h"
#include "app/cli/ConsoleView.h"
#include "app/cli/DownloadCommand.h"
#include "app/cli/TerminalText.h"
#include "app/download/LoginSettings.h"
#include "app/runs/DocumentsRun.h"
#include "app/usage/UsageChange.h"
#include "dialogs/core/KntrhList.h"
#include "framework/core/AppPaths.h"
#include "registry/RegistrySettings.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv::cli {
namespace {

const char* const ErrorTitle = "Błąd...";

// Prints the error and the usage text, and returns the exit status, so a caller can end with
// `return wrongArguments(error)`.
int wrongArguments(const std::string& error) {
    std::fprintf(stderr, "%s: %s\n\n%s", ErrorTitle, error.c_str(), documentsUsage().c_str());
    return ExitWrongArgs;
}

// The archive, or null when it is switched off or cannot be had (the user was told why).
std::unique_ptr<archive::Archive> openArchive(UserInterface& ui) {
    const archive::ArchiveSettings settings = archive::ArchiveSettings::fromProgramIni();
    // A switched-off archive is reported before any attempt to open it.
    if (!settings.enabled) {
        ui.message("Archiwum", "Archiwum jest wyłączone w ustawieniach (\"Archiwum\", \"Wlaczone\")",
                   MessageIcon::Error);
        return nullptr;
    }
    // A failed open becomes a message and null, the same answer as for a switched-off archive, so
    // the caller has one case to test.
    try {
        return archive::Archive::open(archive::defaultArchivePath(), ui, settings);
    } catch (const std::exception& e) {
        ui.message("Archiwum", e.what(), MessageIcon::Error);
        return nullptr;
    }
}

std::string direction(const archive::KeptDocument& d) {
    return d.oldDirection + " → " + usage::kierunekCaption(d.newDirection);
}

// Gives an empty cell when no status code is kept, instead of a lone space.
std::string status(const archive::KeptDocument& d) {
    return d.statusCode.empty() ? std::string() : d.statusCode + " " + d.statusText;
}

int listDocuments(archive::Archive& archive, const DocumentsArgs& args) {
    archive::DocumentFilter filter;
    filter.producer = args.producer;
    const std::vector<archive::KeptDocument> documents = archive.documents(filter);
    if (args.json) {
        // Created as an array, so that with no documents the output is `[]` and not `null`. The
        // ordered type keeps the keys in the order written here.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& d : documents)
            list.push_back({{"id", d.id},
                            {"producer", d.producer},
                            {"animal", d.animal},
                            {"herd", d.herd},
                            {"oldType", d.oldType},
                            {"newType", d.newType},
                            {"oldDirection", d.oldDirection},
                            {"newDirection", d.newDirection},
                            {"number", d.number},
                            {"sentAt", d.sentAt},
                            {"outcome", d.outcome},
                            {"statusCode", d.statusCode},
                            {"statusText", d.statusText},
                            {"statusReadAt", d.statusReadAt}});
        std::cout << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        return ExitOk;
    }
    // The texts come from the archive, so they go through terminalText when a person reads them on
    // a terminal. Output sent to a file or a pipe keeps them unchanged.
    const bool terminal = isTerminal(stdout);
    auto line = [&](const std::vector<std::string>& cells) {
        std::string out;
        // The tab goes before each cell but the first, so an empty cell keeps its column: {"a",
        // "", "c"} gives "a", two tabs, "c".
        for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? "\t" : "") + cells[i];
        std::cout << (terminal ? terminalText(out) : out) << "\n";
    };
    line({"Producent", "Zwierzę", "Stado", "Kierunek", "Numer dokumentu", "Wysłano", "Wynik", "Status",
          "Odczytano"});
    for (const auto& d : documents)
        line({d.producer, d.animal, d.herd, direction(d), d.number, d.sentAt, d.outcome, status(d),
              d.statusReadAt});
    return ExitOk;
}

int refreshDocuments(archive::Archive& archive, const DocumentsArgs& args, ConsoleView& view) {
    runs::RefreshRequest request;
    request.producer = args.producer;
    request.testAccount = download::readTestAccount();
    // With --login the credentials are fixed before the run starts. Without it they are looked up
    // in the producer list, producer by producer.
    if (!args.login.empty()) {
        std::string error;
        const auto password = readPassword(args.password, error);
        // A password that cannot be had counts as a wrong argument (exit status 2), and the
        // registry is not asked anything.
        if (!password) return wrongArguments(error);
        request.login = [login = download::Credentials{args.login, *password, args.producer}](
                            const std::string& producer) -> std::optional<download::Credentials> {
            // The login belongs to the one producer named by --producer, which parseDocumentsArgs
            // requires together with --login. For a different producer the answer is "no
            // credentials", so this password is not used for somebody else's documents.
            if (producer != login.producer) return std::nullopt;
            return login;
        };
    } else {
        try {
            request.login = runs::loginFromProducerList(dialogs::KntrhList::fromSettings(), view);
        } catch (const std::exception& e) {
            // An unreadable producer list does not end the command: after the message the run
            // starts with a login that has no credentials for anyone, and its result decides the
            // exit status.
            view.message(ErrorTitle, e.what(), MessageIcon::Error);
            request.login = [](const std::string&) { return std::optional<download::Credentials>(); };
        }
    }
    registry::TdmIRZ_PLUS registry(registry::RegistrySettings::fromProgramIni());
    // The notice holds a reference to the view, so the view must outlive the registry; here the
    // caller owns the view and the registry ends with this function.
    registry.setRetryNotice([&view](const std::string& text) { view.status(text); });
    const runs::RefreshResult result = runs::refreshStatuses(archive, registry, view, request);
    for (const std::string& line : result.lines) std::fprintf(stderr, "%s\n", line.c_str());
    std::fprintf(stderr, "%s\n", result.text().c_str());
    // One document that failed, was left over or is still unknown is enough for exit status 1, and
    // so is a stopped run. A run with nothing to ask about and no stop counts as complete.
    const bool complete =
        result.failed == 0 && result.leftOver == 0 && result.stillUnknown == 0 && !result.stopped;
    return complete ? ExitOk : ExitEndedEarly;
}

}  // namespace

// Reads the arguments in one pass, then checks the combinations that need the whole line. The
// action decides which options are known, so it has to come first: in `--json list` the --json is
// refused, because no action is set yet.
std::optional<DocumentsArgs> parseDocumentsArgs(const std::vector<std::string>& args, std::string& error) {
    DocumentsArgs out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        const std::optional<std::string> inlineValue = takeInlineValue(option);
        if (option == "--help" || option == "-h") {
            out.help = true;
            continue;
        }
        // The action is accepted as the first argument alone; a second `list` further on falls
        // through to the unknown-option error.
        if (i == 0 && (option == "list" || option == "refresh")) {
            out.action = option;
            continue;
        }
        // `--json=x` does not match here and ends as an unknown option, since --json takes no
        // value.
        if (option == "--json" && !inlineValue && out.action == "list") {
            out.json = true;
            continue;
        }
        const bool refresh = out.action == "refresh";
        // Each option with a value maps to the field it fills; null means the option is unknown
        // for this action. The login and password options exist for refresh, so `list --login X`
        // is refused.
        std::string* target = option == "--producer"                   ? &out.producer
                              : refresh && option == "--login"         ? &out.login
                              : refresh && option == "--password-file" ? &out.password.file
                              : refresh && option == "--password-env"  ? &out.password.envName
                                                                       : nullptr;
        if (!target) {
            // A first word without a dash was meant as a command, so `documents show` is reported
            // as an unknown command and `documents --foo` as an unknown option.
            error = out.action.empty() && i == 0 && option.rfind("-", 0) != 0
                        ? "Nieznane polecenie: documents " + option
                        : "Nieznana opcja: " + option;
            return std::nullopt;
        }
        if (inlineValue) {
            *target = *inlineValue;
        } else if (i + 1 < args.size()) {
            *target = args[++i];
        } else {
            error = "Brak wartości opcji " + option;
            return std::nullopt;
        }
    }
    // Help comes before the checks below, so `documents --help` works without an action. An
    // unknown option on the same line is still an error, because the loop has already returned.
    if (out.help) return out;
    if (out.action.empty()) {
        error = "Brak polecenia: list albo refresh";
        return std::nullopt;
    }
    // A login without its producer could not be matched to the documents it is for.
    if (!out.login.empty() && out.producer.empty()) {
        error = "Opcja --login wymaga opcji --producer";
        return std::nullopt;
    }
    // Password options without --login are refused, since the producer list would supply the
    // password and they would be ignored unnoticed.
    if (out.login.empty() && (!out.password.file.empty() || !out.password.envName.empty())) {
        error = "Opcje --password-file i --password-env wymagają opcji --login";
        return std::nullopt;
    }
    return out;
}

// This text is written by hand: an option added to parseDocumentsArgs must be added here too.
std::string documentsUsage() {
    return "Użycie: KV_DSB documents list [--producer NUMER] [--json]\n"
           "       KV_DSB documents refresh [--producer NUMER] [--login LOGIN\n"
           "                                [--password-file PLIK | --password-env ZMIENNA]]\n\n"
           "Dokumenty zmiany kierunku użytkowania zachowane w archiwum.\n\n"
           "  list                   wypisuje dokumenty (najnowsze pierwsze)\n"
           "  refresh                pyta IRZplus o statusy dokumentów, które nie są ostateczne,\n"
           "                         i rozstrzyga wyniki nieznane\n"
           "  --producer NUMER       tylko dokumenty tego producenta\n"
           "  --json                 lista jako JSON\n"
           "  --login LOGIN          login producenta z --producer; bez tej opcji login i hasło\n"
           "                         pochodzą z listy kontrahentów\n"
           "  --password-file PLIK   hasło z pierwszego wiersza pliku\n"
           "  --password-env ZMIENNA hasło ze zmiennej środowiska\n"
           "Z --login bez tych dwóch opcji hasło pochodzi z KV_DSB_PASSWORD albo jest pytane bez echa.\n";
}

int documentsCommand(const std::vector<std::string>& arguments) {
    std::string error;
    const auto args = parseDocumentsArgs(arguments, error);
    if (!args) return wrongArguments(error);
    if (args->help) {
        std::fputs(documentsUsage().c_str(), stdout);
        return ExitOk;
    }
    // Help and wrong arguments have already returned, so neither depends on the data folder.
    GetPaths(CurrentExecutablePath());
    RequireDataFolder();
    ConsoleView view;
    try {
        // The view is declared outside the try block, so it outlives the archive that was opened
        // with it and can still show the exception's message.
        const std::unique_ptr<archive::Archive> archive = openArchive(view);
        if (!archive) return ExitEndedEarly;
        return args->action == "list" ? listDocuments(*archive, *args)
                                      : refreshDocuments(*archive, *args, view);
    } catch (const std::exception& e) {
        view.message(ErrorTitle, e.what(), MessageIcon::Error);
        return ExitEndedEarly;
    }
}

}  // namespace kv::cli
