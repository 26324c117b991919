#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "app/archive/Archive.h"
#include "app/core/MemTable.h"
#include "app/download/tests/DownloadFixture.h"
#include "app/runs/KeptRuns.h"
#include "app/runs/ProducerRun.h"
#include "app/session/HerdSession.h"
#include "framework/core/AppPaths.h"
#include "framework/core/IniFile.h"
#include "framework/tests/TempDir.h"
#include "outputs/xls/Exports.h"
#include "standin/testsupport/RecordingUi.h"

namespace kv::archive {
namespace {

using download::test::day;
using download::test::DownloadRun;
using kv::test::AnimalSpec;
using kv::test::RecordingUi;
using kv::test::RegistryData;
using kv::test::TempDir;

// A few animals of every kind the classification tells apart.
std::vector<AnimalSpec> mixedHerd(const std::string& prefix) {
    // The prefix keeps the numbers of several herds apart: "PL1" gives PL101 to PL105. The fourth
    // animal has no birth date, so an empty value makes the round trip as well.
    std::vector<AnimalSpec> a = {
        {prefix + "01", "2018-02-01", "XX", "ML", "ML", true},
        {prefix + "02", "2023-03-20", "XY", "MI", "OP"},
        {prefix + "03", "2022-01-10", "XX", "MI", "MM"},
        {prefix + "04", "", "XY"},
        {prefix + "05", "2021-07-07", "XY", "MI", "OP"},
    };
    // The calf's mother is the first animal of the same herd, so the link stays inside the data
    // built here.
    a[1].mother = prefix + "01";
    // This animal arrived after its birth, so the two dates differ and cannot stand in for each
    // other unnoticed.
    a[2].arrived = "2022-05-01";
    return a;
}

// A second session that shows a kept download, as the window or the command line opens one.
struct KeptSession {
    explicit KeptSession(const kv::test::StandinProcess& standin) : registry(standin.settings()) {}
    // Loads the tables first and then hands the summary to the download object, which keeps the
    // state that the tables do not hold. The KeptRun is returned because the messages in it are
    // needed for the JSON comparison.
    KeptRun open(const Archive& archive, KeptId id) {
        KeptRun run = archive.load(id, tables);
        download::KeptState state;
        state.producer = run.summary.producer;
        state.stateDate = run.summary.stateDate;
        state.welfareDate = run.summary.welfareDate;
        state.maksima = run.summary.maksima;
        state.switches = run.summary.switches;
        state.errorLog = run.errorLog;
        // Derived from the number of animals: a kept download without animals is shown as one with
        // no data loaded.
        state.dataLoaded = run.summary.animals > 0;
        d.showKept(state);
        return run;
    }
    // The order of these members matters: groups refers to tables, and d refers to the four before
    // it, so they must be constructed earlier and destroyed later.
    registry::TdmIRZ_PLUS registry;
    core::ResultTables tables;
    core::TechGroups groups{tables};
    download::test::RecordingView view;
    download::HerdDownload d{tables, groups, registry, view};
};

// Collects the pieces the writer hands out into one string, so that two results can be compared as
// a whole.
std::string jsonOf(const core::ResultTables& tables, const download::HerdDownload& d,
                   const std::vector<download::RecordedMessage>& messages) {
    std::string out;
    download::writeResultJson(tables, d, messages, [&out](std::string_view piece) { out.append(piece); });
    return out;
}

// The bytes of every file the exports make of the tables, by kind.
std::vector<std::string> exportBytes(const core::ResultTables& tables, const download::HerdDownload& d,
                                     const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    xls::ExportOptions options;
    options.folder = utf8FromPath(folder);
    options.producer = tables.downloadedProducer();
    options.welfareDate = d.welfareDate();
    options.maksima = d.maksima();
    // A fixed moment, the same for both calls, so that the time of the export cannot make the live
    // and the kept files differ.
    options.now = EncodeDate(2023, 6, 1) + EncodeTime(10, 11, 12, 0);
    RecordingUi ui;
    std::vector<std::string> out;
    for (auto choice : {xls::HerdChoiceAll, xls::HerdChoiceTotal}) {
        // A workbook that was not made is an empty result and the CSV's is an empty path. Both are
        // entered as "none", so each position in the list always means the same file.
        const auto animals = xls::exportAnimalWorkbook(tables, choice, options, ui);
        const auto groups = xls::exportGroupWorkbook(tables, choice, options, ui);
        out.push_back(animals ? kv::test::readBytes(pathFromUtf8(*animals)) : "none");
        out.push_back(groups ? kv::test::readBytes(pathFromUtf8(*groups)) : "none");
    }
    const std::string csv = xls::exportFilteredCsv(tables, xls::allRecordRows(tables.mdRZ(0)), options, ui);
    out.push_back(csv.empty() ? "none" : kv::test::readBytes(pathFromUtf8(csv)));
    return out;
}

// The whole round trip for two shapes of data: a few herds with one of them empty, and more herds
// than there are slots. Each case has its own practice switches, so that a summary that returned
// defaults would be noticed.
TEST(ArchiveKeep, KeptDownloadOpensToTheSameJsonAndExports) {
    RegistryData three;
    three.herd("001", mixedHerd("PL1"))
        .herd("002", mixedHerd("PL2"))
        .herd("003", {})
        .herd("004", mixedHerd("PL4"));
    // Beyond the twentieth herd there is no slot: those herds count into the total only.
    RegistryData many;
    for (int h = 1; h <= 22; ++h) {
        char code[16];
        // Pads the herd number to three digits, so 1 becomes "001" and 22 becomes "022"; with two
        // animals in each herd the case has 44 animals.
        std::snprintf(code, sizeof code, "%03d", h);
        many.herd(code,
                  {{"PL" + std::string(code), "2020-01-01"}, {"PM" + std::string(code), "2023-01-01", "XY"}});
    }
    struct {
        const char* name;
        RegistryData data;
        core::PracticeSwitches switches;
    } cases[] = {
        {"three herds", three, {true, true, false}},
        {"twenty-two herds", many, {false, true, true}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        DownloadRun live(c.data.doc());
        download::DownloadInput in = live.input();
        in.switches = c.switches;
        // One maximum is set so that the comparison of the summary's maxima below has a value of
        // its own to find.
        in.maksima.DBRST_PSW_DO_150 = 3;
        ASSERT_EQ(live.run(in), download::DownloadOutcome::Completed);
        core::MemTable& total = live.tables.mdRZ00();
        // Guarantees that rows 0 and 2, changed next, exist.
        ASSERT_GT(total.recordCount(), 3);
        // These cells are changed after the download has finished, so the archive has to keep the
        // tables as they stand at the moment of keeping and not as the registry delivered them.
        for (int row : {0, 2}) total.updateCell(row, total.requireField(core::fld::ZAZNACZONE), true);
        // Added last, after the messages of the download itself, so that the check of
        // messages.back() below also proves that the order and the icon were kept.
        live.view.messages.push_back({"Informacja", "Zapisano do: x", MessageIcon::Information});

        RecordingUi ui;
        auto archive = Archive::open(dir / "Archiwum.sqlite", ui);
        // An explicit moment lets the summary's downloadedAt be compared exactly.
        const TDateTime at = EncodeDate(2023, 5, 15) + EncodeTime(12, 30, 0, 0);
        const KeptId id = archive->keep(live.tables, live.download, live.view.messages, at);

        KeptSession kept(live.standin);
        const KeptRun run = kept.open(*archive, id);
        // The messages are part of the result, so the kept side passes those read from the archive
        // and not the live ones.
        EXPECT_EQ(jsonOf(kept.tables, kept.d, run.messages),
                  jsonOf(live.tables, live.download, live.view.messages));
        const std::vector<std::string> liveFiles = exportBytes(live.tables, live.download, dir / "live");
        // Without this, two sides that both failed to export would count as equal.
        for (const std::string& bytes : liveFiles) EXPECT_NE(bytes, "none");
        EXPECT_EQ(exportBytes(kept.tables, kept.d, dir / "kept"), liveFiles);
        EXPECT_EQ(run.summary.animals, total.recordCount());
        EXPECT_EQ(run.summary.switches, c.switches);
        EXPECT_EQ(run.summary.maksima, in.maksima);
        EXPECT_EQ(run.summary.downloadedAt, at);
        EXPECT_EQ(run.messages.back().icon, MessageIcon::Information);
        // Goes through all slots, used or not. The read-only state is compared along with the
        // rows, since a reopened table must not become editable or locked where the live one was
        // not.
        for (int s = 0; s < core::HerdSlotCount; ++s) {
            EXPECT_EQ(kept.tables.slot(s).kod, live.tables.slot(s).kod) << s;
            EXPECT_EQ(kept.tables.mdRZ(s).recordCount(), live.tables.mdRZ(s).recordCount()) << s;
            EXPECT_EQ(kept.tables.mdGT(s).recordCount(), live.tables.mdGT(s).recordCount()) << s;
            EXPECT_EQ(kept.tables.mdRZ(s).readOnly(), live.tables.mdRZ(s).readOnly()) << s;
        }
        EXPECT_TRUE(kept.d.dataLoaded());
        EXPECT_TRUE(ui.messages.empty());
    }
}

// Two downloads of one producer and one of another, kept in that order.
struct ThreeKept : ::testing::Test {
    // Keeps the same live tables three times, one day apart, so that the downloads differ only in
    // their id, date and, after the update below, producer.
    ThreeKept() {
        RegistryData data;
        data.herd("001", mixedHerd("PL1"));
        live = std::make_unique<DownloadRun>(data.doc());
        live->run();
        archive = Archive::open(dir / "Archiwum.sqlite", ui);
        first = archive->keep(live->tables, live->download, {}, EncodeDate(2023, 5, 1));
        other = archive->keep(live->tables, live->download, {}, EncodeDate(2023, 5, 2));
        second = archive->keep(live->tables, live->download, {}, EncodeDate(2023, 5, 3));
        // The second producer: its number in the producer row.
        sqlite3* db = nullptr;
        // The live data has one producer only, so the middle download is given to another by
        // changing its row directly, through a second connection while the archive stays open.
        sqlite3_open(utf8FromPath(dir / "Archiwum.sqlite").c_str(), &db);
        sqlite3_exec(
            db, ("UPDATE downloads SET producer = '987654321' WHERE id = " + std::to_string(other)).c_str(),
            nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    TempDir dir;
    RecordingUi ui;
    std::unique_ptr<DownloadRun> live;
    // Declared after dir and ui, so it is destroyed before them: the archive is closed while its
    // folder and the ui it was opened with still exist.
    std::unique_ptr<Archive> archive;
    KeptId first = 0, other = 0, second = 0;
};

// Walks through the queries in one go because the removal at the end changes what the earlier ones
// would return.
TEST_F(ThreeKept, ListSummaryPreviousTrendAndRemove) {
    auto ids = [](const std::vector<KeptSummary>& list) {
        std::vector<KeptId> out;
        for (const auto& k : list) out.push_back(k.id);
        return out;
    };
    // The newest comes first: 3 May, 2 May, 1 May. With a producer given, the one of 2 May drops
    // out and the order stays.
    EXPECT_EQ(ids(archive->list()), (std::vector<KeptId>{second, other, first}));
    EXPECT_EQ(ids(archive->list(kv::test::Producer)), (std::vector<KeptId>{second, first}));

    const auto s = archive->summary(second);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->producer, kv::test::Producer);
    EXPECT_EQ(s->name, "Gospodarstwo Testowe");
    EXPECT_EQ(s->stateDate, day("2023-05-15"));
    EXPECT_EQ(s->welfareDate, day("2023-05-15"));
    EXPECT_EQ(s->herds, 1);
    // The one herd is mixedHerd, which has five animals.
    EXPECT_EQ(s->animals, 5);
    const core::MemTable& groups = live->tables.mdGT(0);
    // The sizes must match before the loop, which uses the row number of the group table as the
    // index into the summary's groups.
    ASSERT_EQ(s->groups.size(), static_cast<std::size_t>(groups.recordCount()));
    for (int r = 0; r < groups.recordCount(); ++r) {
        const GroupCount& g = s->groups[static_cast<std::size_t>(r)];
        EXPECT_EQ(core::FieldValue(g.id), groups.cell(r, groups.requireField(core::fld::ID)));
        EXPECT_EQ(g.gt, core::MemTable::toText(groups.cell(r, groups.requireField(core::fld::GT))));
        const core::FieldValue ilosc = groups.cell(r, groups.requireField(core::fld::Ilosc));
        // The count is absent exactly where the cell is null. A row without a count is therefore
        // not the same as a row that counted 0.
        EXPECT_EQ(g.ilosc.has_value(), !core::isNull(ilosc)) << r;
        if (g.ilosc) {
            EXPECT_EQ(core::FieldValue(*g.ilosc), ilosc);
        }
    }
    // An id that is not in the archive gives an empty result here, whereas load and remove throw
    // for one.
    EXPECT_FALSE(archive->summary(9999).has_value());

    // The previous download is looked for within the same producer: from 3 May it skips the other
    // producer's of 2 May and finds that of 1 May. The first of each producer has none.
    EXPECT_EQ(archive->previous(second), first);
    EXPECT_FALSE(archive->previous(first).has_value());
    EXPECT_FALSE(archive->previous(other).has_value());

    const auto trend = archive->trend(kv::test::Producer);
    ASSERT_EQ(trend.size(), 2u);
    // The trend runs from the oldest to the newest, the reverse of the list.
    EXPECT_EQ(trend[0].id, first);
    EXPECT_EQ(trend[1].downloadedAt, EncodeDate(2023, 5, 3));
    EXPECT_EQ(trend[1].groups.size(), s->groups.size());

    archive->remove(first);
    EXPECT_EQ(ids(archive->list()), (std::vector<KeptId>{second, other}));
    // A second removal of the same id is an error and not a silent success, and loading it fails
    // likewise.
    EXPECT_THROW(archive->remove(first), ArchiveError);
    core::ResultTables tables;
    EXPECT_THROW(archive->load(first, tables), ArchiveError);
    // With the first one gone, the remaining download of this producer has no previous one; the
    // other producer's is still not offered.
    EXPECT_FALSE(archive->previous(second).has_value());
}

// Searches the raw bytes of the database for the login, the password and the session token, so
// that it does not matter which table or column one of them might have reached.
TEST(ArchiveKeep, NeitherPasswordNorTokenIsKept) {
    TempDir dir;
    RegistryData data;
    data.herd("001", mixedHerd("PL1"));
    DownloadRun live(data.doc());
    ASSERT_EQ(live.run(), download::DownloadOutcome::Completed);
    RecordingUi ui;
    {
        // The inner block closes the archive before its files are read.
        auto archive = Archive::open(dir / "Archiwum.sqlite", ui);
        archive->keep(live.tables, live.download, live.view.messages, Now());
    }
    // With write-ahead logging SQLite puts new pages into the -wal file before they reach the main
    // one, so both are searched.
    const std::string file =
        kv::test::readBytes(dir / "Archiwum.sqlite") + kv::test::readBytes(dir / "Archiwum.sqlite-wal");
    EXPECT_EQ(file.find(kv::test::Password), std::string::npos);
    EXPECT_EQ(file.find(kv::test::Login), std::string::npos);
    // An empty token would be found at position 0 of any text and fail the next check for the
    // wrong reason.
    ASSERT_FALSE(live.registry.token().empty());
    EXPECT_EQ(file.find(live.registry.token()), std::string::npos);
}

// Herd tables that are not simply their herd's rows of the total come back as they were too.
TEST(ArchiveKeep, HerdTablesComeBackAsTheyWere) {
    RegistryData data;
    data.herd("001", mixedHerd("PL1")).herd("002", mixedHerd("PL2"));
    // Each change is made to the live tables between the download and the keeping, and the
    // expectation is always the changed state. The unchanged case shows that the comparison itself
    // holds.
    const struct {
        const char* name;
        std::function<void(core::ResultTables&)> change;
    } cases[] = {
        {"as downloaded", [](core::ResultTables&) {}},
        {"a herd row missing (its row could not be written)",
         [](core::ResultTables& t) {
             // Only the table of this herd loses the row; the total still has the animal.
             // Rebuilding the herd from the total alone would bring the row back.
             core::WritableScope w(t, t.mdRZ(1));
             t.mdRZ(1).moveTo(2);
             t.mdRZ(1).deleteRecord();
         }},
        {"a herd row that differs from the total's",
         [](core::ResultTables& t) {
             // Here the herd has all its rows, but one cell no longer agrees with the total, so a
             // comparison of row counts would not notice the difference.
             core::WritableScope w(t, t.mdRZ(2));
             t.mdRZ(2).updateCell(1, t.mdRZ(2).requireField(core::fld::GdzieRozpatrzono),
                                  std::string("inna"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadRun live(data.doc());
        ASSERT_EQ(live.run(), download::DownloadOutcome::Completed);
        c.change(live.tables);
        TempDir dir;
        RecordingUi ui;
        auto archive = Archive::open(dir / "Archiwum.sqlite", ui);
        const KeptId id = archive->keep(live.tables, live.download, {}, Now());
        core::ResultTables kept;
        archive->load(id, kept);
        // Compares the rows as JSON, which covers the values and the order together, for the
        // animals and the groups of each slot.
        for (int s = 0; s < core::HerdSlotCount; ++s) {
            EXPECT_EQ(download::tableRowsJson(kept.mdRZ(s)), download::tableRowsJson(live.tables.mdRZ(s)))
                << s;
            EXPECT_EQ(download::tableRowsJson(kept.mdGT(s)), download::tableRowsJson(live.tables.mdGT(s)))
                << s;
        }
    }
}

TEST(ArchiveSettingsTest, ReadFromTheProgramSettingsFile) {
    TempDir dir;
    const std::string formerData = Path_DATA;
    // Set before ProgramIni() and defaultArchivePath() are called, so that both lead into the
    // temporary folder; the Restore object puts the old value back however the test ends.
    Path_DATA = utf8FromPath(dir.path()) + "/";
    struct Restore {
        std::string data;
        ~Restore() { Path_DATA = data; }
    } restore{formerData};
    // An empty file gives the defaults: switched on, 0 days. A negative number such as -5 and a
    // text such as "abc" also end as 0 days, without changing whether the archive is switched on.
    const struct {
        const char* ini;
        bool enabled;
        int keepDays;
    } cases[] = {
        {"", true, 0},
        {"[Archiwum]\nWlaczone=0\nDniPrzechowywania=90\n", false, 90},
        {"[Archiwum]\nWlaczone=1\nDniPrzechowywania=-5\n", true, 0},
        {"[Archiwum]\nDniPrzechowywania=abc\n", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        // Writes the whole file anew, so no key of the case before is left in it.
        kv::test::writeBytes(pathFromUtf8(ProgramIni()), c.ini);
        const ArchiveSettings s = ArchiveSettings::fromProgramIni();
        EXPECT_EQ(s.enabled, c.enabled);
        EXPECT_EQ(s.keepDays, c.keepDays);
    }
    EXPECT_EQ(defaultArchivePath(), dir.path() / "Archiwum.sqlite");
}

// The run layer: a producer's run keeps its download in the data folder's archive, and the kept
// download opened into another session makes the same JSON result as the run wrote.
TEST(KeptRuns, ProducerRunKeepsAndOpenKeptShowsItAgain) {
    TempDir dir;
    const std::string formerData = Path_DATA;
    Path_DATA = utf8FromPath(dir.path()) + "/";
    struct Restore {
        std::string data;
        ~Restore() { Path_DATA = data; }
    } restore{formerData};

    RegistryData data;
    data.herd("001", mixedHerd("PL1")).herd("002", mixedHerd("PL2"));
    kv::test::StandinProcess standin(nlohmann::ordered_json::parse(data.doc().dump()));
    // Used only for its prepared input; the runs themselves go through their own sessions against
    // the process above.
    DownloadRun fixture(data.doc());
    // Each call opens a new session, so the second run takes nothing over from the first, and
    // writes its JSON result to a file of its own.
    auto run = [&](const std::string& json) {
        session::HerdSession s(standin.settings());
        download::test::RecordingView out;
        runs::RecordingView view(out);
        runs::ProducerRequest request;
        request.input = fixture.input();
        request.outputs.outputs = {{runs::OutputKind::Json, utf8FromPath(dir / json)}};
        return runs::runProducer(s, request, view);
    };

    // The first run has the archive switched off and writes live-0.json, the second has it on and
    // writes live-1.json. Both must succeed, as the switch decides only about keeping.
    for (const char* enabled : {"0", "1"}) {
        IniFile ini(ProgramIni());
        ini.writeString("Archiwum", "Wlaczone", enabled);
        EXPECT_TRUE(run(std::string("live-") + enabled + ".json").ok());
    }
    RecordingUi ui;
    auto archive = Archive::open(defaultArchivePath(), ui);
    const auto kept = archive->list();
    ASSERT_EQ(kept.size(), 1u) << "only the run with the archive switched on keeps its download";

    session::HerdSession other(standin.settings());
    download::test::RecordingView otherView;
    // The session needs a view before openKept shows the download in it.
    other.bind(otherView);
    const KeptRun opened = runs::openKept(other, *archive, kept[0].id);
    // Compared with the file of the second run, the only one whose download was kept.
    EXPECT_EQ(jsonOf(other.tables(), other.download(), opened.messages),
              kv::test::readBytes(dir / "live-1.json"));
    // The reopened download works with the date it was made for, 15 May 2023, and not with the day
    // on which the test runs.
    EXPECT_EQ(other.download().today(), day("2023-05-15"));
    EXPECT_TRUE(ui.messages.empty());
}

TEST(ArchiveDocuments, KeptUpdatedAndFiltered) {
    TempDir dir;
    RecordingUi ui;
    auto archive = Archive::open(dir / "Archiwum.sqlite", ui);
    // The first record has no number and an unknown outcome, as after a send whose answer did not
    // arrive.
    KeptDocument d;
    d.producer = "123456789";
    d.animal = "PL001";
    d.herd = "001";
    d.oldType = "MI";
    d.newType = "MI";
    d.oldDirection = "OP";
    d.newDirection = "MM";
    d.sentAt = "2023-05-15 10:00:00";
    d.outcome = "nieznany";
    archive->keepDocument(d);
    // The same send again (its outcome resolved): one record, updated.
    d.number = "DOK/1";
    d.outcome = "przyjęty";
    // The number and the outcome have changed while the producer, the animal and the time of
    // sending are the same, so this updates the record above instead of adding one.
    archive->keepDocument(d);
    KeptDocument other = d;
    // The same animal and time under another producer and number make a second record.
    other.producer = "987654321";
    other.number = "DOK/2";
    archive->keepDocument(other);

    auto all = archive->documents();
    ASSERT_EQ(all.size(), 2u);
    // The first field of the filter is the producer, the second asks only for documents that have
    // no status yet.
    auto mine = archive->documents({"123456789", false});
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].number, "DOK/1");
    EXPECT_EQ(mine[0].outcome, "przyjęty");
    EXPECT_EQ(mine[0].statusCode, "");

    archive->setDocumentStatus(mine[0].id, "7", "Zatwierdzony", "2023-05-16 08:00:00");
    // With an empty producer the filter covers all of them. DOK/1 was given a status just above,
    // so DOK/2 alone remains.
    const auto open = archive->documents({{}, true});
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].number, "DOK/2");
    mine = archive->documents({"123456789", false});
    EXPECT_EQ(mine[0].statusText, "Zatwierdzony");
    EXPECT_EQ(mine[0].statusReadAt, "2023-05-16 08:00:00");
    // A status for an id that does not exist is refused, so an answer cannot get lost unnoticed.
    EXPECT_THROW(archive->setDocumentStatus(4711, "7", "Zatwierdzony", ""), ArchiveError);
}

}  // namespace
}  // namespace kv::archive
