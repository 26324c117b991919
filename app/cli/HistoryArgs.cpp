/*
 * Parses the arguments after "history" into an action, its download numbers and its options, or
 * into one error message. The first word picks a row of Subcommands, which fixes how many numbers
 * are needed; the loop then sorts the rest into numbers and options and refuses an option the
 * chosen action does not have. What depends on the whole line, such as too few numbers or an
 * unconfirmed delete, is checked after the loop. The export options of `show` come from
 * postDownloadActions(), the table the download command uses.
 */
#include "app/cli/HistoryArgs.h"

#include <charconv>

#include "app/cli/CliOptions.h"
#include "app/cli/PostDownloadActions.h"

namespace kv::cli {
namespace {

// One row per action. A new action needs a row here, its options in the `known` test of
// parseHistoryArgs and its lines in historyUsage.
struct Subcommand {
    const char* name;
    HistoryAction action;
    std::size_t ids;  // how many download numbers it takes
};

const Subcommand Subcommands[] = {
    {"list", HistoryAction::List, 0},
    {"show", HistoryAction::Show, 1},
    {"compare", HistoryAction::Compare, 2},
    {"delete", HistoryAction::Delete, 1},
};

// The outputs of `download` that show makes of a kept download. Its --json is a switch of its own:
// the result goes to standard output.
const PostDownloadAction* findShowAction(const std::string& option) {
    // Leaving out the JSON action keeps --json from asking for a file name under `show`. The
    // returned pointer goes into the table, which must outlive the parsing.
    for (const auto& action : postDownloadActions())
        if (action.option == option && action.kind != runs::OutputKind::Json) return &action;
    return nullptr;
}

bool isHelp(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

}  // namespace

std::optional<archive::KeptId> parseKeptId(const std::string& text) {
    archive::KeptId id = 0;
    const char* end = text.data() + text.size();
    // The first character must be a digit, because from_chars accepts a leading minus for signed
    // types. This also refuses the empty text, before text[0] is looked at.
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    const auto [last, ec] = std::from_chars(text.data(), end, id);
    // Refuses a number too large for the type (ec is set), trailing characters ("12x" stops at the
    // x, so last != end) and zero. Leading zeros are accepted: "007" gives 7.
    if (ec != std::errc() || last != end || id <= 0) return std::nullopt;
    return id;
}

// The action is read from the first argument alone, so `history --json list` is an unknown
// command. Numbers and options after it may be mixed, as in `show --json 5`.
std::optional<HistoryArgs> parseHistoryArgs(const std::vector<std::string>& args, std::string& error) {
    HistoryArgs out;
    if (args.empty()) {
        error = "Brak polecenia: list, show, compare lub delete";
        return std::nullopt;
    }
    if (isHelp(args[0])) {
        out.help = true;
        return out;
    }
    const Subcommand* sub = nullptr;
    for (const auto& candidate : Subcommands)
        if (args[0] == candidate.name) sub = &candidate;
    if (sub == nullptr) {
        error = "Nieznane polecenie history: " + args[0] + " (list, show, compare lub delete)";
        return std::nullopt;
    }
    out.action = sub->action;
    const std::string command = std::string("history ") + sub->name;

    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string option = args[i];
        if (isHelp(option)) {
            out.help = true;
            continue;
        }
        // Anything without a leading dash is taken as a download number, unless an option has
        // already used it as its value.
        if (option.rfind("-", 0) != 0) {
            const auto id = parseKeptId(option);
            if (!id) {
                // The wording depends on whether a number was still expected: `show abc` reports a
                // bad number, while `show 5 abc` and `list abc` report an extra argument.
                error = out.ids.size() < sub->ids ? "Niepoprawny numer pobrania: \"" + option + "\""
                                                  : "Zbędny argument: " + option;
                return std::nullopt;
            }
            // A valid number beyond the count is refused too, so `delete 3 4` deletes nothing
            // instead of just the first.
            if (out.ids.size() == sub->ids) {
                error = "Zbędny argument: " + option;
                return std::nullopt;
            }
            out.ids.push_back(*id);
            continue;
        }
        const std::optional<std::string> inlineValue = takeInlineValue(option);
        const PostDownloadAction* action =
            out.action == HistoryAction::Show ? findShowAction(option) : nullptr;
        // Ties each option to the actions that have it. `delete` has none but --yes, and help was
        // handled earlier.
        const bool known = (option == "--producer" && out.action == HistoryAction::List) ||
                           (option == "--json" && out.action != HistoryAction::Delete) ||
                           (option == "--yes" && out.action == HistoryAction::Delete) ||
                           (option == "--xls" && out.action == HistoryAction::Compare) ||
                           (option == "--herd" && out.action == HistoryAction::Show) || action != nullptr;
        if (!known) {
            error = "Nieznana opcja polecenia " + command + ": " + args[i];
            return std::nullopt;
        }
        // --xls is left out because its value is optional; its own branch below looks for the
        // file.
        const bool takesValue =
            option == "--producer" || option == "--herd" || (action != nullptr && !action->valueName.empty());
        std::string value;
        if (takesValue) {
            const auto given = optionValue(args, i, inlineValue, option, error);
            if (!given) return std::nullopt;
            value = *given;
            // An empty --producer or --herd is an error here, so it cannot pass for an option that
            // was not given.
            if (value.empty()) {
                error = "Pusta wartość opcji " + option;
                return std::nullopt;
            }
        } else if (inlineValue && option != "--xls") {
            error = "Opcja " + option + " nie przyjmuje wartości";
            return std::nullopt;
        }

        if (option == "--producer") {
            out.producer = value;
        } else if (option == "--herd") {
            out.herd = value;
        } else if (option == "--json") {
            out.json = true;
        } else if (option == "--yes") {
            out.yes = true;
        } else if (option == "--xls") {
            // The file is optional: the next argument is it unless it is an option.
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size() && args[i + 1].rfind("-", 0) != 0) {
                value = args[++i];
            }
            // Without a file name the empty text is stored, and the usage text gives the default
            // name for that case.
            out.xls = value;
        } else {
            // Just the actions found by findShowAction are left at this point, since the `known`
            // test refused everything else.
            out.actions.emplace_back(option, value);
        }
    }
    // Help skips the checks below, so `history delete --help` needs neither a number nor --yes.
    if (out.help) return out;
    // Too many numbers were refused in the loop, so after this test the count is exact. Of the
    // actions, compare alone takes two, which picks the message.
    if (out.ids.size() < sub->ids) {
        error = sub->ids == 2 ? "Polecenie history compare potrzebuje dwóch numerów pobrań"
                              : "Brak numeru pobrania";
        return std::nullopt;
    }
    // Checked last, so a missing number is reported before the missing confirmation.
    if (out.action == HistoryAction::Delete && !out.yes) {
        error = "Usunięcia pobrania z archiwum nie można cofnąć: potwierdź je opcją --yes";
        return std::nullopt;
    }
    return out;
}

