/*
 * Turns the words after "download" into a DownloadArgs, or into one error message for the user.
 * parseDownloadArgs goes through the arguments once, checking each value as it comes, and then
 * checks the combinations for the three ways to name producers: login and producer number, one
 * entry of the producer list, or a batch over the list. The options for exports and prints are not
 * written here: they come from postDownloadActions(), which feeds both the parser and the usage
 * text. Nothing is read from disk or asked of the user at this stage, so password sources are
 * recorded and not opened.
 */
#include "app/cli/DownloadArgs.h"

#include <algorithm>

#include "app/cli/CliOptions.h"
#include "app/cli/PostDownloadActions.h"
#include "dialogs/core/KntrhCli.h"

namespace kv::cli {
namespace {

// Sets `out` on success alone. The length test refuses "2024-5-1" (8 characters) as well as
// "2024-05-01 10:00" (16) before the text is parsed.
bool takeDate(const std::string& option, const std::string& text, TDateTime& out, std::string& error) {
    // Only a plain calendar day; a time of day would shift the age reckoning.
    auto date = text.size() == 10 ? parseIsoDate(text) : std::nullopt;
    if (!date) {
        error = "Niepoprawna data w " + option + ": \"" + text + "\" (oczekiwano RRRR-MM-DD)";
        return false;
    }
    out = *date;
    return true;
}

// Returns a pointer into the table of postDownloadActions(), or null when the option is not an
// action, so that table has to outlive the parsing.
const PostDownloadAction* findAction(const std::string& option) {
    for (const auto& action : postDownloadActions())
        if (action.option == option) return &action;
    return nullptr;
}

// "1,4,7": positive IDs separated by commas, each at most once.
bool parseIdList(const std::string& text, std::vector<std::int32_t>& ids) {
    // For "1,4" the first comma is at 1, so the piece is "1" and start becomes 2; no further comma
    // is found, the piece is "4" and the list is complete. After a trailing comma one more, empty,
    // piece is still tried.
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const auto id = dialogs::parseKntrhId(std::string_view(text).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start));
        // IDs are appended to what `ids` already holds, so a repeated --ids adds to the list and a
        // duplicate across the two is refused as well. On failure the IDs read so far stay in
        // `ids`; the caller drops the whole result.
        if (!id || std::find(ids.begin(), ids.end(), *id) != ids.end()) return false;
        ids.push_back(*id);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// The batch takes each producer's login, password, number and name from the list and writes
// each one's result into the folder itself.
bool checkBatchArgs(const DownloadArgs& out, bool haveLogin, bool haveProducer, std::string& error) {
    // Reached when --ids or --out was given alone: without the batch they would have no effect.
    if (!out.allFromList) {
        error = "Opcje --ids i --out działają tylko z --all-from-list";
        return false;
    }
    // Dates, practice switches, --herd and the export actions are not in this list, because they
    // can apply to every producer of the batch alike.
    if (haveLogin || haveProducer || out.fromList || !out.password.file.empty() ||
        !out.password.envName.empty() || !out.name.empty()) {
        error =
            "Opcja --all-from-list wyklucza --login, --producer, --password-file, --password-env, "
            "--from-list i --name";
        return false;
    }
    // --json is an action like the others, so it is found among the collected actions and not in a
    // field of its own.
    for (const auto& [option, value] : out.actions)
        if (option == "--json") {
            error =
                "Z --all-from-list wynik każdego producenta trafia do folderu --out; opcja --json "
                "nie jest potrzebna";
            return false;
        }
    if (out.outFolder.empty()) {
        error = "Brak opcji --out";
        return false;
    }
    return true;
}

}  // namespace

std::optional<DownloadArgs> parseDownloadArgs(const std::vector<std::string>& args, std::string& error) {
    DownloadArgs out;
    // These remember that the option was given, which the strings cannot tell when the value is
    // empty.
    bool haveLogin = false, haveProducer = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        const std::optional<std::string> inlineValue = cli::takeInlineValue(option);
        const auto* action = findAction(option);
        // Whether a value belongs to the option is settled before the option is handled, so the
        // branches below can use `value` directly. An action takes one when its table entry names
        // it.
        const bool takesValue =
            option == "--login" || option == "--producer" || option == "--password-file" ||
            option == "--password-env" || option == "--state-date" || option == "--welfare-date" ||
            option == "--name" || option == "--herd" || option == "--from-list" || option == "--ids" ||
            option == "--out" || (action != nullptr && !action->valueName.empty());
        std::string value;
        if (takesValue) {
            const auto given = optionValue(args, i, inlineValue, option, error);
            if (!given) return std::nullopt;
            value = *given;
        } else if (inlineValue) {
            // This also catches unknown options written with a value, before they reach the
            // unknown-option message below.
            error = "Opcja " + option + " nie przyjmuje wartości";
            return std::nullopt;
        }

        if (option == "--login") {
            out.login = value;
            haveLogin = true;
        } else if (option == "--producer") {
            out.producer = value;
            haveProducer = true;
        } else if (option == "--password-file") {
            out.password.file = value;
        } else if (option == "--password-env") {
            out.password.envName = value;
        } else if (option == "--state-date") {
            if (!takeDate(option, value, out.stateDate, error)) return std::nullopt;
        } else if (option == "--welfare-date") {
            if (!takeDate(option, value, out.welfareDate, error)) return std::nullopt;
        } else if (option == "--suckler") {
            out.switches.dobrKrowMamek = true;
        } else if (option == "--fattening") {
            out.switches.dobrOpasow = true;
        } else if (option == "--dairy") {
            out.switches.dobrKrow = true;
        } else if (option == "--name") {
            out.name = value;
        } else if (option == "--herd") {
            out.herd = value;
        } else if (option == "--from-list") {
            // The parsed number goes straight into the optional, where empty means either "not
            // given" or "not a valid ID"; the check that follows turns the second case into an
            // error.
            out.fromList = dialogs::parseKntrhId(value);
            if (!out.fromList) {
                error = "Niepoprawny numer ID w --from-list: \"" + value + "\"";
                return std::nullopt;
            }
        } else if (option == "--all-from-list") {
            out.allFromList = true;
        } else if (option == "--ids") {
            if (!parseIdList(value, out.ids)) {
                error = "Niepoprawna lista ID w --ids: \"" + value + "\" (oczekiwano np. 1,4,7)";
                return std::nullopt;
            }
        } else if (option == "--out") {
            out.outFolder = value;
        } else if (option == "--help" || option == "-h") {
            // Parsing goes on after --help, so a wrong argument later on the line is still
            // reported.
            out.help = true;
        } else if (option == "--password") {
            // Has its own branch so that the user is told the accepted ways. Parsing stops here,
            // before the word after --password is read, so that word does not appear in the
            // message.
            error =
                "Hasło nie jest przyjmowane w wierszu poleceń: użyj --password-file, --password-env "
                "lub zmiennej KV_DSB_PASSWORD";
            return std::nullopt;
        } else if (action != nullptr) {
            // Order and repeats are kept as typed. The value is empty for an action that takes
            // none.
            out.actions.emplace_back(option, value);
        } else {
            error = "Nieznana opcja: " + args[i];
            return std::nullopt;
        }
    }
    // Help skips the checks below, so it needs no login, producer or batch folder.
    if (out.help) return out;
    if (!out.password.file.empty() && !out.password.envName.empty()) {
        error = "Opcje --password-file i --password-env wykluczają się";
        return std::nullopt;
    }
    // Any one of the three options leads here, so that --ids or --out without --all-from-list is
    // refused by checkBatchArgs instead of being ignored.
    if (out.allFromList || !out.ids.empty() || !out.outFolder.empty()) {
        if (!checkBatchArgs(out, haveLogin, haveProducer, error)) return std::nullopt;
        return out;
    }
    // --name is allowed here, unlike in the batch: it concerns a single producer and can replace
    // the name in the entry.
    if (out.fromList) {
        // The entry brings login, password and producer number; nothing may contradict it.
        if (haveLogin || haveProducer || !out.password.file.empty() || !out.password.envName.empty()) {
            error = "Opcja --from-list wyklucza --login, --producer, --password-file i --password-env";
            return std::nullopt;
        }
        return out;
    }
    if (!haveLogin || !haveProducer) {
        // When both are missing, --login is the one reported.
        error = haveLogin ? "Brak opcji --producer" : "Brak opcji --login";
        return std::nullopt;
    }
    return out;
}

