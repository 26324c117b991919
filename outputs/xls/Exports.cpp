/*
 * Writes the result tables out as XLS workbooks or as a CSV file and tells the user about the
 * outcome. Each export refuses to run while the total table is empty, builds its content in memory
 * and saves last. The animal and group workbooks share herdWorkbook, which picks the sheets for
 * the chosen herd and is handed the table lookup and the sheet writer. Slot 0 of the result tables
 * is the total, the slots from 1 on are the herds. The workbook exports turn a KvError raised
 * while filling or saving into a message, whereas the CSV export lets it through to the caller.
 */
#include "outputs/xls/Exports.h"

#include <filesystem>
#include <unordered_map>

#include "framework/core/AppPaths.h"
#include "framework/core/AtomicFile.h"
#include "framework/core/Codepage.h"
#include "framework/core/Errors.h"
#include "framework/core/IniFile.h"
#include "framework/core/Utf8.h"
#include "framework/core/Utf8Path.h"
#include "outputs/xls/XlsWorkbook.h"

namespace kv::xls {

namespace {

constexpr const char* kTitleInfo = "Informacja";
constexpr const char* kTitleQuestion = "Pytanie";
constexpr const char* kTitleError = "Błąd...";
constexpr const char* kTotalSheet = "Ogółem";

// A folder name ends with a separator; the platform's one is added unless it has either kind.
std::string withSeparator(std::string folder) {
    // An empty folder stays empty, because a lone separator would mean the root.
    if (!folder.empty() && folder.back() != '/' && folder.back() != platform::kSeparator)
        folder += platform::kSeparator;
    return folder;
}

std::string folderOr(const std::string& wanted, const std::string& fallback) {
    return withSeparator(wanted.empty() ? fallback : wanted);
}

std::string workbookFolder(const ExportOptions& o) {
    // The prefix follows the separator directly and so begins the file name.
    return folderOr(o.folder, Path_EXPORT) + o.filePrefix;
}

std::string welfareText(const ExportOptions& o) {
    return formatDate(o.welfareDate);
}

std::string stamp(const ExportOptions& o) {
    // An unset time means the current moment; a set one gives a predictable file name.
    return exportTimeStamp(isNoDate(o.now) ? Now() : o.now);
}

// Reads one stored value the way a sheet column wants it.
class Row {
  public:
    // Holds a reference, so a Row must not outlive its table. The field name is looked up anew at
    // each access, unlike in writeAnimalSheet, which resolves its fields once before the loop.
    Row(const core::MemTable& t, int row) : m_t(t), m_row(row) {}
    core::FieldValue operator[](std::string_view field) const {
        return m_t.cell(m_row, m_t.requireField(field));
    }

