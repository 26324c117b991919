#include "app/cli/DownloadArgs.h"

#include "app/cli/CliOptions.h"
#include "dialogs/core/KntrhCli.h"
#include "app/cli/PostDownloadActions.h"

namespace kv::cli {
namespace {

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

const PostDownloadAction* findAction(const std::string& option) {
    for (const auto& action : postDownloadActions())
        if (action.option == option) return &action;
    return nullptr;
}

}  // namespace

std::optional<DownloadArgs> parseDownloadArgs(const std::vector<std::string>& args, std::string& error) {
    DownloadArgs out;
    bool haveLogin = false, haveProducer = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        const std::optional<std::string> inlineValue = cli::takeInlineValue(option);
        const auto* action = findAction(option);
        const bool takesValue = option == "--login" || option == "--producer" ||
                                option == "--password-file" || option == "--password-env" ||
                                option == "--state-date" || option == "--welfare-date" ||
                                option == "--name" || option == "--herd" || option == "--from-list" ||
                                (action != nullptr && !action->valueName.empty());
        std::string value;
        if (takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                error = "Brak wartości opcji " + option;
                return std::nullopt;
            }
        } else if (inlineValue) {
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
            out.suckler = true;
        } else if (option == "--fattening") {
            out.fattening = true;
        } else if (option == "--dairy") {
            out.dairy = true;
        } else if (option == "--name") {
            out.name = value;
        } else if (option == "--herd") {
            out.herd = value;
        } else if (option == "--from-list") {
            out.fromList = parseKntrhId(value);
            if (!out.fromList) {
                error = "Niepoprawny numer ID w --from-list: \"" + value + "\"";
                return std::nullopt;
            }
        } else if (option == "--help" || option == "-h") {
            out.help = true;
        } else if (option == "--password") {
            error =
                "Hasło nie jest przyjmowane w wierszu poleceń: użyj --password-file, --password-env "
                "lub zmiennej KV_DSB_PASSWORD";
            return std::nullopt;
        } else if (action != nullptr) {
            out.actions.emplace_back(option, value);
        } else {
            error = "Nieznana opcja: " + args[i];
            return std::nullopt;
        }
    }
    if (out.help) return out;
    if (!out.password.file.empty() && !out.password.envName.empty()) {
        error = "Opcje --password-file i --password-env wykluczają się";
        return std::nullopt;
    }
    if (out.fromList) {
        // The entry brings login, password and producer number; nothing may contradict it.
        if (haveLogin || haveProducer || !out.password.file.empty() || !out.password.envName.empty()) {
            error = "Opcja --from-list wyklucza --login, --producer, --password-file i --password-env";
            return std::nullopt;
        }
        return out;
    }
    if (!haveLogin || !haveProducer) {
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
        "          [--suckler] [--fattening] [--dairy] [--name TEKST] [--herd ALL|000|KOD]";
    for (const auto& action : postDownloadActions())
        text += " [" + action.option + (action.valueName.empty() ? "" : " " + action.valueName) + "]";
    text +=
        "\n\nHasło: z pliku, ze zmiennej środowiska, ze zmiennej KV_DSB_PASSWORD, w przeciwnym razie\n"
        "program pyta o nie bez wyświetlania. --from-list ID bierze login, hasło i numer producenta\n"
        "z lokalnej listy kontrahentów (KV_DSB producers). --herd wybiera zakres eksportów i wydruków:\n"
        "ALL (ogółem wraz ze stadami, domyślnie), 000 (ogółem) lub kod stada.\n";
    for (const auto& action : postDownloadActions())
        text += "  " + action.option + (action.valueName.empty() ? "" : " " + action.valueName) + "  " +
                action.help + "\n";
    return text;
}

}  // namespace kv::cli