std::string downloadUsage() {
    std::string text =
        "Użycie: KV_DSB download (--login LOGIN --producer NUMER\n"
        "          [--password-file PLIK | --password-env ZMIENNA] | --from-list ID)\n"
        "          [--state-date RRRR-MM-DD] [--welfare-date RRRR-MM-DD]\n"
        "          [--suckler] [--fattening] [--dairy] [--name TEKST] [--herd ALL|000|KOD]\n"
        "       KV_DSB download --all-from-list [--ids 1,4,7] --out FOLDER [daty, przełączniki, eksporty]";
    // The actions are added from the same table the parser searches, so a new entry there shows up
    // in this synopsis and in the descriptions below without a change here.
    for (const auto& action : postDownloadActions())
        text += " [" + action.option + (action.valueName.empty() ? "" : " " + action.valueName) + "]";
    text +=
        "\n\nHasło: z pliku, ze zmiennej środowiska, ze zmiennej KV_DSB_PASSWORD, w przeciwnym razie\n"
        "program pyta o nie bez wyświetlania. --from-list ID bierze login, hasło i numer producenta\n"
        "z lokalnej listy kontrahentów (KV_DSB producers). --herd wybiera zakres eksportów i wydruków:\n"
        "ALL (ogółem wraz ze stadami, domyślnie), 000 (ogółem) lub kod stada.\n"
        "--all-from-list pobiera po kolei każdego kontrahenta z listy (lub tych z --ids) z jego loginem\n"
        "i hasłem; do FOLDERU trafia wynik każdego (\"ID-numer.json\", eksporty i wydruki z przedrostkiem\n"
        "ID) i zestawienie \"Zestawienie-<data dobrostanu>.XLS\". Ctrl-C kończy po bieżącym kontrahencie.\n";
    for (const auto& action : postDownloadActions())
        text += "  " + action.option + (action.valueName.empty() ? "" : " " + action.valueName) + "  " +
                action.help + "\n";
    return text;
}

}  // namespace kv::cli
