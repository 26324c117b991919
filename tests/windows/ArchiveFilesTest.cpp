// The archive on Windows' files: a data folder with Polish letters, and two programs (the window
// and the command line) keeping downloads into one archive at once, which only Windows' file
// locks keep apart.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <exception>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/archive/Archive.h"
#include "app/core/ResultTables.h"
#include "app/core/TechGroups.h"
#include "app/download/DownloadView.h"
#include "app/download/HerdDownload.h"
#include "framework/tests/TempDir.h"
#include "registry/TdmIRZ_PLUS.h"

namespace {

using namespace kv;
namespace fs = std::filesystem;

// Stands in for the user at both ends: `Download` passes one to the download code, and the tests
// pass another to `Archive::open`. Questions are answered no, and each message is kept as "title:
// text", so a test can require that nothing was shown.
struct Messages : download::DownloadView {
    void message(const std::string& title, const std::string& text, MessageIcon) override {
        seen.push_back(title + ": " + text);
    }
    bool question(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> seen;
};

registry::TKodOpisRec kodOpis(const char* kod, const char* opis) {
    registry::TKodOpisRec r;
    r.kod = kod;
    r.opis = opis;
    return r;
}

// A classified download of `animals` animals in two herds, as the download leaves it.
class Download {
  public:
    // Fills two herds by hand. The loop from `h` in steps of 2 gives odd numbers to herd 001 and
    // even ones to 002, so 40 animals make 20 in each.
    Download(const std::string& producer, int animals)
        : m_registry(registry::RegistrySettings{}), m_download(m_tables, m_groups, m_registry, m_view) {
        const TDateTime welfare = EncodeDate(2026, 5, 15);
        const core::PracticeSwitches switches{true, true, true};
        m_groups.PreFill_Tables(switches, core::AgeThresholds{});
        for (int h = 1; h <= 2; ++h) {
            const std::string kod = h == 1 ? "001" : "002";
            const int slot = m_tables.takeSlot(kod);
            registry::TZZIInfoList herd;
            for (int i = h; i <= animals; i += 2) {
                registry::TZZIInfoClass a;
                char numer[24];
                // The last three digits of a nine-digit producer number go into the ear number, so
                // "012345678" with i = 1 gives PL67800000001. The two producers used below thus
                // never share an animal. `producer` must have at least six characters, or the
                // pointer runs past its end.
                std::snprintf(numer, sizeof numer, "PL%s%08d", producer.c_str() + 6, i);
                a.numerIdentyfikacyjnyZwierzecia = numer;
                a.numerDzialalnosci = producer + "-" + kod;
                a.plec = i % 3 ? kodOpis("XX", "Samica") : kodOpis("XY", "Samiec");
                // The parity of `i` is also the herd, so every animal of 001 is ML and every one
                // of 002 is MI; the MLOP of the next line, for multiples of 4, falls only in 002.
                a.typUzytkowy = i % 2 ? kodOpis("ML", "Mleczny") : kodOpis("MI", "Mięsny");
                a.kierunekUzytkownia = i % 4 ? kodOpis("ML", "Mleczny") : kodOpis("MLOP", "Mleczny do opasu");
                a.kodRasy = kodOpis("HF", "Holsztyńsko-fryzyjska");
                // Ages spread with `i`: the first animal is 67 days old on the welfare date and
                // the fortieth 1900 days, so the animals cover calves and grown cattle.
                a.dataUrodzenia = welfare - 20 - 47 * i;
                a.dataPrzybyciaDoDzialalnosci = a.dataUrodzenia + 2;
                a.czyMatka = i % 5 == 0;
                herd.push_back(a);
            }
            // A pass of its own over the whole herd, because `readOut` below is handed the ages of
            // all its calves with the very first animal.
            core::CalfAges calves(welfare);
            for (const auto& a : herd) calves.add(a);
            core::TechGroups::CountBatch counting(m_groups);
            for (auto& a : herd) {
                a.wiek = core::MyMonthsBetween(welfare, a.dataUrodzenia);
                m_groups.readOut(a, a.wiek, kod, slot, calves, m_view);
            }
        }
        download::KeptState state;
        state.producer = producer;
        state.stateDate = state.welfareDate = state.today = welfare;
        state.switches = switches;
        state.dataLoaded = true;
        m_download.showKept(state);
        m_tables.setProducent(producer, welfare, welfare, welfare, "Zakład Rolny Żółć i Świerk");
    }

    // Changes nothing in the download, so the same one can be kept again and again under different
    // times.
    archive::KeptId keepInto(archive::Archive& a, TDateTime at) const {
        return a.keep(m_tables, m_download, {}, at);
    }
    const core::ResultTables& tables() const { return m_tables; }

