/*
 * Runs the change of usage direction from the command line, from the raw arguments to the exit
 * status. The arguments are parsed first, then the animals file is read, and only then is the
 * password obtained and a session opened for the run. The run leaves its results in the session's
 * table, from which the summary and the accepted document numbers are printed. Questions, errors
 * and the summary go to standard error, which leaves standard output to the document lines and the
 * help. The parsing and reading steps report failure as nullopt with the reason in `error`.
 */
#include "app/cli/UsageChangeCli.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "app/cli/CliOptions.h"
#include "app/cli/ConsoleView.h"
#include "app/cli/DownloadCommand.h"
#include "app/cli/TerminalText.h"
#include "app/download/LoginSettings.h"
#include "app/runs/ChangeDirectionRun.h"
#include "app/runs/RunView.h"
#include "app/session/HerdSession.h"
#include "framework/core/AppPaths.h"
#include "framework/core/InputFile.h"
#include "framework/core/Utf8.h"
#include "framework/core/Utf8Path.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv::cli {
namespace {

const char* const ErrorTitle = "Błąd...";
// Counted in characters by utf8Length, not in bytes.
constexpr std::size_t MaxAnimalNumber = 20;

// Strips spaces and tabs only, so a carriage return has to be removed before. Text of blanks alone
// gives an empty string, which the callers test for.
std::string trim(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    const auto end = s.find_last_not_of(" \t");
    return s.substr(begin, end - begin + 1);
}

// Prints the reason followed by the whole usage text and hands back the exit status, so the
// command can return the call directly. It also serves an animals file that was refused and a
// password that could not be read.
int wrongArguments(const std::string& error) {
    std::fprintf(stderr, "%s: %s\n\n%s", ErrorTitle, error.c_str(), changeDirectionUsage().c_str());
    return ExitWrongArgs;
}

}  // namespace

// All or nothing: the first bad line ends the reading with its number in `error`, so a file with
// one mistake never yields a partial list.
std::optional<std::vector<AnimalLine>> readAnimalsFile(const std::string& path, std::string& error) {
    std::istringstream in;
    try {
        // The whole file is taken into memory under the size limit for animals files, and the
        // lines are then split from that copy.
        in.str(readInputFile(pathFromUtf8(path), inputLimit::AnimalsFile));
    } catch (const InputFileError& e) {
        // Only a missing file gets a message of its own here; for other reasons the exception's
        // text is passed on.
        error = e.reason() == InputFileError::Reason::Missing
                    ? "Nie można odczytać pliku ze zwierzętami: " + path
                    : std::string(e.what());
        return std::nullopt;
    }
    std::vector<AnimalLine> out;
    std::set<std::string> seen;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank lines are skipped, so the number in a message matches the line an
        // editor shows.
        ++number;
        // The byte-order mark is no blank to trim, so left in place it would become part of the
        // first herd code.
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        // getline cuts at LF only. The CR of a CR LF file would otherwise stay at the end of the
        // animal number, and a blank line would not count as blank.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (trim(line).empty()) continue;
        const auto semicolon = line.find(';');
        AnimalLine animal;
        // Exactly one semicolon is accepted. "001; PL005012345678" gives "001" and
        // "PL005012345678", while "001;PL1;x" leaves both fields empty and is refused by the next
        // check.
        if (semicolon != std::string::npos && line.find(';', semicolon + 1) == std::string::npos) {
            animal.stado = trim(line.substr(0, semicolon));
            animal.numer = trim(line.substr(semicolon + 1));
        }
        if (animal.stado.empty() || animal.numer.empty()) {
            error = "Niepoprawny wiersz " + std::to_string(number) + " pliku " + path +
                    " (oczekiwano \"kod stada;numer zwierzęcia\"): " + line;
            return std::nullopt;
        }
        // The result table holds 20 characters of a number: a longer one would be cut.
        if (utf8Length(animal.numer) > MaxAnimalNumber) {
            error = "Niepoprawny wiersz " + std::to_string(number) + " pliku " + path +
                    ": numer zwierzęcia dłuższy niż " + std::to_string(MaxAnimalNumber) +
                    " znaków: " + animal.numer;
            return std::nullopt;
        }
        // Duplicates are recognised by the animal number alone: when a number comes again under
        // another herd code, the first line wins. The set keeps its own copy of the number, so the
        // line can be moved into the result.
        if (seen.insert(animal.numer).second) out.push_back(std::move(animal));
    }
    if (in.bad()) {
        error = "Nie można odczytać pliku ze zwierzętami: " + path;
        return std::nullopt;
    }
    // Reached by an empty file and by one that has only blank lines.
    if (out.empty()) {
        error = "Plik " + path + " nie zawiera żadnego zwierzęcia";
        return std::nullopt;
    }
    return out;
}

