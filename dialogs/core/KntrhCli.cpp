#include "dialogs/core/KntrhCli.h"

#include <charconv>

#include "dialogs/core/KntrhList.h"
#include "framework/core/UserInterface.h"
#include "framework/core/Utf8Path.h"

namespace kv::dialogs {

int printProducers(const KntrhList& list, std::ostream& out, UserInterface& ui,
                   const KntrhTextFilter& shown) {
    // An empty filter tests as false, and the text then passes unchanged.
    auto field = [&shown](const std::string& text) { return shown ? shown(text) : text; };
    out << "ID\tNazwa\tLogin\tNr producenta\n";
    for (const KntrhRecord& r : list.ReadData(ui))
        out << r.ID << '\t' << field(r.NAZWA) << '\t' << field(r.LOGIN) << '\t' << field(r.PRODUCENT) << '\n';
    return 0;
}

std::optional<KntrhCredentials> kntrhCredentials(const KntrhList& list, std::int32_t id, UserInterface& ui) {
    KntrhList::Contents contents = list.read();
    if (contents.damaged)
        ui.message("Błąd", "Uszkodzony plik listy kontrahentów: " + utf8FromPath(list.datPath()),
                   MessageIcon::Error);
    // The first match in file order wins, and only that record's password is unscrambled.
    for (const KntrhRecord& r : contents.records) {
        if (r.ID != id) continue;
        const KntrhDane d = list.dane(r);
        return KntrhCredentials{d.LOGIN, d.HASLO, d.PRODUCENT, d.NAZWA, d.maksima};
    }
    return std::nullopt;
}

std::string kntrhNotFoundText(std::int32_t id) {
    return "Brak kontrahenta o ID " + std::to_string(id) + " na liście kontrahentów";
}

std::optional<std::int32_t> parseKntrhId(std::string_view text) {
    std::int32_t id = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // "12a" stops before the end, "2147483648" overflows, and "-3" parses but is not positive; all
    // three give nullopt.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || id <= 0) return std::nullopt;
    return id;
}

}  // namespace kv::dialogs
