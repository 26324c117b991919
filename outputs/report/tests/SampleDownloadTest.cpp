/*
 * Runs a complete download over the sample registry data and checks that the printed reports agree
 * with the tables it filled. The download runs once for the suite and is shared through s_run, so
 * a test that changed its tables would affect the next one; the template folder and the message
 * recorder are new for each test. Each test prints to a PDF, extracts the text and compares it
 * with values read from the tables, so most expectations follow the sample data instead of
 * repeating its figures.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "app/download/tests/DownloadFixture.h"
#include "framework/core/AppPaths.h"
#include "outputs/report/ReportCommands.h"
#include "outputs/report/TemplateInstall.h"
#include "outputs/report/tests/TestTables.h"

using namespace kv;
using namespace kv::report;

namespace {

class SampleDownload : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::ifstream in(KV_SOURCE_DIR "/data/irzplus-sample.json");
        ASSERT_TRUE(in) << "the sample registry data";
        s_run = std::make_unique<download::test::DownloadRun>(nlohmann::json::parse(in));
        auto input = s_run->input();
        input.login = "demo";
        input.password = "demo-haslo";
        input.producer = "012345678";
        input.switches = {true, true, true};
        ASSERT_EQ(s_run->run(input), download::DownloadOutcome::Completed);
        // At least two herds are needed for the total and a single herd's section to differ.
        ASSERT_GT(s_run->tables.slotsInUse(), 1);
    }
    static void TearDownTestSuite() { s_run.reset(); }

    void SetUp() override {
        m_saved = Path_SZABLONY;
        Path_SZABLONY = m_dir.path().toStdString() + "/";
        installTemplates();
    }
    void TearDown() override { Path_SZABLONY = m_saved; }

    static int occurrences(const std::string& text, const std::string& what) {
        int n = 0;
        // The search resumes one character after the last hit, so overlapping hits count too: "aa"
        // is found twice in "aaa".
        for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }
    // Removes spaces only, so the label "  - Cielęta" becomes "- Cielęta" and keeps its dash.
    static std::string trim(std::string s) {
        while (!s.empty() && s.front() == ' ') s.erase(s.begin());
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // Some line of the text holds both pieces, the second after the first.
    static bool lineWith(const std::string& text, const std::string& a, const std::string& b) {
        std::size_t start = 0;
        while (start < text.size()) {
            // Without a final newline find gives npos; the smaller value is then the text's size,
            // so the last line is still examined.
            const std::size_t end = std::min(text.find('\n', start), text.size());
            const std::string line = text.substr(start, end - start);
            const auto pa = line.find(a);
            if (pa != std::string::npos && line.find(b, pa + a.size()) != std::string::npos) return true;
            start = end + 1;
        }
        return false;
    }

    static std::unique_ptr<download::test::DownloadRun> s_run;
    QTemporaryDir m_dir;
    std::string m_saved;
    report::test::RecordingUi ui;
};
std::unique_ptr<download::test::DownloadRun> SampleDownload::s_run;

TEST_F(SampleDownload, AnimalReportHoldsEveryAnimalInTheTotalAndInItsHerd) {
    const std::string pdf = m_dir.filePath(QStringLiteral("zwierzeta.pdf")).toStdString();
    ASSERT_GT(printAnimalsPdf(dmupfwDataBase_FR3(), s_run->tables, "ALL", pdf, ui), 0);
    const std::string text = report::test::pdfText(pdf);
    const auto numbers = download::test::column(s_run->tables.mdRZ00(), "NumerIdentyfikacyjny");
    ASSERT_FALSE(numbers.empty());
    // Two hits are one in the total and one in the animal's herd; a missing or repeated entry
    // changes the count.
    for (const auto& nr : numbers) EXPECT_EQ(occurrences(text, nr), 2) << nr;
    EXPECT_NE(text.find("Razem zwierząt ogółem: " + std::to_string(numbers.size())), std::string::npos);
    for (int n = 1; n <= s_run->tables.slotsInUse(); ++n) {
        EXPECT_NE(text.find("Stado: " + s_run->tables.slot(n).kod), std::string::npos);
        EXPECT_NE(
            text.find("Razem zwierząt w stadzie: " + std::to_string(s_run->tables.mdRZ(n).recordCount())),
            std::string::npos);
    }
    // The producer number must keep its leading zero; "12345678" would not match.
    EXPECT_NE(text.find("012345678"), std::string::npos);
}

TEST_F(SampleDownload, GroupReportShowsEveryCountedGroupAndTheTotals) {
    const std::string pdf = m_dir.filePath(QStringLiteral("grupy.pdf")).toStdString();
    ASSERT_GT(printGroupsPdf(dmupfwDataBase_FR3(), s_run->tables, "000", pdf, ui), 0);
    const std::string text = report::test::pdfText(pdf);
    const core::MemTable& gt = s_run->tables.mdGT00();
    int counted = 0;
    for (int r = 0; r < gt.recordCount(); ++r) {
        const core::FieldValue& v = gt.cell(r, gt.fieldIndex("Ilosc"));
        // An empty count is skipped before std::get<int>, which would throw on it; a count of 0 is
        // still checked.
        if (core::isNull(v)) continue;
        ++counted;
        const std::string label = trim(std::get<std::string>(gt.cell(r, gt.fieldIndex("GT"))));
        // The space before the count keeps 5 from matching the end of 15.
        EXPECT_TRUE(lineWith(text, label, " " + std::to_string(std::get<int>(v)))) << label;
    }
    // Fails the test if every count was empty and the loop compared nothing.
    EXPECT_GT(counted, 0);
    EXPECT_TRUE(lineWith(text, "Razem zwierząt ogółem:", std::to_string(download::test::sumIlosc(gt))));
}

}  // namespace
