/*
 * Turns kept downloads and their comparisons into console text or JSON, without reading the
 * archive or printing anything itself. Small helpers settle how a missing date or count looks,
 * null in JSON and "-" in text, and the public functions build on them. Text tables are made by
 * padding each cell to a width, fixed or measured over the rows, so a header and its rows must use
 * the same widths. The JSON side builds on keptSummaryJson, which the list and the comparison
 * reuse. ordered_json keeps keys in the order they are written here.
 */
#include "app/cli/HistoryFormat.h"

#include <algorithm>
#include <sstream>

#include "framework/core/Utf8.h"

namespace kv::cli {
namespace {

using nlohmann::ordered_json;

// A date the formatter gives no text for becomes null, so a reader need not tell an empty string
// from a date.
ordered_json dateJson(TDateTime date, bool withTime) {
    const std::string text = withTime ? formatDateTime(date) : formatDate(date);
    if (text.empty()) return nullptr;
    return text;
}

// A missing count is null and a counted zero stays 0; the two must not be merged.
ordered_json countJson(const std::optional<int>& count) {
    if (!count) return nullptr;
    return *count;
}

// The text twin of dateJson: "-" keeps the column visibly filled where the date is missing.
std::string dateText(TDateTime date, bool withTime = false) {
    const std::string text = withTime ? formatDateTime(date) : formatDate(date);
    return text.empty() ? "-" : text;
}

std::string countText(const std::optional<int>& count) {
    return count ? std::to_string(*count) : "-";
}

// Columns of UTF-8 text line up by characters, not bytes.
std::string padded(const std::string& text, std::size_t width) {
    // Text is never cut. "ID" at width 8 gets six spaces; text that already fills the width gets
    // one space, so it stays parted from the next column but pushes the rest of its line to the
    // right.
    const std::size_t length = utf8Length(text);
    return length >= width ? text + " " : text + std::string(width - length, ' ');
}

// Sets numbers and their headers flush right. "Ilość" at width 7 gets two spaces, as it has five
// characters; counted in its seven UTF-8 bytes it would get none. Text as wide as the column comes
// back as it is, without a parting space.
std::string paddedLeft(const std::string& text, std::size_t width) {
    const std::size_t length = utf8Length(text);
    return length >= width ? text : std::string(width - length, ' ') + text;
}

// As wide as the widest text of the column, and two more to part it from the next.
template <typename Row, typename Text>
std::size_t columnWidth(const std::vector<Row>& rows, const std::string& header, Text text) {
    // Starting from the header makes the width right for an empty table and for cells shorter than
    // their title. With header "GT" and a longest cell of five characters the result is 7, so
    // padded() leaves at least two spaces after every cell measured here.
    std::size_t width = utf8Length(header);
    for (const auto& row : rows) width = std::max(width, utf8Length(text(row)));
    return width + 2;
}

// The order is fixed by the tests below, and with nothing ticked the result is an empty array, not
// null.
ordered_json practicesJson(const core::PracticeSwitches& switches) {
    ordered_json out = ordered_json::array();
    if (switches.dobrKrow) out.push_back("dairy");
    if (switches.dobrOpasow) out.push_back("fattening");
    if (switches.dobrKrowMamek) out.push_back("suckler");
    return out;
}

std::string practicesText(const core::PracticeSwitches& switches) {
    std::string out;
    // The separator goes in front of a name when something is already there, so none is left at
    // the end. The std::string around the name is needed, because two plain C strings cannot be
    // joined with +. The first and third switch together give "krów mlecznych, krów mamek".
    auto add = [&out](const char* name) { out += (out.empty() ? "" : ", ") + std::string(name); };
    if (switches.dobrKrow) add("krów mlecznych");
    if (switches.dobrOpasow) add("opasów");
    if (switches.dobrKrowMamek) add("krów mamek");
    return out.empty() ? "żadne" : out;
}

// One shape for animals that came, left or changed, so a script can read them all with the same
// code.
ordered_json animalJson(const archive::ComparedAnimal& animal) {
    return ordered_json{{"NumerIdentyfikacyjny", animal.numer},
                        {"STADO", animal.stado},
                        {"GdzieRozpatrzono", animal.grupa},
                        {"Rozpatrzono", animal.grupaOpis},
                        {"TypUzytkowy", animal.typ},
                        {"KierunekUzytkowania", animal.kierunek}};
}

std::string animalText(const archive::ComparedAnimal& animal) {
    return animal.numer + "  stado " + animal.stado + "  grupa " + animal.grupa + "  " + animal.typ + "/" +
           animal.kierunek;
}

// Gives for instance "12 (2024-05-01 08:30:00, stan na 2024-04-30)", with "-" in place of a
// missing date.
std::string downloadText(const archive::KeptSummary& summary) {
    return std::to_string(summary.id) + " (" + dateText(summary.downloadedAt, true) + ", stan na " +
           dateText(summary.stateDate) + ")";
}

}  // namespace

ordered_json keptSummaryJson(const archive::KeptSummary& summary) {
    // All group rows go in, also the blank separator rows that keptRunText leaves out, so the
    // array can be longer than the printed table.
    ordered_json groups = ordered_json::array();
    for (const auto& g : summary.groups)
        groups.push_back(ordered_json{{"ID", g.id},
                                      {"GT", g.gt},
                                      {"ZakresWieku", g.zakres},
                                      {"Ilosc", countJson(g.ilosc)},
                                      {"IloscPom", countJson(g.iloscPom)}});
    return ordered_json{{"id", summary.id},
                        {"producer", summary.producer},
                        {"name", summary.name},
                        {"stateDate", dateJson(summary.stateDate, false)},
                        {"welfareDate", dateJson(summary.welfareDate, false)},
                        {"downloadedAt", dateJson(summary.downloadedAt, true)},
                        {"practices", practicesJson(summary.switches)},
                        {"herds", summary.herds},
                        {"animals", summary.animals},
                        {"groups", std::move(groups)}};
}

// Keeps the order of the list it is given and does not sort; an empty list gives an empty array.
ordered_json keptListJson(const std::vector<archive::KeptSummary>& list) {
    ordered_json out = ordered_json::array();
    for (const auto& summary : list) out.push_back(keptSummaryJson(summary));
    return out;
}

std::string keptListText(const std::vector<archive::KeptSummary>& list) {
    // The widths follow the longest usual text plus two: 19 characters of date and time make 21,
    // and 10 of a date make 12. They are repeated in the row code below and must be changed in
    // both places. The name comes last and unpadded, because its length has no bound.
    std::string out = padded("ID", 8) + padded("Pobrano", 21) + padded("Producent", 14) +
                      padded("Stan na", 12) + padded("Dobrostan", 12) + paddedLeft("Stada", 6) +
                      paddedLeft("Zwierzęta", 11) + "  Nazwa\n";
    for (const auto& s : list)
        out += padded(std::to_string(s.id), 8) + padded(dateText(s.downloadedAt, true), 21) +
               padded(s.producer, 14) + padded(dateText(s.stateDate), 12) +
               padded(dateText(s.welfareDate), 12) + paddedLeft(std::to_string(s.herds), 6) +
               paddedLeft(std::to_string(s.animals), 11) + "  " + s.name + "\n";
    return out;
}

std::string keptRunText(const archive::KeptRun& run) {
    const archive::KeptSummary& s = run.summary;
    std::ostringstream out;
    // The error log and the messages appear here as counts alone. An empty name is left out
    // together with its space, so the line does not end in a blank.
    out << "Pobranie " << s.id << " z archiwum\n"
        << "Producent: " << s.producer << (s.name.empty() ? "" : " " + s.name) << "\n"
        << "Stan danych na dzień: " << dateText(s.stateDate) << "\n"
        << "Data dobrostanu: " << dateText(s.welfareDate) << "\n"
        << "Pobrano: " << dateText(s.downloadedAt, true) << "\n"
        << "Praktyki: " << practicesText(s.switches) << "\n"
        << "Stada: " << s.herds << "\n"
        << "Zwierzęta: " << s.animals << "\n"
        << "Dziennik błędów: " << run.errorLog.size() << ", komunikaty: " << run.messages.size() << "\n";
    // Without groups the table is dropped together with its heading.
    if (!s.groups.empty()) {
        const auto gtWidth = columnWidth(s.groups, "GT", [](const auto& g) { return g.gt; });
        const auto zakresWidth =
            columnWidth(s.groups, "Zakres wieku", [](const auto& g) { return g.zakres; });
        out << "Grupy:\n"
            << padded("  ID", 7) << padded("GT", gtWidth) << padded("Zakres wieku", zakresWidth)
            << paddedLeft("Ilość", 7) << paddedLeft("Pom.", 7) << "\n";
        for (const auto& g : s.groups) {
            // The table's blank separator rows.
            if (g.gt.empty() && g.zakres.empty() && !g.ilosc && !g.iloscPom) continue;
            // The two leading spaces belong to the cell: an id of up to four digits fits the width
            // of 7 with a space to spare, and a fifth digit shifts that row by one.
            out << padded("  " + std::to_string(g.id), 7) << padded(g.gt, gtWidth)
                << padded(g.zakres, zakresWidth) << paddedLeft(countText(g.ilosc), 7)
                << paddedLeft(countText(g.iloscPom), 7) << "\n";
        }
    }
    return out.str();
}

ordered_json comparisonJson(const archive::KeptSummary& first, const archive::KeptSummary& second,
                            const archive::Comparison& comparison) {
    // Works on its own copy of the summary's JSON. The groups are taken out because the comparison
    // has its own list below, with both counts side by side.
    auto summaryOnly = [](const archive::KeptSummary& s) {
        ordered_json out = keptSummaryJson(s);
        out.erase("groups");
        return out;
    };
    ordered_json came = ordered_json::array(), left = ordered_json::array(), changed = ordered_json::array(),
                 groups = ordered_json::array();
    for (const auto& a : comparison.came) came.push_back(animalJson(a));
    for (const auto& a : comparison.left) left.push_back(animalJson(a));
    for (const auto& c : comparison.changed)
        changed.push_back(ordered_json{{"before", animalJson(c.before)},
                                       {"after", animalJson(c.after)},
                                       {"groupChanged", c.groupChanged()},
                                       {"usageChanged", c.usageChanged()}});
    // Groups whose count did not change are written too, so a script gets the list as the
    // comparison holds it.
    for (const auto& g : comparison.groups)
        groups.push_back(ordered_json{{"ID", g.id},
                                      {"GT", g.gt},
                                      {"ZakresWieku", g.zakres},
                                      {"before", countJson(g.before)},
                                      {"after", countJson(g.after)},
                                      {"difference", g.difference()}});
    return ordered_json{{"first", summaryOnly(first)}, {"second", summaryOnly(second)},
                        {"same", comparison.same()},   {"came", std::move(came)},
                        {"left", std::move(left)},     {"changed", std::move(changed)},
                        {"groups", std::move(groups)}};
}

std::string comparisonText(const archive::KeptSummary& first, const archive::KeptSummary& second,
                           const archive::Comparison& comparison) {
    std::ostringstream out;
    // Producer and name are taken from the later download. The caller has checked that both have
    // the same producer, but the kept names may differ. `first` must be the earlier one, as the
    // labels below say so.
    out << "Porównanie pobrań producenta " << second.producer
        << (second.name.empty() ? "" : " " + second.name) << "\n"
        << "Wcześniejsze: " << downloadText(first) << "\n"
        << "Późniejsze: " << downloadText(second) << "\n";
    // With no differences the read-out ends here, without three zero counts and a table of equal
    // numbers.
    if (comparison.same()) {
        out << "Bez zmian\n";
        return out.str();
    }
    out << "Przybyłe: " << comparison.came.size() << "\n";
    for (const auto& a : comparison.came) out << "  " << animalText(a) << "\n";
    out << "Ubyłe: " << comparison.left.size() << "\n";
    for (const auto& a : comparison.left) out << "  " << animalText(a) << "\n";
    out << "Zmiany: " << comparison.changed.size() << "\n";
    for (const auto& c : comparison.changed) {
        // Both parts can stand on one line when the group and the usage changed together; an
        // animal that just moved group shows no usage. The number is read from `after`, which
        // describes the same animal as `before`.
        out << "  " << c.after.numer;
        if (c.groupChanged()) out << "  grupa " << c.before.grupa << " → " << c.after.grupa;
        if (c.usageChanged())
            out << "  " << c.before.typ << "/" << c.before.kierunek << " → " << c.after.typ << "/"
                << c.after.kierunek;
        out << "\n";
    }
    // The widths are measured on the comparison's own groups, not on those of either summary,
    // since these are the rows printed.
    const auto gtWidth = columnWidth(comparison.groups, "GT", [](const auto& g) { return g.gt; });
    const auto zakresWidth =
        columnWidth(comparison.groups, "Zakres wieku", [](const auto& g) { return g.zakres; });
    out << "Grupy:\n"
        << padded("  ID", 7) << padded("GT", gtWidth) << padded("Zakres wieku", zakresWidth)
        << paddedLeft("Przed", 7) << paddedLeft("Po", 7) << paddedLeft("Różnica", 9) << "\n";
    for (const auto& g : comparison.groups) {
        // to_string writes the minus itself, so just a rise needs its sign added: 3 becomes "+3",
        // -2 stays "-2" and 0 stays "0".
        const int difference = g.difference();
        out << padded("  " + std::to_string(g.id), 7) << padded(g.gt, gtWidth)
            << padded(g.zakres, zakresWidth) << paddedLeft(countText(g.before), 7)
            << paddedLeft(countText(g.after), 7)
            << paddedLeft((difference > 0 ? "+" : "") + std::to_string(difference), 9) << "\n";
    }
    return out.str();
}

}  // namespace kv::cli
