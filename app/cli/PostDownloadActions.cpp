#include "PostDownloadActions.h"

#include <fstream>

#include "HerdDownload.h"
#include "ResultJson.h"
#include "UserInterface.h"

namespace kv::cli {
namespace {

bool writeJson(const PostDownloadContext& context, const std::string& file) {
    const auto document = download::resultJson(context.tables, context.download, context.messages);
    const std::string text =
        document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        context.ui.message("Błąd...", "Nie można zapisać pliku: " + file, MessageIcon::Error);
        return false;
    }
    return true;
}

}  // namespace

const std::vector<PostDownloadAction>& postDownloadActions() {
    static const std::vector<PostDownloadAction> actions{
        {"--json", "PLIK", "zapisuje wynik pobierania (tabele, dziennik błędów, komunikaty) jako JSON",
         writeJson},
    };
    return actions;
}

}  // namespace kv::cli