// Goes through the arguments once, filling the fields, and checks the required options only at the
// end, so the options may come in any order. A value option given twice keeps its last value.
std::optional<ChangeDirectionArgs> parseChangeDirectionArgs(const std::vector<std::string>& args,
                                                            std::string& error) {
    ChangeDirectionArgs out;
    bool haveLogin = false, haveProducer = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        const std::optional<std::string> inlineValue = takeInlineValue(option);
        // The loop goes on after the help option, so an unknown option behind it is still an
        // error.
        if (option == "--help" || option == "-h") {
            out.help = true;
            continue;
        }
        // A switch written with an inline value does not match here, finds no target below and is
        // refused as an unknown option. The same holds for --resend.
        if (option == "--yes" && !inlineValue) {
            out.yes = true;
            continue;
        }
        if (option == "--resend" && !inlineValue) {
            out.resend = true;
            continue;
        }
        // Maps the name of a value option to the field it fills, so a new one needs its line here;
        // null marks an unknown option.
        std::string* target = option == "--login"           ? &out.login
                              : option == "--producer"      ? &out.producer
                              : option == "--direction"     ? &out.direction
                              : option == "--animals"       ? &out.animals
                              : option == "--pdf"           ? &out.pdf
                              : option == "--json"          ? &out.json
                              : option == "--password-file" ? &out.password.file
                              : option == "--password-env"  ? &out.password.envName
                                                            : nullptr;
        if (!target) {
            error = "Nieznana opcja: " + option;
            return std::nullopt;
        }
        const auto given = optionValue(args, i, inlineValue, option, error);
        if (!given) return std::nullopt;
        *target = *given;
        if (option == "--login") haveLogin = true;
        if (option == "--producer") haveProducer = true;
    }
    // Help needs no other option, so this return has to stand before the checks for required ones.
    if (out.help) return out;
    // Asks whether the option was given, not whether its value is empty; for the producer both are
    // asked.
    if (!haveLogin) {
        error = "Brak opcji --login";
        return std::nullopt;
    }
    if (!haveProducer || out.producer.empty()) {
        error = "Brak opcji --producer";
        return std::nullopt;
    }
    if (out.direction.empty()) {
        error = "Brak opcji --direction";
        return std::nullopt;
    }
    // Checked here so that a wrong code is refused before the animals file is read or a password
    // is asked for.
    if (!usage::isKierunekCode(out.direction)) {
        error = "Nieznany kierunek użytkowania: " + out.direction + " (OP, MI, MIOP, ML lub MLOP)";
        return std::nullopt;
    }
    if (out.animals.empty()) {
        error = "Brak opcji --animals";
        return std::nullopt;
    }
    return out;
}

std::string changeDirectionUsage() {
    std::ostringstream s;
    s << "Użycie: KV_DSB change-direction --login LOGIN --producer NUMER --direction KIERUNEK\n"
         "                                --animals PLIK [--pdf PLIK] [--json PLIK] [--resend]\n"
         "                                [--yes] [--password-file PLIK | --password-env ZMIENNA]\n\n"
         "Zgłasza do IRZplus zmianę kierunku użytkowania zwierząt z pliku, sprawdza status\n"
         "dokumentów i zapisuje potwierdzenie.\n\n"
         "  --direction KIERUNEK   ";
    bool first = true;
    // The codes come from the same module that checks them, with a comma before each one but the
    // first.
    for (const auto& k : usage::kierunki()) {
        s << (first ? "" : ", ") << k.code << " (" << k.caption << ")";
        first = false;
    }
    s << "\n"
         "  --animals PLIK         wiersze \"kod stada;numer zwierzęcia\", np. \"001;PL005012345678\"\n"
         "  --pdf PLIK             potwierdzenie \"Zgłoszenie zmieny TUKU\" jako PDF\n"
         "  --json PLIK            tabela wyników (mdTUKU) i komunikaty jako JSON\n"
         "  --resend               wyślij ponownie zwierzęta, dla których wysłano już takie\n"
         "                         zgłoszenie (przyjęte albo o nieznanym wyniku); bez tej\n"
         "                         opcji są pomijane\n"
         "  --yes                  potwierdza wysłanie zgłoszeń bez pytania (bez tej opcji\n"
         "                         program pyta w terminalu, a bez terminala nic nie wysyła)\n"
         "  --password-file PLIK   hasło z pierwszego wiersza pliku\n"
         "  --password-env ZMIENNA hasło ze zmiennej środowiska\n"
         "Bez tych dwóch opcji hasło pochodzi z KV_DSB_PASSWORD albo jest pytane bez echa.\n";
    return s.str();
}

