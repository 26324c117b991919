/*
 * Prints the animal and group reports from result tables filled by hand and checks the returned
 * numbers, the messages and the text of the PDFs. The fixture builds herds 001 to 003 with two
 * animals each and enters every animal and group count both in the herd's slot and in the total
 * table, so a print of one herd and a print of everything draw on matching data. Each test has its
 * own template folder through the global Path_SZABLONY, which is put back afterwards. RecordingUi
 * collects the messages a print raises.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <functional>

#include "framework/core/AppPaths.h"
#include "outputs/report/ReportCommands.h"
#include "outputs/report/TemplateInstall.h"
#include "outputs/report/tests/TestTables.h"

using namespace kv;
using namespace kv::report;
using namespace kv::report::test;

namespace {

// The download's own tables (their real field lists) printed through the bundled templates.
class DownloadTables : public ::testing::Test {
  protected:
    void SetUp() override {
        m_savedPath = Path_SZABLONY;
        // The folder is switched before installTemplates, because the tests expect the templates
        // under this path. File names are appended to it directly, hence the closing slash.
        Path_SZABLONY = m_dir.path().toStdString() + "/";
        installTemplates();
        rt.setProducent("123456789", EncodeDate(2026, 12, 1), EncodeDate(2026, 12, 18),
                        EncodeDate(2026, 12, 1), "Jan Kowalski");
        for (const char* kod : {"001", "002", "003"}) {
            const int slot = rt.takeSlot(kod);
            for (int a = 0; a < 2; ++a) {
                // Herd code plus a running digit keeps the numbers distinct: herd 002 gets PL90020
                // and PL90021.
                const std::string nr = std::string("PL9") + kod + std::to_string(a);
                for (core::MemTable* t : {&rt.mdRZ(slot), &rt.mdRZ00()}) {
                    core::WritableScope w(rt, *t);
                    t->append();
                    t->setString("NumerIdentyfikacyjny", nr);
                    t->setInteger("Wiek", 5);
                    t->setString("STADO", kod);
                    t->post();
                }
            }
            for (core::MemTable* t : {&rt.mdGT(slot), &rt.mdGT00()}) {
                core::WritableScope w(rt, *t);
                // A herd's own table meets this row once and gets 2. The total table comes by once
                // per herd, finds the row again and adds to it, so the three herds bring 6 animals
                // in one row.
                if (t->locate("ID", core::FieldValue{4})) {
                    t->edit();
                } else {
                    t->append();
                    t->setInteger("ID", 4);
                    t->setString("GT", "  - Cielęta do 150kg");
                }
                t->setInteger("Ilosc", t->asInteger("Ilosc") + 2);
                t->post();
            }
        }
        rt.setSlotsInUse(3);
    }
    void TearDown() override { Path_SZABLONY = m_savedPath; }

    QTemporaryDir m_dir;
    std::string m_savedPath;
    core::ResultTables rt;
    RecordingUi ui;
    TdmupfwDataBase_FR3& dm = dmupfwDataBase_FR3();
};

TEST_F(DownloadTables, SlotsInUseBecomeTheHerdsInDownloadOrder) {
    const PrintTables p = printTablesOf(rt);
    ASSERT_EQ(p.herds.size(), 3u);
    EXPECT_EQ(p.herds[1].kod, "002");
    // Slots count from 1 and the herd list from 0, so herds[1] belongs to slot 2; slot 0 is the
    // total.
    EXPECT_EQ(p.herds[1].mdRZ, &rt.mdRZ(2));
    EXPECT_EQ(p.herds[2].mdGT, &rt.mdGT(3));
    EXPECT_EQ(p.mdRZ00, &rt.mdRZ(0));
    EXPECT_EQ(p.mdEmpty, &rt.mdEmpty());
}

TEST_F(DownloadTables, CommandLinePrintsWriteBothReports) {
    const std::string animals = m_dir.filePath(QStringLiteral("zwierzeta.pdf")).toStdString();
    const std::string groups = m_dir.filePath(QStringLiteral("grupy.pdf")).toStdString();
    // "ALL" gives 4, which fits the total plus one for each of the three herds.
    EXPECT_EQ(printAnimalsPdf(dm, rt, "ALL", animals, ui), 4);
    EXPECT_EQ(printGroupsPdf(dm, rt, "003", groups, ui), 1);
    EXPECT_TRUE(ui.messages.empty());
    const std::string a = pdfText(animals);
    EXPECT_NE(a.find("Jan Kowalski"), std::string::npos);
    EXPECT_NE(a.find("PL90021"), std::string::npos);
    EXPECT_NE(a.find("Stado: 003"), std::string::npos);
    const std::string g = pdfText(groups);
    EXPECT_NE(g.find("Stado: 003"), std::string::npos);
    // A print of one herd must not carry the overall total.
    EXPECT_EQ(g.find("Ogółem"), std::string::npos);
}

TEST_F(DownloadTables, MissingTemplateGivesNoPages) {
    std::remove((Path_SZABLONY + TemplateRozczytane).c_str());
    EXPECT_EQ(printAnimalsPdf(dm, rt, "ALL", m_dir.filePath(QStringLiteral("x.pdf")).toStdString(), ui), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Bład...");
}

// "Czyszczenie danych" empties the read-out tables and the herd codes but leaves the group
// catalogue and the slots in use: no print has anything to show and none writes a file.
TEST_F(DownloadTables, AfterClearingNoPrintWritesAFile) {
    // Slot 0 is included so that the total is emptied along with the herds.
    for (int slot = 0; slot <= 3; ++slot) rt.EmpyTable(rt.mdRZ(slot));
    rt.resetSlotCodes();
    const std::string file = m_dir.filePath(QStringLiteral("wydruk.pdf")).toStdString();
    const std::vector<std::pair<const char*, std::function<int()>>> prints{
        {"animals ALL", [&] { return printAnimalsPdf(dm, rt, "ALL", file, ui); }},
        {"animals 000", [&] { return printAnimalsPdf(dm, rt, "000", file, ui); }},
        {"groups ALL", [&] { return printGroupsPdf(dm, rt, "ALL", file, ui); }},
        {"groups 000", [&] { return printGroupsPdf(dm, rt, "000", file, ui); }},
        {"filtered",
         [&] {
             PdfFileOutput out(file);
             return printFiltered(dm, printTablesOf(rt), {}, ui, out) ? 1 : 0;
         }},
    };
    for (const auto& [name, print] : prints) {
        SCOPED_TRACE(name);
        // The prints share one recorder; without clearing, the second print would leave two
        // messages and fail the size check.
        ui.messages.clear();
        EXPECT_EQ(print(), 0);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].title, "Informacja");
        EXPECT_EQ(ui.messages[0].text, "Brak danych do wydruku");
        EXPECT_EQ(ui.messages[0].icon, MessageIcon::Information);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

}  // namespace
