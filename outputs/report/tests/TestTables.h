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

inline std::vector<FieldDef> readOutFieldsForTest(bool total) {
    std::vector<FieldDef> f = {
        {"NumerIdentyfikacyjny", FieldType::Text, 20},
        {"Plec", FieldType::Text, 10},
        {"DataUrodzenia", FieldType::Date},
        {"Wiek", FieldType::Integer},
        {"TypUzytkowy", FieldType::Text, 20},
        {"KierunekUzytkowania", FieldType::Text, 20},
        {"GdzieRozpatrzono", FieldType::Text, 100},
        {"Rozpatrzono", FieldType::Text, 3, FieldAlign::Center},
        {"CzyMatka", FieldType::SmallInt},
        {"STADO", FieldType::Text, 5},
    };
    if (total) f.push_back({"ZAZNACZONE", FieldType::Boolean});
    return f;
}

inline std::unique_ptr<MemTable> readOutTable(const std::string& name, bool total = false) {
    return std::make_unique<MemTable>(name, readOutFieldsForTest(total));
}

inline void addAnimal(MemTable& t, const std::string& number, int wiek, const std::string& stado,
                      const std::string& group = "Cielęta do 150kg", bool marked = false) {
    t.append();
    t.setString("NumerIdentyfikacyjny", number);
    t.setString("Plec", wiek % 2 ? "Samiec" : "Samica");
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

inline std::unique_ptr<MemTable> groupTable(const std::string& name) {
    return std::make_unique<MemTable>(name, std::vector<FieldDef>{
                                                {"ID", FieldType::Integer},
                                                {"GT", FieldType::Text, 50},
                                                {"ZakresWieku", FieldType::Text, 30},
                                                {"Ilosc", FieldType::Integer},
                                                {"IloscPom", FieldType::Integer},
                                                {"IndDod", FieldType::Text, 100},
                                                {"STADO", FieldType::Text, 5},
                                            });
}

inline void addGroup(MemTable& t, int id, const std::string& gt, const std::string& range,
                     std::optional<int> ilosc) {
    t.append();
    t.setInteger("ID", id);
    t.setString("GT", gt);
    t.setString("ZakresWieku", range);
    if (ilosc) t.setInteger("Ilosc", *ilosc);
    t.setString("STADO", "001");
    t.post();
}

// The usage-change result table as the confirmation template reads it.
inline std::vector<FieldDef> tukuFields() {
    return {{"STADO", FieldType::Text, 5},       {"NumerIdentyfikacyjny", FieldType::Text, 20},
            {"TU_OLD", FieldType::Text, 20},     {"TU_NEW", FieldType::Text, 20},
            {"KU_OLD", FieldType::Text, 20},     {"KU_NEW", FieldType::Text, 20},
            {"Komunikat", FieldType::Text, 100}, {"NumerDokumentu", FieldType::Text, 40},
            {"ST_KOD", FieldType::Integer},      {"ST_OPIS", FieldType::Text, 60},
            {"BLEDY", FieldType::Memo}};
}

inline std::unique_ptr<MemTable> producerTable() {
    auto t = std::make_unique<MemTable>("mdProducent", std::vector<FieldDef>{
                                                           {"PRODUCENT", FieldType::Text, 20},
                                                           {"DATA1", FieldType::Date},
                                                           {"DATA2", FieldType::Date},
                                                           {"DATA3", FieldType::Date},
                                                           {"NAZWA", FieldType::Text, 50},
                                                       });
    t->append();
    t->setString("PRODUCENT", "098765432");
    t->setDate("DATA1", EncodeDate(2026, 12, 1));
    t->setDate("DATA2", EncodeDate(2026, 12, 18));
    t->setDate("DATA3", EncodeDate(2026, 12, 2));
    t->setString("NAZWA", "Gospodarstwo Zielona Łąka");
    t->post();
    return t;
}

using kv::test::RecordingUi;

inline std::string writeFile(const QString& path, const std::string& bytes) {
    std::ofstream out(pathFromUtf8(path.toStdString()), std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return out ? path.toStdString() : std::string();
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using kv::test::pdfText;

}  // namespace kv::report::test