// The order of steps matters: everything that can be refused locally is checked before the
// password is read, and the password is there before the session is created.
int changeDirectionCommand(const std::vector<std::string>& arguments) {
    std::string error;
    const auto args = parseChangeDirectionArgs(arguments, error);
    if (!args) return wrongArguments(error);
    if (args->help) {
        std::fputs(changeDirectionUsage().c_str(), stdout);
        return ExitOk;
    }
    const auto animals = readAnimalsFile(args->animals, error);
    // readAnimalsFile has dropped repeated numbers by now, so the list holds each animal number
    // once.
    if (!animals) return wrongArguments(error);
    // Official documents go out only when somebody said so: --yes, or an answer on the terminal.
    if (!args->yes && !isTerminal(stdin)) {
        std::fprintf(stderr,
                     "%s: Nic nie wysłano: bez terminala wysłanie zgłoszeń trzeba potwierdzić opcją --yes\n",
                     ErrorTitle);
        return ExitWrongArgs;
    }
    const auto password = readPassword(args->password, error);
    if (!password) return wrongArguments(error);

    // Placed after the argument checks, so the help and a refused command line do not depend on
    // the data folder.
    GetPaths(CurrentExecutablePath());
    RequireDataFolder();

    ConsoleView view;
    // Answers the confirmation questions put to the view. The question is printed even with --yes,
    // followed by the answer given, so the output shows what was confirmed.
    view.setConfirmAnswerer([yes = args->yes](const std::string& title, const std::string& text) {
        std::fprintf(stderr, "%s: %s ", title.c_str(), text.c_str());
        if (yes) {
            std::fprintf(stderr, "Tak (--yes)\n");
            return true;
        }
        std::fprintf(stderr, "[t/N] ");
        std::fflush(stderr);
        std::string answer;
        // End of input counts as no, as does an answer other than the five listed, an empty line
        // included.
        if (!std::getline(std::cin, answer)) return false;
        return answer == "t" || answer == "T" || answer == "tak" || answer == "Tak" || answer == "TAK";
    });
    int status = ExitOk;
    try {
        runs::RecordingView recorded(view, view.messages());  // outlives the session bound to it
        session::HerdSession session;
        // Retry notices go straight to `view`, not through the recording one. `view` is declared
        // outside the try block and so outlives the session that holds this callback.
        session.registry().setRetryNotice([&view](const std::string& text) { view.status(text); });
        runs::ChangeDirectionRequest request;
        request.animals = *animals;
        request.fields = {args->login, *password, args->producer};
        request.testAccount = download::readTestAccount();
        request.direction = args->direction;
        request.resend = args->resend;
        request.pdf = args->pdf;
        request.json = args->json;
        const runs::ChangeDirectionResult result = runs::changeDirection(session, request, recorded);
        // A busy run ends here, before the result table is read, so neither a summary nor document
        // lines are printed.
        if (result.busy) return ExitWrongArgs;
        // Only the status is set, without returning: documents may have been accepted even so, and
        // their numbers still have to be printed below.
        if (result.endedEarly || result.jsonFailed) status = ExitEndedEarly;
        // A reference into the session, so all reading of the results has to stay inside this
        // block.
        const usage::UsageChange& change = session.usage();

        for (int r = 0; r < change.mdTUKU().recordCount(); ++r) {
            const core::MemTable& t = change.mdTUKU();
            if (core::MemTable::toText(t.cell(r, t.requireField(usage::tuku::WYNIK))) ==
                usage::wynik::BezZmian)
                std::fprintf(
                    stderr, "%s\n",
                    core::MemTable::toText(t.cell(r, t.requireField(usage::tuku::Komunikat))).c_str());
        }
        std::vector<std::string> numbers;
        for (const auto& animal : *animals) numbers.push_back(animal.numer);
        const usage::UsageSummary summary =
            usage::summarize(change.mdTUKU(), numbers, change.leftOutAnimals());
        // The status is only ever raised from ExitOk, so a good summary does not hide a failed
        // JSON file or an early end noted above.
        if (!summary.allDone()) status = ExitEndedEarly;
        if (summary.leftOut > 0)
            std::fprintf(stderr,
                         "Zwierzęta z przyjętym lub niepewnym zgłoszeniem nie zostały wysłane ponownie "
                         "(opcja --resend wysyła je ponownie)\n");
        std::fprintf(stderr, "%s\n", summary.text().c_str());
        // The numbers of the accepted documents, "animal;document" a line, for whoever runs this.
        const core::MemTable& t = change.mdTUKU();
        for (int r = 0; r < t.recordCount(); ++r) {
            // Looks a column up by name and gives its text for the current row; it captures `r` by
            // reference and is therefore made anew in each pass.
            auto cell = [&](std::string_view field) {
                return core::MemTable::toText(t.cell(r, t.requireField(field)));
            };
            // Both conditions are needed, so no line has an empty second half. An accepted animal
            // PL005012345678 with document 123 prints "PL005012345678;123".
            if (cell(usage::tuku::WYNIK) == usage::wynik::Przyjety &&
                !cell(usage::tuku::NumerDokumentu).empty())
                std::fprintf(stdout, "%s;%s\n", cell(usage::tuku::NumerIdentyfikacyjny).c_str(),
                             cell(usage::tuku::NumerDokumentu).c_str());
        }
        std::fflush(stdout);
    } catch (const std::exception& e) {
        // The session and the recording view are already destroyed at this point, so the message
        // goes through `view`.
        view.message(ErrorTitle, e.what(), MessageIcon::Error);
        return ExitEndedEarly;
    }
    return status;
}

}  // namespace kv::cli
