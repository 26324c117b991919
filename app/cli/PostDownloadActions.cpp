#include "app/cli/PostDownloadActions.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "app/cli/DownloadArgs.h"
#include "app/download/HerdDownload.h"
#include "app/download/ResultJson.h"
#include "framework/core/AtomicFile.h"
#include "framework/core/Errors.h"
#include "framework/core/UserInterface.h"
#include "framework/core/Utf8Path.h"
#include "outputs/report/ReportCommands.h"
#include "outputs/report/ReportDataModule.h"
#include "outputs/report/TemplateInstall.h"
#include "outputs/xls/Exports.h"

namespace kv::cli {
namespace {

bool writeJson(const PostDownloadContext& context, const std::string& file) {
    // Written as it is made: a large download never has the whole document in memory.
    auto produce = [&context](std::ostream& out) {
        download::writeResultJson(context.tables, context.download, context.messages,
                                  [&out](std::string_view piece) {
                                      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                                  });
    };
    if (file == StandardOutput) {
        std::fflush(stdout);
        produce(std::cout);
        std::cout.flush();
        if (!std::cout) {
            context.ui.message("Błąd...", "Nie można zapisać wyniku na standardowe wyjście",
                               MessageIcon::Error);
            return false;
        }
        return true;
    }
    // A full disk or a killed run leaves the previous result whole, never half a document.
    // What is no regular file (a pipe, /dev/stdout) cannot be replaced and is written to.
    std::error_code ec;
    const auto type = std::filesystem::status(pathFromUtf8(file), ec).type();
    const bool replace =
        ec || type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular;
    try {
        if (replace) {
            writeFileAtomically(pathFromUtf8(file), produce);
        } else {
            std::ofstream out(pathFromUtf8(file), std::ios::binary);
            produce(out);
            out.close();
            if (!out) throw IoError("Nie można zapisać pliku: " + file, file);
        }
    } catch (const IoError&) {
        context.ui.message("Błąd...", "Nie można zapisać pliku: " + file, MessageIcon::Error);
        return false;
    }
    return true;
}

// The messages of the exports reach the console; nobody is there to answer "Czy otworzyć
// stworzony plik?", so it is answered No without being shown.
class NoQuestions final : public UserInterface {
  public:
    explicit NoQuestions(UserInterface& out) : m_out(out) {}
    void message(const std::string& title, const std::string& text, MessageIcon icon) override {
        m_out.message(title, text, icon);
    }
    bool question(const std::string&, const std::string&) override { return false; }

  private:
    UserInterface& m_out;
};

ExportOptions exportOptions(const PostDownloadContext& context) {
    ExportOptions options;
    options.producer = context.tables.downloadedProducer();
    options.welfareDate = context.download.welfareDate();
    options.maksima = context.download.maksima();
    return options;
}

// Each written file's path goes to standard output, one per line; to standard error when the
// JSON result goes to standard output, which then carries nothing else.
bool written(const PostDownloadContext& context, const std::optional<std::string>& path) {
    if (!path) return false;
    std::FILE* out = jsonToStandardOutput(context.args) ? stderr : stdout;
    std::fprintf(out, "%s\n", path->c_str());
    std::fflush(out);
    return true;
}

bool exportAnimals(const PostDownloadContext& context, const std::string&) {
    NoQuestions ui(context.ui);
    return written(context,
                   exportAnimalWorkbook(context.tables, context.args.herd, exportOptions(context), ui));
}

bool exportGroups(const PostDownloadContext& context, const std::string&) {
    NoQuestions ui(context.ui);
    return written(context,
                   exportGroupWorkbook(context.tables, context.args.herd, exportOptions(context), ui));
}

bool exportCsv(const PostDownloadContext& context, const std::string&) {
    // Without a grid the whole total table is taken, in its order.
    NoQuestions ui(context.ui);
    const std::string path =
        exportFilteredCsv(context.tables, allRecordRows(context.tables.mdRZ(0)), exportOptions(context), ui);
    return written(context, path.empty() ? std::nullopt : std::optional<std::string>(path));
}

// The bundled templates, where the installation has none of its own yet.
void installMissingTemplates() {
    report::installTemplates();
}

bool printAnimals(const PostDownloadContext& context, const std::string& file) {
    installMissingTemplates();
    if (report::printAnimalsPdf(report::dmupfwDataBase_FR3(), context.tables, context.args.herd, file,
                                context.ui) == 0)
        return false;
    return written(context, file);
}

bool printGroups(const PostDownloadContext& context, const std::string& file) {
    installMissingTemplates();
    if (report::printGroupsPdf(report::dmupfwDataBase_FR3(), context.tables, context.args.herd, file,
                               context.ui, context.download.maksima()) == 0)
        return false;
    return written(context, file);
}

}  // namespace

bool jsonToStandardOutput(const DownloadArgs& args) {
    for (const auto& [option, value] : args.actions)
        if (option == "--json" && value == StandardOutput) return true;
    return false;
}

const std::vector<PostDownloadAction>& postDownloadActions() {
    static const std::vector<PostDownloadAction> actions{
        {"--json", "PLIK",
         "zapisuje wynik pobierania (tabele, dziennik błędów, komunikaty) jako JSON; - to standardowe "
         "wyjście",
         writeJson},
        {"--export-animals", "", "eksport rozczytanych zwierząt do XLS (zakres: --herd)", exportAnimals},
        {"--export-groups", "", "eksport grup technologicznych do XLS (zakres: --herd)", exportGroups},
        {"--export-csv", "", "eksport rozczytanych zwierząt ogółem do CSV", exportCsv},
        {"--print-animals", "PLIK.pdf", "wydruk rozczytanych zwierząt do PDF (zakres: --herd)", printAnimals},
        {"--print-groups", "PLIK.pdf", "wydruk grup technologicznych do PDF (zakres: --herd)", printGroups},
    };
    return actions;
}

}  // namespace kv::cli