  private:
    const core::MemTable& m_t;
    int m_row;
};

void putText(XlsSheet& s, int row, int col, const core::FieldValue& v) {
    s.setText(row, col, core::MemTable::toText(v));
}

// The kind of cell follows from what the value holds. An int goes in as a number, and so does a
// date, through setNumber and not setDate; text that is not empty stays text. Whatever is left,
// such as an empty text or a bool, gives a blank cell.
void putNumber(XlsSheet& s, int row, int col, const core::FieldValue& v) {
    if (const int* i = std::get_if<int>(&v))
        s.setNumber(row, col, *i);
    else if (const TDateTime* d = std::get_if<TDateTime>(&v))
        s.setNumber(row, col, *d);
    else if (const std::string* t = std::get_if<std::string>(&v); t && !t->empty())
        s.setText(row, col, *t);
    else
        s.setBlank(row, col);
}

void putBool(XlsSheet& s, int row, int col, const core::FieldValue& v) {
    if (const bool* b = std::get_if<bool>(&v))
        s.setBool(row, col, *b);
    else
        s.setBlank(row, col);
}

// A value that is no date gives a blank cell, not its text, so the column holds nothing but dates.
void putDate(XlsSheet& s, int row, int col, const core::FieldValue& v) {
    if (const TDateTime* d = std::get_if<TDateTime>(&v))
        s.setDate(row, col, *d);
    else
        s.setBlank(row, col);
}

// Anything but an int counts as 0, so a missing value does not upset the footer sums.
int intOf(const core::FieldValue& v) {
    const int* i = std::get_if<int>(&v);
    return i ? *i : 0;
}

void requireRows(const XlsSheet& sheet, size_t dataRows) {
    // Header and footer take two of the sheet's rows.
    if (dataRows + 2 > static_cast<size_t>(XlsSheet::kMaxRows))
        throw KvError("arkusz \"" + sheet.name() + "\" miałby " + std::to_string(dataRows + 2) +
                      " wierszy, a arkusz XLS mieści najwyżej " + std::to_string(XlsSheet::kMaxRows));
}

void writeHeader(XlsSheet& s, std::initializer_list<const char*> names) {
    int col = 0;
    for (const char* n : names) s.setText(0, col++, n);
}

// Writes record rec to sheet row out and adds its CzyMatka value to the caller's running sum,
// which ends up in the footer. The column order here has to match the headings in
// exportFilteredWorkbook. The birth date becomes a date cell, while writeAnimalSheet writes it as
// text.
void filteredRow(XlsSheet& s, int out, const core::MemTable& t, int rec, int& sum) {
    const Row r(t, rec);
    putBool(s, out, 0, r[core::fld::ZAZNACZONE]);
    putText(s, out, 1, r[core::fld::STADO]);
    putText(s, out, 2, r[core::fld::NumerIdentyfikacyjny]);
    putDate(s, out, 3, r[core::fld::DataUrodzenia]);
    putNumber(s, out, 4, r[core::fld::Wiek]);
    putText(s, out, 5, r[core::fld::TypUzytkowy]);
    putText(s, out, 6, r[core::fld::KierunekUzytkowania]);
    putText(s, out, 7, r[core::fld::Rozpatrzono]);
    putText(s, out, 8, r[core::fld::GdzieRozpatrzono]);
    putNumber(s, out, 9, r[core::fld::CzyMatka]);
    putText(s, out, 10, r[core::fld::Plec]);
    sum += intOf(r[core::fld::CzyMatka]);
}

// Saves, tells the user where the file went and offers to open it; a failure is a message.
std::optional<std::string> saveAndNotify(XlsWorkbook& wb, const std::string& path, const ExportOptions& o,
                                         UserInterface& ui) {
    // Only KvError becomes a message; other exceptions pass through to the caller.
    try {
        wb.save(pathFromUtf8(path));
    } catch (const KvError& e) {
        ui.message(kTitleError, std::string("Nie zapisano pliku: ") + e.what(), MessageIcon::Error);
        return std::nullopt;
    }
    ui.message(kTitleInfo, "Zapisano do: " + path, MessageIcon::Information);
    // The answer decides about opening alone. The path is returned either way, because the file is
    // already saved.
    if (ui.question(kTitleQuestion, "Czy otworzyć stworzony plik?") && o.openFile) o.openFile(path);
    return path;
}

bool knownHerd(const core::ResultTables& t, std::string_view choice) {
    if (choice == HerdChoiceAll || choice == HerdChoiceTotal) return true;
    // An empty choice has to be refused before the loop, since a cleared slot has an empty code as
    // well and would match it.
    if (choice.empty()) return false;
    for (int n = 1; n <= t.slotsInUse(); ++n)
        if (t.slot(n).kod == choice) return true;
    return false;
}

// tableOf gives the table for a slot number and fill writes one table into one sheet; the animal
// and group exports differ in these two and in the path. The result is the path once the file is
// saved, or nullopt when there is no data, the herd is unknown, or filling or saving fails with a
// KvError.
template <typename TableOf, typename Fill>
std::optional<std::string> herdWorkbook(const core::ResultTables& t, std::string_view choice,
                                        const std::string& path, const ExportOptions& o, UserInterface& ui,
                                        TableOf tableOf, Fill fill) {
    if (nothingToExport(t, ui)) return std::nullopt;
    if (!knownHerd(t, choice)) {
        ui.message(kTitleError, "Brak stada o kodzie: " + std::string(choice), MessageIcon::Error);
        return std::nullopt;
    }
    XlsWorkbook wb;
    // Filling throws KvError when a table has too many rows for a sheet. It is caught before the
    // save, so no file has been started by then.
    try {
        const bool all = choice == HerdChoiceAll;
        // The total sheet comes first and the herds follow in slot order. A single herd code gives
        // no total sheet, and the choice of the total gives no herd sheets.
        if (all || choice == HerdChoiceTotal) fill(wb.addSheet(kTotalSheet), tableOf(0));
        for (int n = 1; n <= t.slotsInUse(); ++n) {
            const core::TStadaRec& slot = t.slot(n);
            // A slot emptied by clearing has no code and so nothing to name a sheet with.
            if (slot.kod.empty()) continue;
            if (all || slot.kod == choice) fill(wb.addSheet(slot.kod), tableOf(n));
        }
    } catch (const KvError& e) {
        ui.message(kTitleError, std::string("Nie zapisano pliku: ") + e.what(), MessageIcon::Error);
        return std::nullopt;
    }
    return saveAndNotify(wb, path, o, ui);
}

// A CSV value: quoted, an embedded quote doubled so that the value cannot end early.
void csvValue(std::string& line, std::string_view text) {
    // The text a"b becomes "a""b"; with the separator included. Each line thus ends in a
    // semicolon, just as the heading line does.
    line += '"';
    for (char c : text) {
        if (c == '"') line += '"';
        line += c;
    }
    line += "\";";
}

}  // namespace

bool nothingToExport(const core::ResultTables& tables, UserInterface& ui) {
    // The total alone decides, also when a single herd or the group workbook is asked for.
    if (tables.mdRZ(0).recordCount() > 0) return false;
    ui.message(kTitleInfo, "Brak danych do eksportu", MessageIcon::Information);
    return true;
}

std::string exportFileProducer(std::string_view typed) {
    static const std::u16string polish = u"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ";
    std::string out;
    // UTF-16 makes each Polish letter a single unit that can be looked up; in UTF-8 it would be
    // two bytes. Spaces, punctuation and path separators are dropped, so "A-1/ż" becomes "A1ż",
    // and a text without letters or digits gives an empty string.
    const std::u16string u = utf8ToUtf16(typed);
    for (char16_t c : u) {
        const bool ascii = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (ascii || polish.find(c) != std::u16string::npos) appendUtf8(out, c);
    }
    return out;
}

std::string exportTimeStamp(TDateTime moment) {
    std::string s = formatDateTime(moment);
    // Windows does not allow a colon in a file name, so 12:30 becomes 12_30.
    for (char& c : s)
        if (c == ':') c = '_';
    return s;
}

std::vector<int> allRecordRows(const core::MemTable& table) {
    // Gives 0 to recordCount() - 1 in table order, which is the row list for an export that leaves
    // no record out. An empty table gives an empty list.
    std::vector<int> rows(static_cast<size_t>(table.recordCount()));
    for (int i = 0; i < table.recordCount(); ++i) rows[static_cast<size_t>(i)] = i;
    return rows;
}

std::string csvExportFolder() {
    // An empty value would put the file into whatever folder the program was started in.
    const IniFile ini(ProgramIni());
    return folderOr(ini.readString("PATHS", "CSV"), Path_EXPORT);
}

// Record rec goes to sheet row rec + 1, below the headings, and the footer comes straight after
// the last record. Three records fill rows 1 to 3 with the footer in row 4, five rows in all,
// which is the + 2 that requireRows adds.
void writeAnimalSheet(XlsSheet& s, const core::MemTable& t) {
    requireRows(s, static_cast<size_t>(t.recordCount()));
    writeHeader(s, {"NumerIdentyfikacyjny", "DataUrodzenia", "Wiek", "TypUzytkowy", "KierunekUzytkowania",
                    "Rozpatrzono", "GdzieRozpatrzono", "CzyMatka", "Płeć"});
    // The fields are resolved once here, as looking them up by name for each cell would repeat the
    // same search for every animal. The order of the putText and putNumber calls below, not this
    // one, sets the columns and must match the headings.
    const int fNumer = t.requireField(core::fld::NumerIdentyfikacyjny),
              fUr = t.requireField(core::fld::DataUrodzenia), fWiek = t.requireField(core::fld::Wiek),
              fTyp = t.requireField(core::fld::TypUzytkowy),
              fKier = t.requireField(core::fld::KierunekUzytkowania),
              fRozp = t.requireField(core::fld::Rozpatrzono),
              fGdzie = t.requireField(core::fld::GdzieRozpatrzono),
              fMatka = t.requireField(core::fld::CzyMatka), fPlec = t.requireField(core::fld::Plec);
    int count = 0, sum = 0;
    for (int rec = 0; rec < t.recordCount(); ++rec) {
        const int out = rec + 1;
        putText(s, out, 0, t.cell(rec, fNumer));
        // The birth date goes as the text the grid shows.
        putText(s, out, 1, t.cell(rec, fUr));
        putNumber(s, out, 2, t.cell(rec, fWiek));
        putText(s, out, 3, t.cell(rec, fTyp));
        putText(s, out, 4, t.cell(rec, fKier));
        putText(s, out, 5, t.cell(rec, fRozp));
        putText(s, out, 6, t.cell(rec, fGdzie));
        putNumber(s, out, 7, t.cell(rec, fMatka));
        putText(s, out, 8, t.cell(rec, fPlec));
        ++count;
        sum += intOf(t.cell(rec, fMatka));
    }
    // The count stands beside its label, while the sum goes into column 7, under the CzyMatka
    // values it adds up.
    const int footer = count + 1;
    s.setText(footer, 0, "Ilość:");
    s.setNumber(footer, 1, count);
    s.setNumber(footer, 7, sum);
}

// The first four columns are always written. The fifth exists only when maxima are known, and even
// then just the limited groups have a value in it.
void writeGroupSheet(XlsSheet& s, const core::MemTable& t, const core::KntrhMaksima& maksima) {
    requireRows(s, static_cast<size_t>(t.recordCount()));
    writeHeader(s, {"Grupa technologiczna", "ZakresWieku", "Ilosc", "Inf. dod."});
    // Rows are written in order, so each limited row's maximum is looked up as it comes.
    std::unordered_map<int, int> declared;
    // With unknown maxima the map stays empty, so the fifth column gets neither heading nor
    // values. Its keys are record numbers of the table, not sheet rows, which is why the loop
    // below searches with rec and not with out.
    if (core::maximaKnown(maksima)) {
        s.setText(0, 4, "Zadekl.");
        for (const auto& check : core::compareWithMaxima(t, maksima))
            declared.emplace(check.row, check.maximum);
    }
    const int fGT = t.requireField(core::fld::GT), fZakres = t.requireField(core::fld::ZakresWieku),
              fIlosc = t.requireField(core::fld::Ilosc), fPom = t.requireField(core::fld::IloscPom);
    int count = 0, sum = 0;
    for (int rec = 0; rec < t.recordCount(); ++rec) {
        const int out = rec + 1;
        putText(s, out, 0, t.cell(rec, fGT));
        putText(s, out, 1, t.cell(rec, fZakres));
        putNumber(s, out, 2, t.cell(rec, fIlosc));
        putNumber(s, out, 3, t.cell(rec, fPom));
        if (const auto it = declared.find(rec); it != declared.end()) s.setNumber(out, 4, it->second);
        ++count;
        // Only Ilosc goes into the sum; the IloscPom count beside it is shown but not added.
        sum += intOf(t.cell(rec, fIlosc));
    }
    const int footer = count + 1;
    s.setText(footer, 1, "Suma:");
    s.setNumber(footer, 2, sum);
}

std::optional<std::string> exportAnimalWorkbook(const core::ResultTables& tables, std::string_view herdChoice,
                                                const ExportOptions& o, UserInterface& ui) {
    // The stamp at the end gives exports made at different times names of their own.
    const std::string path = workbookFolder(o) + "Zwierzęta-" + exportFileProducer(o.producer) + " " +
                             welfareText(o) + " " + stamp(o) + ".XLS";
    return herdWorkbook(
        tables, herdChoice, path, o, ui, [&](int slot) -> const core::MemTable& { return tables.mdRZ(slot); },
        [](XlsSheet& s, const core::MemTable& t) { writeAnimalSheet(s, t); });
}

std::optional<std::string> exportGroupWorkbook(const core::ResultTables& tables, std::string_view herdChoice,
                                               const ExportOptions& o, UserInterface& ui) {
    // There is no time stamp here, so another export with the same folder, prefix, producer and
    // welfare date goes to the same path.
    const std::string path =
        workbookFolder(o) + "Grupy-" + exportFileProducer(o.producer) + " " + welfareText(o) + ".XLS";
    // The return type of the lookup has to stay a reference. With a deduced type the lambda would
    // return a copy, and the address comparison in the fill function would no longer recognise the
    // total table, so the maxima would be left out.
    return herdWorkbook(
        tables, herdChoice, path, o, ui, [&](int slot) -> const core::MemTable& { return tables.mdGT(slot); },
        [&](XlsSheet& s, const core::MemTable& t) {
            // The maxima are the producer's, so they stand beside the total only.
            writeGroupSheet(s, t, &t == &tables.mdGT(0) ? o.maksima : core::KntrhMaksima{});
        });
}

std::optional<std::string> exportFilteredWorkbook(const core::ResultTables& tables,
                                                  const std::vector<int>& rows, const ExportOptions& o,
                                                  UserInterface& ui) {
    if (nothingToExport(tables, ui)) return std::nullopt;
    const std::string path = workbookFolder(o) + "Zwierzęta FILTROWANE-" + exportFileProducer(o.producer) +
                             " " + welfareText(o) + " " + stamp(o) + ".XLS";
    // The given rows are record numbers of the total table, and the sheet keeps their order.
    const core::MemTable& t = tables.mdRZ(0);
    XlsWorkbook wb;
    XlsSheet& s = wb.addSheet(kTotalSheet);
    try {
        // Checked against the whole list; numbers skipped below can only make the sheet shorter.
        requireRows(s, rows.size());
        writeHeader(s, {"Zaznaczone", "Stado", "NumerIdentyfikacyjny", "DataUrodzenia", "Wiek", "TypUzytkowy",
                        "KierunekUzytkowania", "Rozpatrzono", "GdzieRozpatrzono", "CzyMatka", "Płeć"});
        int count = 0, sum = 0;
        for (int rec : rows) {
            // Numbers outside the table are passed over, and the count rises only for rows that
            // are written, so the sheet has no gaps. For a table of 10 records, the list 5, 12, 2
            // puts record 5 in row 1 and record 2 in row 2.
            if (rec < 0 || rec >= t.recordCount()) continue;
            filteredRow(s, count + 1, t, rec, sum);
            ++count;
        }
        const int footer = count + 1;
        s.setText(footer, 0, "Ilość:");
        // The count stands in column 3, apart from its label, and the sum in column 9 under the
        // CzyMatka values.
        s.setNumber(footer, 3, count);
        s.setNumber(footer, 9, sum);
    } catch (const KvError& e) {
        ui.message(kTitleError, std::string("Nie zapisano pliku: ") + e.what(), MessageIcon::Error);
        return std::nullopt;
    }
    return saveAndNotify(wb, path, o, ui);
}

// An empty result means there was nothing to export. Errors from a missing field or from writing
// are not caught here, so a returned path stands for a file that has been written.
std::string exportFilteredCsv(const core::ResultTables& tables, const std::vector<int>& rows,
                              const ExportOptions& o, UserInterface& ui) {
    if (nothingToExport(tables, ui)) return {};
    // A folder in the options wins; without one the configured CSV folder is used, and failing
    // that the general export folder.
    const std::string folder = o.folder.empty() ? csvExportFolder() : withSeparator(o.folder);
    const std::string path = folder + o.filePrefix + "Zwierzęta-" + exportFileProducer(o.producer) + " " +
                             welfareText(o) + " " + stamp(o) + ".CSV";
    const core::MemTable& t = tables.mdRZ(0);
    // This order sets the columns and must be kept in step with the heading line below. The
    // headings have two names more, LP and NrProducenta, whose values the loop adds itself before
    // these 18 fields.
    static constexpr std::string_view kFields[] = {
        core::fld::Rasa,
        core::fld::Plec,
        core::fld::NumerIdentyfikacyjny,
        core::fld::GdzieRozpatrzono,
        core::fld::DataUrodzenia,
        core::fld::Wiek,
        core::fld::TypUzytkowy,
        core::fld::KierunekUzytkowania,
        core::fld::CzyMatka,
        core::fld::DataPrzybycia,
        core::fld::DataWyrejestrowania,
        core::fld::RodzajDawczyni,
        core::fld::RodzajDawcy,
        core::fld::NumerDzialalnosci,
        core::fld::NumerIdentyfikacyjnyMatki,
        core::fld::NumerIdentyfikacyjnyDawczyni,
        core::fld::NumerIdentyfikacyjnyDawcy,
        core::fld::IloscOznakowan,
    };
    std::vector<int> fieldIndex;
    for (auto f : kFields) fieldIndex.push_back(t.requireField(f));
    const int fNumer = t.requireField(core::fld::NumerIdentyfikacyjny);

    std::string text =
        "LP;NrProducenta;Rasa;Płeć;NrZwierzęcia;Grupatechnologiczna;DataUrodzenia;Wiek;TypUzytkowy;"
        "KierunekUzytkowania;CzyMatka;DataPrzybycia;DataWyrejestrowania;RodzajDawczyni;RodzajDawcy;"
        "NumerDzialalnosci;NumerIdentyfikacyjnyMatki;NumerIdentyfikacyjnyDawczyni;NumerIdentyfikacyjnyDawcy;"
        "IloscOznakowan;\r\n";
    // The 256 bytes per row are just an estimate that spares repeated growth; longer lines still
    // fit, as the string grows when needed.
    text.reserve(rows.size() * 256 + text.size());
    // Each line comes from the first record with the grid row's identification number; the
    // index keeps that lookup linear for large herds.
    std::unordered_map<std::string_view, int> firstWithNumber;
    // The keys are views and not copies, so the texts they point to must stay unchanged while the
    // index is in use. try_emplace keeps the entry already there, which makes the first of several
    // records with one number win.
    firstWithNumber.reserve(static_cast<size_t>(t.recordCount()));
    for (int r = 0; r < t.recordCount(); ++r)
        if (!t.cellIsNull(r, fNumer)) firstWithNumber.try_emplace(t.cellText(r, fNumer), r);
    int lp = 0;
    for (int rec : rows) {
        if (rec < 0 || rec >= t.recordCount()) continue;
        const core::FieldValue& numer = t.cell(rec, fNumer);
        int found = -1;
        // A text goes through the index, any other kind of value through a direct search. If
        // records 4 and 9 carry the same number, a row for record 9 therefore shows the data of
        // record 4.
        if (const auto* n = std::get_if<std::string>(&numer)) {
            const auto it = firstWithNumber.find(*n);
            found = it == firstWithNumber.end() ? -1 : it->second;
        } else {
            found = t.find(fNumer, numer);
        }
        if (found < 0) continue;
        // The serial number rises only here, after the skips, so the written lines are numbered
        // from 1 without gaps.
        csvValue(text, std::to_string(++lp));
        csvValue(text, o.producer);
        for (int f : fieldIndex) csvValue(text, core::MemTable::toText(t.cell(found, f)));
        text += "\r\n";
    }
    // The text is put together in UTF-8 and converted to code page 1250 in one go at the end. The
    // message follows the write, so it does not appear when writing throws.
    writeFileAtomically(pathFromUtf8(path), utf8ToCp1250(text));
    ui.message(kTitleInfo, "Zapisano do: " + path, MessageIcon::Information);
    return path;
}

}  // namespace kv::xls