  private:
    // Declaration order matters: members are built from top to bottom, and `m_groups` and
    // `m_download` are given the ones above them.
    core::ResultTables m_tables;
    core::TechGroups m_groups{m_tables};
    registry::TdmIRZ_PLUS m_registry;
    Messages m_view;
    download::HerdDownload m_download;
};

// Flattens a table to one string per record, each cell followed by a bar ("a|b|"), so that
// comparing two vectors checks the cells, their order and the number of rows at once.
std::vector<std::string> rowsOf(const core::MemTable& t) {
    std::vector<std::string> rows;
    for (int r = 0; r < t.recordCount(); ++r) {
        std::string row;
        for (int f = 0; f < t.fieldCount(); ++f) row += core::MemTable::toText(t.cell(r, f)) + "|";
        rows.push_back(row);
    }
    return rows;
}

TEST(ArchiveFiles, KeptAndOpenedInAFolderWithPolishLetters) {
    test::TempDir dir;
    const fs::path file = dir / "Dane użytkownika Łódź" / "Archiwum.sqlite";
    const Download live("012345678", 40);
    Messages ui;
    archive::KeptId id = 0;
    {
        // The inner block closes this archive before the second opening, so what is read below
        // comes from the file. The test does not create the Polish-named folder itself; opening
        // the archive has to.
        auto a = archive::Archive::open(file, ui);
        id = live.keepInto(*a, EncodeDate(2026, 5, 15) + EncodeTime(9, 30, 0, 0));
    }
    ASSERT_TRUE(fs::exists(file));
    auto a = archive::Archive::open(file, ui);
    const auto kept = a->list();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].name, "Zakład Rolny Żółć i Świerk");
    EXPECT_EQ(kept[0].animals, 40);

    // Fresh tables that no download has filled, so matching rows can only have come from `load`.
    core::ResultTables tables;
    a->load(id, tables);
    for (int slot = 0; slot <= 2; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(rowsOf(tables.mdRZ(slot)), rowsOf(live.tables().mdRZ(slot)));
        EXPECT_EQ(rowsOf(tables.mdGT(slot)), rowsOf(live.tables().mdGT(slot)));
    }
    // `front()` is evaluated only when the check fails, that is, when there is a message to show.
    EXPECT_TRUE(ui.seen.empty()) << ui.seen.front();
}

// Two connections are two file handles, so Windows' byte-range locks decide between them, as
// between two processes.
TEST(ArchiveFiles, TwoProgramsKeepIntoOneArchiveAtOnce) {
    test::TempDir dir;
    const fs::path file = dir / "Archiwum.sqlite";
    Messages ui;
    auto window = archive::Archive::open(file, ui);
    auto commandLine = archive::Archive::open(file, ui);
    const Download first("012345678", 300);
    const Download second("087654321", 300);
    constexpr int kEach = 15;
    // Sized before the threads start, since each holds a reference to its own element; they are
    // read only after both joins.
    std::vector<std::string> failures(2);
    auto keepMany = [&](archive::Archive& a, const Download& d, std::string& failure) {
        // An exception leaving a thread's function would end the whole test program, so it is
        // carried out as text. The first failure also ends that thread's loop.
        try {
            // Each keeping gets its own time, a hundredth of a day (14.4 minutes) after the one
            // before.
            for (int i = 0; i < kEach; ++i) d.keepInto(a, EncodeDate(2026, 5, 15) + i / 100.0);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    };
    std::thread one(keepMany, std::ref(*window), std::cref(first), std::ref(failures[0]));
    std::thread two(keepMany, std::ref(*commandLine), std::cref(second), std::ref(failures[1]));
    one.join();
    two.join();
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
    // Each connection must also see what the other wrote: 30 entries in all, 15 of them under the
    // second producer.
    EXPECT_EQ(window->list().size(), 2u * kEach);
    EXPECT_EQ(commandLine->list("087654321").size(), static_cast<std::size_t>(kEach));
}

// A newer program has the archive open, with a schema this one does not know: the file cannot be
// moved aside while it is open, and must not be; this program goes on without an archive.
TEST(ArchiveFiles, ANewerProgramsArchiveInUseStaysWhereItIs) {
    test::TempDir dir;
    const fs::path file = dir / "Archiwum.sqlite";
    Messages ui;
    // The temporary archive creates the file and is closed at the end of this statement, leaving
    // `newer` as the only holder of it.
    archive::Archive::open(file, ui)->list();
    sqlite3* newer = nullptr;
    const std::u8string name = file.u8string();
    ASSERT_EQ(sqlite3_open(std::string(name.begin(), name.end()).c_str(), &newer), SQLITE_OK);
    // Version 99 makes the schema unknown to this program, and the row in `newer` serves to show
    // at the end that the data survived.
    ASSERT_EQ(sqlite3_exec(newer,
                           "PRAGMA journal_mode=WAL; INSERT INTO schema_version VALUES (99);"
                           " CREATE TABLE newer(x); INSERT INTO newer VALUES (1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);

    std::string error;
    try {
        archive::Archive::open(file, ui);
    } catch (const archive::ArchiveError& e) {
        error = e.what();
    }
    // If `open` throws nothing, `error` stays empty and this check fails too.
    EXPECT_NE(error.find("nie można go przenieść"), std::string::npos) << error;
    EXPECT_EQ(ui.seen, std::vector<std::string>{});
    // The three entries are the database and the -wal and -shm files that the open WAL connection
    // keeps beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3)
        << "no second archive beside the first";
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(newer, "SELECT count(*) FROM newer", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
    // The statement goes first, as `sqlite3_close` refuses with SQLITE_BUSY while one is
    // unfinalized, and the file would stay open.
    sqlite3_finalize(stmt);
    sqlite3_close(newer);
}

}  // namespace