std::string historyUsage() {
    std::string text =
        "Użycie: KV_DSB history list [--producer NUMER] [--json]\n"
        "       KV_DSB history show ID [--json] [--herd ALL|000|KOD]\n"
        "                          ";
    // Uses the same filter as findShowAction, so the text lists just the exports `show` accepts;
    // --json is written out above without a file name.
    for (const auto& action : postDownloadActions())
        if (action.kind != runs::OutputKind::Json)
            text += " [" + action.option + (action.valueName.empty() ? "" : " " + action.valueName) + "]";
    text +=
        "\n"
        "       KV_DSB history compare ID1 ID2 [--xls [PLIK]] [--json]\n"
        "       KV_DSB history delete ID --yes\n"
        "\n"
        "Pobrania zapisane w archiwum (Archiwum.sqlite w folderze danych programu), bez łączenia z IRZplus.\n"
        "  list     pobrania od najnowszego: ID, czas pobrania, producent, daty, stada, zwierzęta;\n"
        "           --producer tylko danego producenta\n"
        "  show     jedno pobranie: producent, daty, stada, zwierzęta i liczebności grup; --json wypisuje\n"
        "           wynik pobierania taki, jak zapisał go download --json; eksporty i wydruki jak w "
        "download\n"
        "  compare  dwa pobrania jednego producenta, wcześniejsze z późniejszym (w dowolnej kolejności):\n"
        "           zwierzęta przybyłe, ubyłe, ze zmienioną grupą lub kierunkiem i liczebności grup;\n"
        "           --xls zapisuje skoroszyt porównania\n"
        "           (bez PLIKU: \"Porównanie-<producent> <data1> <data2>.XLS\" w bieżącym folderze)\n"
        "  delete   usuwa pobranie z archiwum; bez --yes nic nie usuwa\n"
        "--json wypisuje wynik jako JSON na standardowe wyjście; ścieżki zapisanych plików idą wtedy na\n"
        "standardowe wyjście błędów.\n";
    return text;
}

}  // namespace kv::cli
