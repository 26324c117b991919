/*
 * Builds small in-memory tables and files for the report tests. The table helpers return an empty
 * table owned by the caller, and addAnimal and addGroup then append one posted row per call;
 * producerTable comes with its single row already in place. Field names and types are spelled out
 * here, so the templates and prints under test read these tables by the same names. The file
 * helpers move raw bytes to and from paths given in UTF-8.
 */
#pragma once

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/core/MemTable.h"
#include "framework/core/DateTime.h"
#include "framework/core/UserInterface.h"
#include "framework/core/Utf8Path.h"
#include "standin/testsupport/PdfText.h"
#include "standin/testsupport/RecordingUi.h"

namespace kv::report::test {

// The total table differs from a herd's table by one extra field, the ZAZNACZONE mark, which is
// added at the end so that the other fields keep their positions.
inline std::vector<core::FieldDef> readOutFieldsForTest(bool total) {
    std::vector<core::FieldDef> f = {
        {"NumerIdentyfikacyjny", core::FieldType::Text, 20},
        {"Plec", core::FieldType::Text, 10},
        {"DataUrodzenia", core::FieldType::Date},
        {"Wiek", core::FieldType::Integer},
        {"TypUzytkowy", core::FieldType::Text, 20},
        {"KierunekUzytkowania", core::FieldType::Text, 20},
        {"GdzieRozpatrzono", core::FieldType::Text, 100},
        {"Rozpatrzono", core::FieldType::Text, 3, core::FieldAlign::Center},
        {"CzyMatka", core::FieldType::SmallInt},
        {"STADO", core::FieldType::Text, 5},
    };
    if (total) f.push_back({"ZAZNACZONE", core::FieldType::Boolean});
    return f;
}

inline std::unique_ptr<core::MemTable> readOutTable(const std::string& name, bool total = false) {
    return std::make_unique<core::MemTable>(name, readOutFieldsForTest(total));
}

// Works on both kinds of read-out table, and `marked` has an effect only where the table has the
// ZAZNACZONE field. The caller chooses number, age, herd, group and mark; the other values are the
// same in every row, apart from the sex, which follows the age.
inline void addAnimal(core::MemTable& t, const std::string& number, int wiek, const std::string& stado,
                      const std::string& group = "Cielęta do 150kg", bool marked = false) {
    t.append();
    t.setString("NumerIdentyfikacyjny", number);
    // An odd age gives a male and an even one a female: 5 is "Samiec", 4 is "Samica". A test picks
    // the sex through the age.
    t.setString("Plec", wiek % 2 ? "Samiec" : "Samica");
    // The birth date is fixed and does not follow `wiek`, so a test must not expect the two to
    // agree.
    t.setDate("DataUrodzenia", EncodeDate(2024, 3, 15));
    t.setInteger("Wiek", wiek);
    t.setString("TypUzytkowy", "Mięsny");
    t.setString("KierunekUzytkowania", "Hodowlany");
    t.setString("GdzieRozpatrzono", group);
    t.setString("Rozpatrzono", "C1");
    t.setInteger("CzyMatka", 0);
    t.setString("STADO", stado);
    if (t.hasField("ZAZNACZONE")) t.setBoolean("ZAZNACZONE", marked);
    t.post();
}

inline std::unique_ptr<core::MemTable> groupTable(const std::string& name) {
    return std::make_unique<core::MemTable>(name, std::vector<core::FieldDef>{
                                                      {"ID", core::FieldType::Integer},
                                                      {"GT", core::FieldType::Text, 50},
                                                      {"ZakresWieku", core::FieldType::Text, 30},
                                                      {"Ilosc", core::FieldType::Integer},
                                                      {"IloscPom", core::FieldType::Integer},
                                                      {"IndDod", core::FieldType::Text, 100},
                                                      {"STADO", core::FieldType::Text, 5},
                                                  });
}

// `t` needs the fields of groupTable. IloscPom and IndDod are not filled here, so a test that
// wants them sets them itself.
inline void addGroup(core::MemTable& t, int id, const std::string& gt, const std::string& range,
                     std::optional<int> ilosc) {
    t.append();
    t.setInteger("ID", id);
    t.setString("GT", gt);
    t.setString("ZakresWieku", range);
    // Without a value the field is left untouched, which keeps a row that has no count apart from
    // a row that counted 0.
    if (ilosc) t.setInteger("Ilosc", *ilosc);
    t.setString("STADO", "001");
    t.post();
}

// The usage-change result table as the confirmation template reads it.
inline std::vector<core::FieldDef> tukuFields() {
    // BLEDY is a memo and has no width, unlike the text fields, whose widths are given here.
    return {{"STADO", core::FieldType::Text, 5},       {"NumerIdentyfikacyjny", core::FieldType::Text, 20},
            {"TU_OLD", core::FieldType::Text, 20},     {"TU_NEW", core::FieldType::Text, 20},
            {"KU_OLD", core::FieldType::Text, 20},     {"KU_NEW", core::FieldType::Text, 20},
            {"Komunikat", core::FieldType::Text, 100}, {"NumerDokumentu", core::FieldType::Text, 40},
            {"ST_KOD", core::FieldType::Integer},      {"ST_OPIS", core::FieldType::Text, 60},
            {"BLEDY", core::FieldType::Memo}};
}

inline std::unique_ptr<core::MemTable> producerTable() {
    auto t = std::make_unique<core::MemTable>("mdProducent", std::vector<core::FieldDef>{
                                                                 {"PRODUCENT", core::FieldType::Text, 20},
                                                                 {"DATA1", core::FieldType::Date},
                                                                 {"DATA2", core::FieldType::Date},
                                                                 {"DATA3", core::FieldType::Date},
                                                                 {"NAZWA", core::FieldType::Text, 50},
                                                             });
    t->append();
    // The number is stored as text, so its leading zero survives into the print.
    t->setString("PRODUCENT", "098765432");
    // The three dates differ, so a report that mixes up the fields shows a wrong date.
    t->setDate("DATA1", EncodeDate(2026, 12, 1));
    t->setDate("DATA2", EncodeDate(2026, 12, 18));
    t->setDate("DATA3", EncodeDate(2026, 12, 2));
    t->setString("NAZWA", "Gospodarstwo Zielona Łąka");
    t->post();
    return t;
}

using kv::test::RecordingUi;

// Returns the path as a string for direct use by the caller, or an empty string when the file
// could not be opened or written. An existing file is replaced.
inline std::string writeFile(const QString& path, const std::string& bytes) {
    std::ofstream out(pathFromUtf8(path.toStdString()), std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffer, so the stream state tested next also covers an error in the last
    // write.
    out.close();
    return out ? path.toStdString() : std::string();
}

// A file that cannot be opened reads as an empty string, just like an empty file, so a test that
// must tell them apart checks existence separately.
inline std::string readFile(const std::string& path) {
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using kv::test::pdfText;

}  // namespace kv::report::test
