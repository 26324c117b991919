/*
 * Runs the report prints against small in-memory tables and checks what reached the output. The
 * fixture installs the templates in a temporary directory and fills a total, three herds and their
 * group tables; a test then calls a print function with an output that records instead of showing.
 * The print binds tables to numbered datasets of the shared data module, prepares the report and
 * hands it to the output between attach and detach. Messages go to a recording UI, so the error
 * tests can check their wording. The path to the templates is a global, which the fixture puts
 * back afterwards.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "framework/core/AppPaths.h"
#include "framework/core/Skins.h"
#include "outputs/report/ReportPrints.h"
#include "outputs/report/TemplateInstall.h"
#include "outputs/report/tests/TestTables.h"

using namespace kv;
using namespace kv::report;
using namespace kv::report::test;

namespace {

// Takes the prepared report as the preview window would, and notes what the print had bound.
struct CapturingOutput final : ReportOutput {
    // Counted rather than flagged, so a second attach or a missing detach is noticed.
    int attached = 0, shown = 0, detached = 0;
    // One longer than the highest dataset number, so that bound[n] is dataset n; index 0 stays
    // null.
    std::array<const core::MemTable*, 31> bound{};
    std::map<std::string, std::string> texts;  // MV1 ... MV20 as set
    std::map<std::string, bool> newPage;       // Header1 ... Header20
    int pages = 0;
    std::string allText;

    void attach(TfrxReport&) override { ++attached; }
    void detach(TfrxReport&) override { ++detached; }
    // The bindings are read here, while the print is running, through the same shared module the
    // tests hold as dm. An MV or Header the template lacks gets no entry at all, so empty() on the
    // maps tells a missing object from a blank one.
    void show(TfrxReport& report) override {
        ++shown;
        auto& dm = dmupfwDataBase_FR3();
        for (int n = 1; n <= 30; ++n) bound[n] = dm.frxDBDataset(n).dataSet();
        for (int n = 1; n <= 20; ++n) {
            if (auto* o = report.FindObject("MV" + std::to_string(n)))
                texts["MV" + std::to_string(n)] = o->text;
            if (auto* b = report.FindBand("Header" + std::to_string(n)))
                newPage["Header" + std::to_string(n)] = b->startNewPage;
        }
        pages = report.Prepared().pageCount();
        for (const auto& p : report.Prepared().pages)
            for (const auto& i : p.items) allText += i.text + "\n";
    }
};

// Herd h holds animals PL100000 + 10h and the number after it, and the total holds the same six in
// herd order, so row 2h + a of the total is animal a of herd h.
class Prints : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_savedPath = Path_SZABLONY;
        // The closing slash is needed: a template's path is made by putting its file name straight
        // after this string. The path must be set before installTemplates runs, or the templates
        // would go to the previous place.
        Path_SZABLONY = m_dir.path().toStdString() + "/";
        installTemplates();

        total = readOutTable("mdRZ00", true);
        totalGroups = groupTable("mdGT00");
        producent = producerTable();
        empty = readOutTable("mdEmpty");
        const char* codes[] = {"001", "002", "003"};
        for (int h = 0; h < 3; ++h) {
            herdRZ[h] = readOutTable("mdRZ0" + std::to_string(h + 1));
            herdGT[h] = groupTable("mdGT0" + std::to_string(h + 1));
            for (int a = 0; a < 2; ++a) {
                const std::string nr = "PL" + std::to_string(100000 + h * 10 + a);
                addAnimal(*herdRZ[h], nr, 3 + a, codes[h]);
                // The total gets a copy of each animal under the same number, so a test can pick a
                // total row and know its herd: row 3 is h = 1, a = 1, number PL100011, herd 002.
                addAnimal(*total, nr, 3 + a, codes[h]);
            }
            addGroup(*herdGT[h], 4, "  - Cielęta do 150kg", "Wiek <= 3", 2);
            // The order of these calls is the download order, which decides the slots: the first
            // herd goes to dataset 1, the next to dataset 2.
            tables.herds.push_back({codes[h], herdRZ[h].get(), herdGT[h].get()});
        }
        // Three herds of two animals make the 6 of the total.
        addGroup(*totalGroups, 4, "  - Cielęta do 150kg", "Wiek <= 3", 6);
        tables.mdRZ00 = total.get();
        tables.mdGT00 = totalGroups.get();
        tables.mdProducent = producent.get();
        tables.mdEmpty = empty.get();
    }
    void TearDown() override { Path_SZABLONY = m_savedPath; }

    QTemporaryDir m_dir;
    std::string m_savedPath;
    // These own the tables; PrintTables gets plain pointers to them. They are declared before it,
    // so they are destroyed after it.
    std::unique_ptr<core::MemTable> total, totalGroups, producent, empty;
    std::unique_ptr<core::MemTable> herdRZ[3], herdGT[3];
    PrintTables tables;
    RecordingUi ui;
    TdmupfwDataBase_FR3& dm = dmupfwDataBase_FR3();
};

TEST_F(Prints, AllBindsTheTotalAndEveryHerdInDownloadOrder) {
    for (bool groups : {false, true}) {
        SCOPED_TRACE(groups ? "groups" : "read-out");
        // A fresh output for each round, so the counts of attach and detach below belong to one
        // print.
        CapturingOutput out;
        const bool printed =
            groups ? printGroups(dm, tables, "ALL", ui, out) : printReadOut(dm, tables, "ALL", ui, out);
        ASSERT_TRUE(printed);
        EXPECT_TRUE(ui.messages.empty());
        EXPECT_EQ(out.bound[29], groups ? totalGroups.get() : total.get());
        for (int h = 0; h < 3; ++h) EXPECT_EQ(out.bound[h + 1], groups ? herdGT[h].get() : herdRZ[h].get());
        // Slots without a herd are bound to the empty table and not left alone: the module is
        // shared, and a slot could otherwise still show a table from an earlier print.
        for (int n = 4; n <= 20; ++n) EXPECT_EQ(out.bound[n], empty.get()) << n;
        EXPECT_EQ(out.bound[30], producent.get());
        EXPECT_EQ(out.texts["MV1"], "Stado: 001");
        EXPECT_EQ(out.texts["MV2"], "Stado: 002");
        EXPECT_EQ(out.texts["MV3"], "Stado: 003");
        EXPECT_EQ(out.texts["MV4"], "Stado: ");
        // The total is printed, so every herd keeps its own page.
        EXPECT_TRUE(out.newPage["Header1"]);
        // One page for the total and one for each of the three herds.
        EXPECT_EQ(out.pages, 4);
        EXPECT_EQ(out.attached, 1);
        EXPECT_EQ(out.detached, 1);
    }
}

TEST_F(Prints, OneHerdGoesToTheFirstSlotAndFollowsTheTitle) {
    CapturingOutput out;
    ASSERT_TRUE(printReadOut(dm, tables, "002", ui, out));
    // Without a total its slot gets the empty table, and the herd's band no longer starts a new
    // page. Title and herd share one page, which is why the page count below is 1.
    EXPECT_EQ(out.bound[29], empty.get());
    EXPECT_EQ(out.bound[1], herdRZ[1].get());
    EXPECT_EQ(out.bound[2], empty.get());
    EXPECT_EQ(out.texts["MV1"], "Stado: 002");
    EXPECT_FALSE(out.newPage["Header1"]);
    EXPECT_TRUE(out.newPage["Header2"]);
    EXPECT_EQ(out.pages, 1);
    // PL100010 is the first animal of herd 002 and PL100000 that of herd 001, which must not be
    // printed.
    EXPECT_NE(out.allText.find("PL100010"), std::string::npos);
    EXPECT_EQ(out.allText.find("PL100000"), std::string::npos);
}

TEST_F(Prints, TotalAloneFillsNoReportSlot) {
    CapturingOutput out;
    ASSERT_TRUE(printReadOut(dm, tables, "000", ui, out));
    EXPECT_EQ(out.bound[29], total.get());
    // The total has its own dataset, 29, so choosing "000" leaves all twenty herd slots on the
    // empty table, and the MV text keeps its label with no code after it.
    for (int n = 1; n <= 20; ++n) EXPECT_EQ(out.bound[n], empty.get()) << n;
    EXPECT_EQ(out.texts["MV1"], "Stado: ");
    EXPECT_TRUE(out.newPage["Header1"]);
    EXPECT_EQ(out.pages, 1);
}

TEST_F(Prints, ATemplateWithoutMVOrHeaderPrints) {
    // Overwrites the installed template with one that has neither MV texts nor Header bands. The
    // print has to pass over objects it cannot find, since users may edit the templates.
    writeFile(m_dir.filePath(QString::fromUtf8(TemplateRozczytane)),
              "<report name='x'><page><masterData dataSet='frxDBDataset1' height='5'>"
              "<text width='50' "
              "height='5'>[frxDBDataset1.\"NumerIdentyfikacyjny\"]</text></masterData></page></report>");
    CapturingOutput out;
    ASSERT_TRUE(printReadOut(dm, tables, "ALL", ui, out));
    EXPECT_TRUE(out.texts.empty());
    EXPECT_TRUE(out.newPage.empty());
    EXPECT_NE(out.allText.find("PL100000"), std::string::npos);
}

TEST_F(Prints, AMissingTemplateIsReportedWithItsFullPathAndNothingShown) {
    const std::string path = Path_SZABLONY + TemplateGrupy;
    // Takes away the file installed by SetUp; the assertion makes sure that it was there, or the
    // test would prove nothing about removal.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    CapturingOutput out;
    EXPECT_FALSE(printGroups(dm, tables, "ALL", ui, out));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Bład...");
    EXPECT_EQ(ui.messages[0].text, "Nie znaleziono szablonu: \"" + path + "\"");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Error);
    // A missing file is found before the output is attached, so there is nothing to release. A
    // file that exists but cannot be read, as in the next test, fails only after attach.
    EXPECT_EQ(out.attached + out.shown, 0);
}

// A template that cannot be used is the user's file to fix: one error naming it and why, no
// print, and the output still released.
TEST_F(Prints, ABrokenTemplateIsAFileErrorAndTheOutputIsStillReleased) {
    const std::string path = writeFile(m_dir.filePath(QString::fromUtf8(TemplateRozczytane)),
                                       "<report><page><oops/></page></report>");
    CapturingOutput out;
    EXPECT_FALSE(printReadOut(dm, tables, "ALL", ui, out));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Bład...");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Error);
    // rfind from position 0 matches at the start only, so this checks the prefix and leaves the
    // reason after the colon free.
    EXPECT_EQ(ui.messages[0].text.rfind("Nie można wczytać szablonu wydruku " + path + ": ", 0), 0u)
        << ui.messages[0].text;
    EXPECT_EQ(out.attached, 1);
    EXPECT_EQ(out.shown, 0);
    EXPECT_EQ(out.detached, 1);
}

TEST_F(Prints, FilteredPrintCopiesTheGridRowsInOrderWithTheirMarks) {
    // Marks row 1 of the total, PL100001, so that one of the three rows picked below carries a
    // mark.
    total->moveTo(1);
    total->edit();
    total->setBoolean("ZAZNACZONE", true);
    total->post();
    CapturingOutput out;
    // The list holds row numbers of the total, and its order is the print order: row 5 is PL100021
    // and becomes record 0, row 1 is PL100001 and becomes record 1, row 3 belongs to herd 002 and
    // becomes record 2.
    ASSERT_TRUE(printFiltered(dm, tables, {5, 1, 3}, ui, out));
    const core::MemTable& r = dm.mdRaport1;
    ASSERT_EQ(r.recordCount(), 3);
    // The copied rows are printed from the module's own table, bound to the first slot, and not
    // from the total.
    EXPECT_EQ(out.bound[1], &r);
    EXPECT_EQ(std::get<std::string>(r.cell(0, r.fieldIndex("NumerIdentyfikacyjny"))), "PL100021");
    EXPECT_EQ(std::get<std::string>(r.cell(1, r.fieldIndex("NumerIdentyfikacyjny"))), "PL100001");
    EXPECT_TRUE(std::get<bool>(r.cell(1, r.fieldIndex("ZAZNACZONE"))));
    EXPECT_FALSE(std::get<bool>(r.cell(0, r.fieldIndex("ZAZNACZONE"))));
    EXPECT_EQ(std::get<std::string>(r.cell(2, r.fieldIndex("STADO"))), "002");
    EXPECT_NE(out.allText.find("Zaznaczonych: 1"), std::string::npos);
}

TEST_F(Prints, FilteredPrintOfNoAnimalsStillPreviews) {
    CapturingOutput out;
    ASSERT_TRUE(printFiltered(dm, tables, {}, ui, out));
    // The table belongs to the shared module, so it must be emptied even when there is nothing to
    // copy, or rows from an earlier filtered print would appear.
    EXPECT_EQ(dm.mdRaport1.recordCount(), 0);
    EXPECT_EQ(out.shown, 1);
    EXPECT_EQ(out.pages, 1);
    EXPECT_NE(out.allText.find("Razem zwierząt na wydruku: 0"), std::string::npos);
}

TEST_F(Prints, GetDataSetCoversTheTwentyReportSlotsOnly) {
    // Numbers outside 1 to 20 give null, although the module itself also has datasets up to 30 for
    // the total and the producer. The caller has to check for null.
    EXPECT_EQ(Get_frxDBDataset(dm, 0), nullptr);
    EXPECT_EQ(Get_frxDBDataset(dm, 21), nullptr);
    ASSERT_NE(Get_frxDBDataset(dm, 20), nullptr);
    EXPECT_EQ(Get_frxDBDataset(dm, 20)->UserName(), "frxDBDataset20");
    EXPECT_EQ(Get_frxDBDataset(dm, 1), &dm.frxDBDataset(1));
}

}  // namespace

namespace {

// The fill of each text of the prepared report's first page.
struct FillsOutput final : ReportOutput {
    // Keyed by the text itself, so if two items on the page read the same, the later one wins.
    // Tests need texts that occur once, such as the count 5 below.
    std::map<std::string, Rgba> fills;
    void attach(TfrxReport&) override {}
    void detach(TfrxReport&) override {}
    void show(TfrxReport& report) override {
        const PreparedReport& r = report.Prepared();
        if (r.pages.empty()) return;
        for (const auto& i : r.pages[0].items)
            if (i.kind == ObjectKind::Text) fills[i.text] = r.styles.at(i.style).fill;
    }
};

}  // namespace

// The group print colours the total's rows over their declared maximum as the grid does; the
// other rows, and every row without declared maxima, keep their look.
TEST_F(Prints, GroupPrintColoursTheRowsOverTheirDeclaredMaximum) {
    // Counts of 5 and 2 against maxima of 3 and 10: the first row is over its limit and gets the
    // colour, the second is not.
    addGroup(*totalGroups, 1, "Krowy mamki", "", 5);
    addGroup(*totalGroups, 17, "Krowy mleczne", "", 2);
    // Packs the colour as alpha, red, green, blue from the top byte down: 0x12, 0x34, 0x56 would
    // give 0xFF123456. The full alpha keeps it different from 0, the fill expected of uncoloured
    // rows.
    const Rgba warning = 0xFF000000u | (static_cast<Rgba>(KColors.warningColors.normal.r) << 16) |
                         (static_cast<Rgba>(KColors.warningColors.normal.g) << 8) |
                         KColors.warningColors.normal.b;
    // The declared round comes first, so the second also shows that no colour stays behind from an
    // earlier print.
    for (bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "declared" : "none declared");
        // Clears the maxima of the previous round; tables lives through both.
        tables.maksima = {};
        if (declared) {
            tables.maksima.DBRST_KRW_MMK = 3;
            tables.maksima.DBRST_KRW_MLCZNCH = 10;
        }
        FillsOutput out;
        ASSERT_TRUE(printGroups(dm, tables, "ALL", ui, out));
        ASSERT_TRUE(out.fills.count("Krowy mamki") && out.fills.count("Krowy mleczne"));
        EXPECT_EQ(out.fills["Krowy mamki"], declared ? warning : Rgba{0});
        EXPECT_EQ(out.fills["5"], declared ? warning : Rgba{0});
        EXPECT_EQ(out.fills["Krowy mleczne"], Rgba{0});
        EXPECT_NE(warning, Rgba{0});
    }
}
