/*
 * Checks how the bundled templates are put into a folder, then runs four report prints with the
 * installed copies and looks for expected words and figures in the PDF text. The first two tests
 * give installTemplates a folder of their own. The fixture instead points the global Path_SZABLONY
 * at a temporary directory, installs there and fills the tables by hand. Its tests pass a print
 * call to render, which writes a PDF file and returns the text read back from it. The template
 * path and the report clock are shared state, so TearDown puts both back after each test.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <regex>

#include "framework/core/AppPaths.h"
#include "outputs/report/ReportPrints.h"
#include "outputs/report/TemplateInstall.h"
#include "outputs/report/tests/TestTables.h"

using namespace kv;
using namespace kv::report;
using namespace kv::report::test;

namespace {

TEST(TemplateInstall, CopiesMissingTemplatesAndNeverReplacesAnInstallationsFile) {
    QTemporaryDir dir;
    // The trailing slash is needed because file names are appended to this string as they are. The
    // subfolder does not exist yet, so the first install has to create it as well.
    const std::string folder = dir.filePath(QStringLiteral("szablony/")).toStdString();
    const auto names = bundledTemplateNames();
    const std::vector<std::string> expected = {TemplateGrupy, TemplateRozczytane, TemplateRozczytaneFiltr,
                                               TemplateTUKU};
    // Compared as sets, so the order in which the names are listed is free.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              std::set<std::string>(expected.begin(), expected.end()));

    // The result names the files written by that call alone: four here, one after a deletion, none
    // when the folder is complete.
    EXPECT_EQ(installTemplates(folder).size(), 4u);
    for (const auto& n : names) EXPECT_EQ(readFile(folder + n), bundledTemplate(n)) << n;

    const std::string mine = "<report name='mój'/>";
    writeFile(QString::fromStdString(folder + TemplateGrupy), mine);
    // One file is now edited and one is gone; the next install must bring back the second and
    // leave the first as it is.
    std::remove((folder + TemplateTUKU).c_str());
    EXPECT_EQ(installTemplates(folder), std::vector<std::string>{TemplateTUKU});
    EXPECT_EQ(readFile(folder + TemplateGrupy), mine);
    EXPECT_TRUE(installTemplates(folder).empty());
}

TEST(TemplateInstall, AFolderThatCannotBeMadeIsAnIoError) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plik"));
    // An ordinary file stands where a parent directory is needed, so the path below it cannot be
    // created.
    writeFile(file, "x");
    EXPECT_THROW(installTemplates(file.toStdString() + "/szablony/"), IoError);
}

// The tables of a small download filled by hand: two herds, the total, the group tables.
class BundledReports : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_savedPath = Path_SZABLONY;
        // Must be set before installTemplates(), which gets no folder here. The slash is added
        // because path() ends without one.
        Path_SZABLONY = m_dir.path().toStdString() + "/";
        installTemplates();
        total = readOutTable("mdRZ00", true);
        totalGroups = groupTable("mdGT00");
        producent = producerTable();
        empty = readOutTable("mdEmpty");
        const char* codes[] = {"001", "002"};
        const int animals[] = {3, 60};  // the second herd runs over a page
        for (int h = 0; h < 2; ++h) {
            herdRZ[h] = readOutTable(std::string("mdRZ0") + char('1' + h));
            herdGT[h] = groupTable(std::string("mdGT0") + char('1' + h));
            for (int a = 0; a < animals[h]; ++a) {
                // The step of 1000 keeps the herds' numbers apart: the last animal of the second
                // herd is 500000000 + 1000 + 59, printed as PL500001059.
                const std::string nr = "PL" + std::to_string(500000000 + h * 1000 + a);
                const std::string group = a % 2 ? "Opasy od 150kg do 220kg" : "Cielęta do 150kg";
                addAnimal(*herdRZ[h], nr, 2 + a % 5, codes[h], group);
                // The total receives the herds one after the other, so herd 001 fills its rows 0
                // to 2 and herd 002 starts at row 3. The extra flag goes to the second animal of
                // each herd, rows 1 and 4.
                addAnimal(*total, nr, 2 + a % 5, codes[h], group, a == 1);
            }
            addGroup(*herdGT[h], 1, "Dizevirez opasów", "-", std::nullopt);
            // Even values of a belong to the lighter group, hence the rounding up: 3 animals split
            // into 2 and 1, 60 into 30 and 30.
            addGroup(*herdGT[h], 11, "  - waga <= 150 kg", "Wiek <= 3", (animals[h] + 1) / 2);
            addGroup(*herdGT[h], 12, "  - waga od 150 do 220 kg", "3 > Wiek <= 4", animals[h] / 2);
            // Plain pointers are handed over; the fixture's unique_ptr members keep the ownership.
            tables.herds.push_back({codes[h], herdRZ[h].get(), herdGT[h].get()});
        }
        addGroup(*totalGroups, 1, "Dizevirez opasów", "-", std::nullopt);
        // Has to agree with the herd counts above: 2 + 30 = 32 and 1 + 30 = 31, together the 63
        // animals of the total.
        addGroup(*totalGroups, 11, "  - waga <= 150 kg", "Wiek <= 3", 32);
        addGroup(*totalGroups, 12, "  - waga od 150 do 220 kg", "3 > Wiek <= 4", 31);
        tables.mdRZ00 = total.get();
        tables.mdGT00 = totalGroups.get();
        tables.mdProducent = producent.get();
        tables.mdEmpty = empty.get();
        dm.frxReport.setClock([] { return EncodeDate(2026, 12, 18); });
    }
    void TearDown() override {
        Path_SZABLONY = m_savedPath;
        // dm refers to an object that outlives the fixture, so a fixed clock left in it would
        // reach later tests.
        dm.frxReport.setClock([] { return Today(); });
    }

    // Renders through the print and gives pdftotext's reading of the file.
    template <typename Print>
    std::string render(const std::string& name, Print print, int* pages = nullptr) {
        const std::string pdf = m_dir.filePath(QString::fromStdString(name + ".pdf")).toStdString();
        PdfFileOutput out(pdf);
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns a string.
        EXPECT_TRUE(print(out));
        EXPECT_TRUE(ui.messages.empty());
        if (pages) *pages = out.pages;
        // The file is read while out is still in scope, so the print itself must have finished
        // writing it.
        return pdfText(pdf);
    }

    static int occurrences(const std::string& text, const std::string& what) {
        int n = 0;
        for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }

    QTemporaryDir m_dir;
    std::string m_savedPath;
    // Declared before tables, which points into them, so they are destroyed after it.
    std::unique_ptr<core::MemTable> total, totalGroups, producent, empty, herdRZ[2], herdGT[2];
    PrintTables tables;
    RecordingUi ui;
    TdmupfwDataBase_FR3& dm = dmupfwDataBase_FR3();
};

TEST_F(BundledReports, AnimalReportShowsProducerEveryAnimalAndHerdSections) {
    int pages = 0;
    const std::string t = render(
        "animals", [&](ReportOutput& o) { return printReadOut(dm, tables, "ALL", ui, o); }, &pages);
    EXPECT_NE(t.find("Rozczytane zwierzęta"), std::string::npos);
    EXPECT_NE(t.find("098765432"), std::string::npos);
    EXPECT_NE(t.find("Gospodarstwo Zielona Łąka"), std::string::npos);
    EXPECT_NE(t.find("01.12.2026"), std::string::npos);
    EXPECT_NE(t.find("02.12.2026"), std::string::npos);
    EXPECT_NE(t.find("Stado: 001"), std::string::npos);
    EXPECT_NE(t.find("Stado: 002"), std::string::npos);
    // Each animal once in the total and once in its herd.
    EXPECT_EQ(occurrences(t, "PL500000002"), 2);
    EXPECT_EQ(occurrences(t, "PL500001059"), 2);
    EXPECT_NE(t.find("Razem zwierząt ogółem: 63"), std::string::npos);
    EXPECT_NE(t.find("Razem zwierząt w stadzie: 3"), std::string::npos);
    EXPECT_NE(t.find("Razem zwierząt w stadzie: 60"), std::string::npos);
    // Only a lower bound is fixed here; the page lines below are checked against the number the
    // output reported.
    EXPECT_GE(pages, 4);
    EXPECT_NE(t.find("Strona 1 z " + std::to_string(pages)), std::string::npos);
    EXPECT_NE(t.find("Strona " + std::to_string(pages) + " z " + std::to_string(pages)), std::string::npos);
    EXPECT_NE(t.find("Wydrukowano: 18.12.2026"), std::string::npos);
}

TEST_F(BundledReports, GroupReportShowsTheCountsAndTheirSums) {
    const std::string t =
        render("groups", [&](ReportOutput& o) { return printGroups(dm, tables, "ALL", ui, o); });
    EXPECT_NE(t.find("Grupy technologiczne"), std::string::npos);
    // The " +" parts absorb the run of spaces that pdftotext puts between columns.
    EXPECT_TRUE(std::regex_search(t, std::regex("waga <= 150 kg +Wiek <= 3 +32")));
    // "Lp." counts the printed rows, whatever the catalogue numbers of the groups (1, 11, 12).
    EXPECT_TRUE(std::regex_search(t, std::regex("(^|\\n) *1 +Dizevirez opasów")));
    EXPECT_TRUE(std::regex_search(t, std::regex("(^|\\n) *2 +- waga <= 150 kg")));
    EXPECT_TRUE(std::regex_search(t, std::regex("(^|\\n) *3 +- waga od 150 do 220 kg")));
    EXPECT_FALSE(std::regex_search(t, std::regex("(^|\\n) *11 +- waga <= 150 kg")));
    EXPECT_TRUE(std::regex_search(t, std::regex("waga od 150 do 220 kg +3 > Wiek <= 4 +31")));
    EXPECT_TRUE(std::regex_search(t, std::regex("Razem zwierząt ogółem: +63")));
    EXPECT_TRUE(std::regex_search(t, std::regex("Razem zwierząt w stadzie: +3")));
    EXPECT_TRUE(std::regex_search(t, std::regex("Razem zwierząt w stadzie: +60")));
    EXPECT_NE(t.find("Stado: 002"), std::string::npos);
}

TEST_F(BundledReports, FilteredReportListsTheGridRows) {
    const std::string t = render("filtered", [&](ReportOutput& o) {
        // Zero-based rows of the total: 1 is PL500000001, 0 is PL500000000, and 5 is the third
        // animal of herd 002, PL500001002. Of these only row 1 was flagged, which gives
        // "Zaznaczonych: 1" below.
        return printFiltered(dm, tables, {1, 0, 5}, ui, o);
    });
    EXPECT_NE(t.find("PL500000001"), std::string::npos);
    EXPECT_NE(t.find("PL500001002"), std::string::npos);
    EXPECT_EQ(t.find("PL500000002"), std::string::npos);
    EXPECT_NE(t.find("Razem zwierząt na wydruku: 3"), std::string::npos);
    EXPECT_NE(t.find("Zaznaczonych: 1"), std::string::npos);
}

TEST_F(BundledReports, UsageChangeConfirmationListsTheDocuments) {
    core::MemTable tuku("mdTUKU", tukuFields());
    tuku.append();
    tuku.setString("STADO", "001");
    tuku.setString("NumerIdentyfikacyjny", "PL500000001");
    tuku.setString("KU_NEW", "MIOP");
    tuku.setString("NumerDokumentu", "ZKU/2026/000123");
    tuku.setInteger("ST_KOD", 7);
    tuku.setString("ST_OPIS", "Zatwierdzony");
    tuku.post();
    // This record has errors but neither document number nor status, and it still counts towards
    // the total of 2.
    tuku.append();
    tuku.setString("STADO", "002");
    tuku.setString("NumerIdentyfikacyjny", "PL500001003");
    tuku.setString("BLEDY", "KB: 101->Zwierzę nie przebywa w siedzibie stada; KB: 102->Brak uprawnień; ");
    tuku.post();
    const std::string t =
        render("tuku", [&](ReportOutput& o) { return Raport_TUKU(dm, tables, tuku, ui, o); });
    EXPECT_NE(t.find("ZKU/2026/000123"), std::string::npos);
    EXPECT_NE(t.find("Zatwierdzony"), std::string::npos);
    EXPECT_NE(t.find("PL500001003"), std::string::npos);
    EXPECT_NE(t.find("KB: 101"), std::string::npos);
    EXPECT_NE(t.find("Razem zgłoszeń: 2"), std::string::npos);
}

}  // namespace
