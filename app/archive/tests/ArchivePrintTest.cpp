// The prints of a kept download opened again are those of the live download.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/archive/Archive.h"
#include "app/download/tests/DownloadFixture.h"
#include "framework/core/AppPaths.h"
#include "framework/tests/TempDir.h"
#include "outputs/report/ReportCommands.h"
#include "outputs/report/ReportDataModule.h"
#include "outputs/report/TemplateInstall.h"
#include "standin/testsupport/RecordingUi.h"

namespace kv::archive {
namespace {

using kv::test::RecordingUi;
using kv::test::TempDir;

// The file's bytes with the moment of writing blanked: the one thing two prints of the same
// tables may differ in.
std::string pdfBytes(const std::filesystem::path& pdf) {
    std::string bytes = kv::test::readBytes(pdf);
    // Overwrites what lies between the key and the closing parenthesis with as many '#', so the
    // length and all other positions stay as they were: "/CreationDate(D:2023)" becomes
    // "/CreationDate#######)".
    for (const char* key : {"/CreationDate", "/ModDate"}) {
        for (auto at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
            const auto end = bytes.find(')', at);
            // Leaves only the search for this key; the other key is still looked for.
            if (end == std::string::npos) break;
            for (auto i = at + std::strlen(key); i < end; ++i) bytes[i] = '#';
        }
    }
    return bytes;
}

TEST(ArchivePrints, KeptDownloadPrintsAsTheLiveOne) {
    TempDir dir;
    const std::string formerTemplates = Path_SZABLONY;
    // The templates path is a global, so it is set before installTemplates() and put back by the
    // Restore object, whose destructor also runs when a failed ASSERT leaves the test early.
    Path_SZABLONY = utf8FromPath(dir / "szablony") + "/";
    struct Restore {
        std::string templates;
        ~Restore() { Path_SZABLONY = templates; }
    } restore{formerTemplates};
    report::installTemplates();

    kv::test::RegistryData data;
    data.herd("001", {{"PL001", "2020-01-01"}, {"PL002", "2023-04-01", "XY", "MI", "OP"}})
        .herd("002", {{"PL003", "2019-03-03", "XX", "MM", "MM", true}, {"PL004", "2023-02-01", "XY"}});
    download::test::DownloadRun live(data.doc());
    download::DownloadInput in = live.input();
    in.switches = {true, true, true};
    // A maximum set by the caller has to travel through the archive too: the live group print
    // takes it from the download, the kept one from the loaded summary.
    in.maksima.DBRST_KRW_MMK = 1;
    ASSERT_EQ(live.run(in), download::DownloadOutcome::Completed);

    RecordingUi ui;
    auto archive = Archive::open(dir / "Archiwum.sqlite", ui);
    const KeptId id = archive->keep(live.tables, live.download, {}, Now());
    core::ResultTables kept;
    const KeptRun run = archive->load(id, kept);

    auto& dm = report::dmupfwDataBase_FR3();
    // Each choice has its own pair of files. The group prints reuse the paths of the animal
    // prints, which have been compared by then.
    for (const char* choice : {"ALL", "000", "002"}) {
        SCOPED_TRACE(choice);
        const auto livePdf = dir / ("live-" + std::string(choice) + ".pdf");
        const auto keptPdf = dir / ("kept-" + std::string(choice) + ".pdf");
        // The prints must report more than 0, so that two prints that both failed are not taken
        // for equal ones.
        ASSERT_GT(report::printAnimalsPdf(dm, live.tables, choice, utf8FromPath(livePdf), ui), 0);
        ASSERT_GT(report::printAnimalsPdf(dm, kept, choice, utf8FromPath(keptPdf), ui), 0);
        EXPECT_EQ(pdfBytes(keptPdf), pdfBytes(livePdf));
        ASSERT_GT(report::printGroupsPdf(dm, live.tables, choice, utf8FromPath(livePdf), ui,
                                         live.download.maksima()),
                  0);
        // The maxima come from the archive's summary here and not from the live download, so a
        // value lost in keeping would show as a difference in the bytes.
        ASSERT_GT(report::printGroupsPdf(dm, kept, choice, utf8FromPath(keptPdf), ui, run.summary.maksima),
                  0);
        EXPECT_EQ(pdfBytes(keptPdf), pdfBytes(livePdf));
    }
}

}  // namespace
}  // namespace kv::archive
