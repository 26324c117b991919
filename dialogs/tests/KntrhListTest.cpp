#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "dialogs/core/KntrhCli.h"
#include "dialogs/core/KntrhList.h"
#include "framework/core/AtomicFile.h"
#include "framework/core/Codepage.h"
#include "framework/core/Errors.h"
#include "standin/testsupport/RecordingUi.h"

namespace fs = std::filesystem;
using kv::dialogs::KntrhDane;
using kv::dialogs::KntrhList;
using kv::dialogs::KntrhRecord;
using kv::test::RecordingUi;

namespace {

// Its length, six, is the period of the scrambling in scramble(). A list opened with a different
// key than the one used here would not give the plain passwords back.
const std::string Key = "Kx7#qZ";

// A writer of the list format that shares no code with the program: raw code page 1250 bytes,
// little-endian integers, the password scrambled here with a fixed start value.
struct RawEntry {
    std::int32_t id;
    std::string nazwa;  // code page 1250 bytes
    std::string login;
    // At most 14 bytes: scrambled it takes 2 + 2 * 14 = 30 digits, which is all the field holds.
    std::string haslo;  // code page 1250 bytes, plain
    std::string producent;
    // Stored in the order of the fields of KntrhMaksima: maks[0] comes back as DBRST_KRW_MMK and
    // maks[6] as DBRST_KRW_MLCZNCH.
    std::int32_t maks[7];
};

// Writes the start value as two hexadecimal digits, then two digits for each byte. Each step feeds
// on the previous result, so the reader needs the leading pair to begin. With start 0xC7 the
// password "a" gives "C762": (199 + 97) % 255 = 41, and 41 ^ 'K' (75) = 98 = 0x62. An empty
// password is just "C7".
std::string scramble(const std::string& plain, int start) {
    static const char* hex = "0123456789ABCDEF";
    int s = start;
    std::string out{hex[s >> 4], hex[s & 15]};
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const int p = static_cast<unsigned char>(plain[i]);
        const int k = static_cast<unsigned char>(Key[i % Key.size()]);
        // The remainder is at most 254 and the key is ASCII, so s stays within 8 bits and both
        // digit lookups stay inside the table.
        s = ((s + p) % 255) ^ k;
        out += hex[s >> 4];
        out += hex[s & 15];
    }
    return out;
}

// Lays out one 156-byte record: ID at 0, name at 4, login at 55, scrambled password at 86,
// producer number at 117 and seven integers from 128. Each text is a length byte followed by its
// field, and the next item starts right after that field, so the filler survives only in the
// unused tails of the texts.
std::string rawRecord(const RawEntry& e) {
    std::string r(156, '\x5A');  // padding bytes carry no meaning, so they are not zero here
    auto putInt = [&r](std::size_t at, std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        r[at] = char(u & 0xFF), r[at + 1] = char((u >> 8) & 0xFF), r[at + 2] = char((u >> 16) & 0xFF),
        r[at + 3] = char(u >> 24);
    };
    // The replacement is as long as the text, so the record keeps its size. Nothing is cut here: a
    // text wider than its field would run into the next one, so entries must respect 50, 30, 30
    // and 10 bytes.
    auto putText = [&r](std::size_t at, const std::string& t) {
        r[at] = char(t.size());
        r.replace(at + 1, t.size(), t);
    };
    putInt(0, e.id);
    putText(4, e.nazwa);
    putText(55, e.login);
    putText(86, scramble(e.haslo, 0xC7));
    putText(117, e.producent);
    for (int i = 0; i < 7; ++i) putInt(128 + 4 * i, e.maks[i]);
    return r;
}

// The login carries the ID, so a record read at the wrong offset shows up. The producer number
// fills its ten bytes completely.
RawEntry raw(std::int32_t id, std::string nazwa) {
    return RawEntry{id,      std::move(nazwa), "login" + std::to_string(id),
                    "haslo", "0123456789",     {0, 0, 0, 0, 0, 0, 0}};
}

// Sets the first and the last of the seven limits to different values, so that a shift in the
// integer block is noticed.
KntrhDane dane(std::string nazwa, std::string haslo = "tajne") {
    KntrhDane d;
    d.NAZWA = std::move(nazwa);
    d.LOGIN = "jan.kowalski";
    d.HASLO = std::move(haslo);
    d.PRODUCENT = "012345678";
    d.maksima.DBRST_KRW_MMK = 7;
    d.maksima.DBRST_KRW_MLCZNCH = 1200;
    return d;
}

// Gives each test an empty folder and a RecordingUi. The test name and the process ID in the
// folder name keep test processes running side by side apart.
class KntrhListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() /
                 ("kv_kntrh_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        // A folder of the same name may remain from a run that ended before TearDown.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    KntrhList list() const { return KntrhList(folder, Key); }
    fs::path dat() const { return folder / "KNTRH_V002.DAT"; }
    fs::path sav() const { return folder / "KNTRH_V002.SAV"; }
    // The filtered copy a delete makes before it replaces the list. It stays after a successful
    // delete and is removed when the final write fails.
    fs::path tmp() const { return folder / "KNTRH_V002.~DAT"; }

    void writeFile(const fs::path& p, const std::string& bytes) const {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be read back at once. Existing content is replaced.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string fileBytes(const fs::path& p) const {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The tail goes after the last whole record. If its length is not a multiple of 156, the file
    // counts as damaged.
    void writeRaw(std::initializer_list<RawEntry> entries, const std::string& tail = {}) const {
        std::string bytes;
        for (const RawEntry& e : entries) bytes += rawRecord(e);
        writeFile(dat(), bytes + tail);
    }
    // Only the list's own files may be in the folder: no temporaries left behind. The lock
    // file, which every change creates and leaves, is not listed.
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename() != "KNTRH_V002.LCK") names.push_back(e.path().filename().string());
        // A directory iterator gives names in no particular order, so they are sorted for
        // comparison.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder;
    RecordingUi ui;
};

TEST_F(KntrhListTest, MissingFileIsAnEmptyListAndTheFirstEntryGetsIdOne) {
    KntrhList l = list();
    EXPECT_TRUE(l.ReadData(ui).empty());
    EXPECT_EQ(l.nextId(), 1);

    EXPECT_EQ(l.add(dane("Gospodarstwo"), ui), 1);
    // 4 for the ID, 51 + 31 + 31 + 11 for the texts with their length bytes, and 28 for the seven
    // integers.
    EXPECT_EQ(fs::file_size(dat()), 156u);
    const auto records = l.ReadData(ui);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].ID, 1);
    EXPECT_TRUE(ui.log.empty());
    EXPECT_EQ(folderNames(), std::vector<std::string>{"KNTRH_V002.DAT"});
}

TEST_F(KntrhListTest, NewEntryGetsTheLargestIdPlusOne) {
    writeRaw({raw(5, "C"), raw(1, "A"), raw(2, "B")});
    KntrhList l = list();
    // Neither the number of records (3) nor the ID of the last one (2) decides: the largest ID is
    // 5, so the next is 6.
    EXPECT_EQ(l.nextId(), 6);
    EXPECT_EQ(l.add(dane("D"), ui), 6);
    const auto bytes = fileBytes(dat());
    ASSERT_EQ(bytes.size(), 4 * 156u);
    // Appending keeps the existing records byte for byte.
    EXPECT_EQ(bytes.substr(0, 156), rawRecord(raw(5, "C")));
    // ReadData sorts by name, and "D" comes after A, B and C.
    EXPECT_EQ(l.ReadData(ui).back().ID, 6);
}

// Fills the texts beyond their widths to see where each is cut, and gives the integers distinct
// values, one of them negative, to check order and sign.
TEST_F(KntrhListTest, RecordLayoutIsByteExact) {
    KntrhList l = list();
    KntrhDane d = dane(std::string(60, 'N'), "Abcdefghij");
    d.NAZWA = "Łąka " + std::string(55, 'x');  // 60 characters, two outside ASCII
    d.LOGIN = std::string(35, 'L');
    d.PRODUCENT = "PL123456789012";
    d.maksima = {1, 2, 3, 4, 5, 6, -7};
    ASSERT_EQ(l.add(d, ui), 1);

    const std::string b = fileBytes(dat());
    ASSERT_EQ(b.size(), 156u);
    auto u8 = [&b](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    // The top byte is widened to unsigned before the shift, because shifting a byte of 0x80 or
    // more by 24 would not fit a signed int.
    auto i32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(u8(at) | u8(at + 1) << 8 | u8(at + 2) << 16 |
                                         std::uint32_t(u8(at + 3)) << 24);
    };
    EXPECT_EQ(i32(0), 1);
    // Name: 60 characters stored as the first 50, in code page 1250 (Ł = A3, ą = B9).
    EXPECT_EQ(u8(4), 50);
    // One byte for each Polish letter shows that the text is converted before it is cut. Cutting
    // the UTF-8 form to 50 bytes would keep only 48 characters.
    EXPECT_EQ(u8(5), 0xA3);
    EXPECT_EQ(u8(6), 0xB9);
    // The two letters checked above, "ka " and 45 times x make up the 50 bytes.
    EXPECT_EQ(b.substr(7, 48), "ka " + std::string(45, 'x'));
    EXPECT_EQ(u8(55), 30);
    EXPECT_EQ(b.substr(56, 30), std::string(30, 'L'));
    // A 10-character password is 22 upper-case hexadecimal digits.
    EXPECT_EQ(u8(86), 22);
    // The start value changes from write to write, so only the length and the alphabet can be
    // checked here; the plain password is compared after decoding below.
    const std::string scrambled = b.substr(87, 22);
    EXPECT_EQ(scrambled.find_first_not_of("0123456789ABCDEF"), std::string::npos) << scrambled;
    EXPECT_EQ(u8(117), 10);
    EXPECT_EQ(b.substr(118, 10), "PL12345678");
    const std::int32_t maks[] = {1, 2, 3, 4, 5, 6, -7};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(i32(128 + 4 * i), maks[i]) << i;

    const auto records = l.ReadData(ui);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].NAZWA, "Łąka " + std::string(45, 'x'));
    EXPECT_EQ(l.dane(records[0]).HASLO, "Abcdefghij");
}

TEST_F(KntrhListTest, ReadsAFileOfTheIndependentWriter) {
    RawEntry a{3,           "\xA3\xB9ka \xAF\xF3\xB3ta", "jan", "P\xB9s\xB3o!",
               "987654321", {10, 20, 30, 40, 50, 60, 70}};
    RawEntry b{-4, "Mak", "", "", "", {-1, 0, 0, 0, 0, 0, 2147483647}};
    RawEntry c{9, "lis", "ola", std::string(14, 'z'), "1", {0, 0, 0, 0, 0, 0, 0}};
    writeRaw({a, b, c});
    KntrhList l = list();

    const auto records = l.ReadData(ui);
    EXPECT_TRUE(ui.log.empty());
    ASSERT_EQ(records.size(), 3u);
    // Sorted by name, case-blind and in Polish order: L before Ł before M.
    EXPECT_EQ(records[0].NAZWA, "lis");
    EXPECT_EQ(records[1].NAZWA, "Łąka Żółta");
    EXPECT_EQ(records[2].NAZWA, "Mak");

    const KntrhDane d = l.dane(records[1]);
    EXPECT_EQ(records[1].ID, 3);
    EXPECT_EQ(d.LOGIN, "jan");
    EXPECT_EQ(d.HASLO, "Pąsło!");
    EXPECT_EQ(d.PRODUCENT, "987654321");
    EXPECT_EQ(d.maksima, (kv::core::KntrhMaksima{10, 20, 30, 40, 50, 60, 70}));
    EXPECT_EQ(records[2].ID, -4);
    EXPECT_EQ(records[2].maksima.DBRST_KRW_MMK, -1);
    EXPECT_EQ(records[2].maksima.DBRST_KRW_MLCZNCH, 2147483647);
    EXPECT_EQ(l.dane(records[0]).HASLO, std::string(14, 'z'));
}

TEST_F(KntrhListTest, LengthByteBeyondItsFieldIsCutToTheField) {
    std::string r = rawRecord(raw(1, "A"));
    r[4] = char(200);  // name length larger than the 50 the field holds
    writeFile(dat(), r);
    const auto records = list().ReadData(ui);
    ASSERT_EQ(records.size(), 1u);
    // The letter A and the 49 filler bytes after it. The login is still found, because fields are
    // read at fixed offsets and not after the stated length.
    EXPECT_EQ(records[0].NAZWA.size(), 50u);
    EXPECT_EQ(records[0].LOGIN, "login1");
}

TEST_F(KntrhListTest, PasswordsUpToFourteenCharactersRoundTrip) {
    KntrhList l = list();
    for (const std::string& haslo : {std::string("a"), std::string("Zażółć123"), std::string(14, '#')}) {
        const std::int32_t id = l.add(dane("N", haslo), ui);
        const auto rec = l.find(id);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->PASSWORD.size(), 2 + 2 * kv::dialogs::kntrh::ansiLength(haslo));
        EXPECT_EQ(l.dane(*rec).HASLO, haslo);
    }
}

TEST_F(KntrhListTest, PasswordTheListCannotKeepIsRefusedAndNothingIsWritten) {
    KntrhList l = list();
    ASSERT_EQ(l.add(dane("A"), ui), 1);
    const std::string before = fileBytes(dat());
    try {
        l.add(dane("B", std::string(129, 'p')), ui);
        FAIL() << "no error";
    } catch (const kv::KvError& e) {
        EXPECT_STREQ(e.what(), "Hasło może mieć najwyżej 128 znaków");
    }
    std::string polish;
    for (int i = 0; i < 129; ++i) polish += "ą";
    EXPECT_THROW(l.edit(1, dane("A", polish), ui), kv::KvError);
    // Scrambled as code page 1250, "ñ" would come back as "?": another password.
    try {
        l.edit(1, dane("A", "Núñez-2027"), ui);
        FAIL() << "no error";
    } catch (const kv::KvError& e) {
        EXPECT_STREQ(e.what(), "Hasło zawiera znaki, których nie można zapisać na liście kontrahentów");
    }
    EXPECT_EQ(fileBytes(dat()), before);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"KNTRH_V002.DAT"});
}

const std::string FortyChars = "Zażółć gęślą jaźń, 40 znaków: ŁÓDŹ 2027!";

fs::path has(const fs::path& folder) {
    return folder / "KNTRH_V002.HAS";
}

// A password the record cannot hold: the record as an older program reads it, with an empty
// password field and everything else in place, and the password scrambled as the record would
// hold it in the file beside, which only the owner can read.
TEST_F(KntrhListTest, FortyCharacterPasswordIsKeptBesideTheRecordAndReadAfterARestart) {
    ASSERT_EQ(kv::dialogs::kntrh::ansiLength(FortyChars), 40u);
    {
        KntrhList l = list();
        ASSERT_EQ(l.add(dane("Alfa"), ui), 1);
        ASSERT_EQ(l.add(dane("Beta", FortyChars), ui), 2);
    }
    KntrhList l = list();
    const auto beta = l.find(2);
    ASSERT_TRUE(beta);
    EXPECT_EQ(l.dane(*beta), dane("Beta", FortyChars));
    EXPECT_EQ(l.dane(*l.find(1)).HASLO, "tajne");
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"KNTRH_V002.DAT", "KNTRH_V002.HAS"}));

    const std::string bytes = fileBytes(dat());
    ASSERT_EQ(bytes.size(), 2 * 156u);
    const std::string old = bytes.substr(156);
    EXPECT_EQ(old.substr(4, 5), std::string("\x04"
                                            "Beta"));
    EXPECT_EQ(old.substr(55, 13), std::string("\x0C"
                                              "jan.kowalski"));
    EXPECT_EQ(old[86], '\0') << "an empty password field";
    EXPECT_EQ(old.substr(117, 10), std::string("\x09"
                                               "012345678"));

    const std::string side = fileBytes(has(folder));
    ASSERT_EQ(side.size(), 2 + 2 + 2 * 40 + 2) << side;
    EXPECT_EQ(side.substr(0, 2), "2=");
    EXPECT_EQ(side.substr(side.size() - 2), "\r\n");
    const std::string scrambled = side.substr(2, 2 + 2 * 40);
    EXPECT_EQ(scramble(kv::utf8ToCp1250(FortyChars), std::stoi(scrambled.substr(0, 2), nullptr, 16)),
              scrambled);
    struct stat st {};
    ASSERT_EQ(::stat(has(folder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(KntrhListTest, LongPasswordFollowsEditsDeletesAndAnOlderProgramsEdit) {
    KntrhList l = list();
    ASSERT_EQ(l.add(dane("Alfa", FortyChars), ui), 1);
    ASSERT_EQ(l.add(dane("Beta", FortyChars + "?"), ui), 2);
    ASSERT_TRUE(l.edit(1, dane("Alfa", "krotkie"), ui));
    EXPECT_EQ(l.dane(*l.find(1)).HASLO, "krotkie");
    EXPECT_EQ(l.dane(*l.find(2)).HASLO, FortyChars + "?");
    EXPECT_EQ(fileBytes(has(folder)).substr(0, 2), "2=") << "only Beta's line is left";

    ui.answers = {true};
    ASSERT_TRUE(l.remove(*l.find(2), ui));
    EXPECT_FALSE(fs::exists(has(folder)));

    // An older program that edits the entry writes its own password into the record, which then
    // counts; the stale line goes with the next change.
    ASSERT_TRUE(l.edit(1, dane("Alfa", FortyChars), ui));
    std::string bytes = fileBytes(dat());
    bytes.replace(0, 156, rawRecord(raw(1, "Alfa")));
    writeFile(dat(), bytes);
    EXPECT_EQ(l.dane(*l.find(1)).HASLO, "haslo");
    l.add(dane("Gamma"), ui);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"KNTRH_V002.DAT"});
    // A line that is not the list's own is passed over.
    ASSERT_TRUE(l.edit(1, dane("Alfa", FortyChars), ui));
    writeFile(has(folder), "1=ZZ" + std::string(80, '0') + "\r\nx=00\r\n");
    EXPECT_EQ(l.dane(*l.find(1)).HASLO, "");
}

// The neighbours must match byte for byte, filler and scrambled password included. Decoding and
// encoding them again would change both, so the other records have to be carried over as raw
// bytes.
TEST_F(KntrhListTest, EditOverwritesOnlyTheEntryInPlace) {
    writeRaw({raw(1, "A"), raw(2, "B"), raw(3, "C")});
    KntrhList l = list();
    KntrhDane d = dane("Bis", "nowe");
    d.maksima.DBRST_PSW_OD_300_DO_450 = 45;
    ASSERT_TRUE(l.edit(2, d, ui));
    const std::string b = fileBytes(dat());
    ASSERT_EQ(b.size(), 3 * 156u);
    EXPECT_EQ(b.substr(0, 156), rawRecord(raw(1, "A")));
    // The third record starts at 2 * 156 = 312.
    EXPECT_EQ(b.substr(312, 156), rawRecord(raw(3, "C")));
    const auto rec = l.find(2);
    ASSERT_TRUE(rec);
    EXPECT_EQ(l.dane(*rec), d);
    EXPECT_TRUE(ui.log.empty());
}

TEST_F(KntrhListTest, EditOfAMissingEntryReportsAndChangesNothing) {
    writeRaw({raw(1, "A")});
    const std::string before = fileBytes(dat());
    // The ID is looked up before anything is written; a miss gives one error message and false,
    // not a new entry.
    EXPECT_FALSE(list().edit(7, dane("X"), ui));
    ASSERT_EQ(ui.log.size(), 1u);
    EXPECT_EQ(ui.log[0].title, "Błąd");
    EXPECT_EQ(ui.log[0].text, "Błąd odnalezienia edytowanej pozycji");
    EXPECT_EQ(ui.log[0].icon, kv::MessageIcon::Error);
    EXPECT_EQ(fileBytes(dat()), before);
}

TEST_F(KntrhListTest, DeletingTheOnlyEntryLeavesAnEmptyFile) {
    writeRaw({raw(1, "A")});
    KntrhList l = list();
    ui.answers = {true};
    EXPECT_TRUE(l.remove(*l.find(1), ui));
    // The list becomes a file of zero length and is not deleted; it then reads as an empty list
    // without a message.
    EXPECT_EQ(fs::file_size(dat()), 0u);
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"Czy usunąć producenta „A”?"});
    EXPECT_EQ(ui.log[0].title, "Pytanie");
    EXPECT_EQ(ui.log[0].kind, "confirm");
    // The backup is gone once the new list is in place; the filtered copy stays.
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"KNTRH_V002.DAT", "KNTRH_V002.~DAT"}));
    EXPECT_TRUE(l.ReadData(ui).empty());
}

TEST_F(KntrhListTest, DeleteRemovesEveryRecordWithTheIdAndKeepsTheOrder) {
    // Duplicate IDs can occur in a file. Both records with ID 4 go, and B stays before A, which
    // shows that the file keeps its own order and not the sorted one of ReadData.
    writeRaw({raw(4, "D"), raw(2, "B"), raw(4, "D2"), raw(1, "A")});
    KntrhList l = list();
    ui.answers = {true};
    ASSERT_TRUE(l.remove(*l.find(4), ui));
    EXPECT_EQ(fileBytes(dat()), rawRecord(raw(2, "B")) + rawRecord(raw(1, "A")));
    EXPECT_EQ(fileBytes(tmp()), fileBytes(dat()));
}

TEST_F(KntrhListTest, DeleteAnsweredNoOrWithoutANameChangesNothing) {
    writeRaw({raw(1, "A"), raw(2, "")});
    const std::string before = fileBytes(dat());
    KntrhList l = list();
    // With no answer queued the question counts as No.
    EXPECT_FALSE(l.remove(*l.find(1), ui));  // answered No
    EXPECT_EQ(ui.log.size(), 1u);
    ui.answers = {true};
    EXPECT_FALSE(l.remove(*l.find(2), ui));  // an entry without a name is not offered for deletion
    // The log has not grown, so the queued Yes was not even asked for.
    EXPECT_EQ(ui.log.size(), 1u);
    EXPECT_EQ(fileBytes(dat()), before);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"KNTRH_V002.DAT"});
}

// A backup still on disk means that an earlier delete did not finish, and it may be the only whole
// copy of that list. The delete asks about it after its own confirmation and before any write, so
// No leaves both files untouched.
TEST_F(KntrhListTest, LeftoverBackupAsksBeforeItIsOverwritten) {
    const std::string question =
        "Znaleziono nie usunięte zabezpieczenie. Nadpisac? (Nie nadpisanie przerwie proces zapisu)";
    writeRaw({raw(1, "A"), raw(2, "B")});
    const std::string before = fileBytes(dat());
    writeFile(sav(), "old backup");
    KntrhList l = list();

    ui.answers = {true, false};
    EXPECT_FALSE(l.remove(*l.find(1), ui));
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Czy usunąć producenta „A”?", question}));
    EXPECT_EQ(ui.log[1].title, "Pytanie");
    EXPECT_EQ(fileBytes(dat()), before);
    EXPECT_EQ(fileBytes(sav()), "old backup");

    ui.log.clear();
    ui.answers = {true, true};
    EXPECT_TRUE(l.remove(*l.find(1), ui));
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Czy usunąć producenta „A”?", question}));
    EXPECT_EQ(fileBytes(dat()), rawRecord(raw(2, "B")));
    EXPECT_FALSE(fs::exists(sav()));
}

// The folder in place of the backup also counts as a leftover one, hence three messages: the
// confirmation, the overwrite question and the error. The backup comes before the filtered copy,
// so no such copy exists afterwards.
TEST_F(KntrhListTest, FailedBackupStopsTheDelete) {
    writeRaw({raw(1, "A")});
    const std::string before = fileBytes(dat());
    fs::create_directory(sav());  // nothing can replace a folder with a file
    ui.answers = {true, true};
    KntrhList l = list();
    EXPECT_FALSE(l.remove(*l.find(1), ui));
    ASSERT_EQ(ui.log.size(), 3u);
    EXPECT_EQ(ui.log[2].title, "Błąd");
    EXPECT_EQ(ui.log[2].text, "Bląd tworzenia zabezpieczenia");
    EXPECT_EQ(ui.log[2].icon, kv::MessageIcon::Error);
    EXPECT_EQ(fileBytes(dat()), before);
    EXPECT_FALSE(fs::exists(tmp()));
}

TEST_F(KntrhListTest, FailedRewriteKeepsTheListAndTheBackup) {
    writeRaw({raw(1, "A"), raw(2, "B")});
    const std::string before = fileBytes(dat());
    // A folder under the name of the filtered copy makes that write fail once the backup is
    // already written.
    fs::create_directory(tmp());
    ui.answers = {true};
    KntrhList l = list();
    EXPECT_FALSE(l.remove(*l.find(1), ui));
    ASSERT_EQ(ui.log.size(), 2u);
    EXPECT_EQ(ui.log[1].text, "Bląd zapisu");
    EXPECT_EQ(fileBytes(dat()), before);
    EXPECT_EQ(fileBytes(sav()), before);
    // The next delete reports the backup left behind.
    fs::remove(tmp());
    ui.log.clear();
    // Two answers are needed this time: one for the delete and one for overwriting the backup.
    ui.answers = {true, true};
    EXPECT_TRUE(l.remove(*l.find(1), ui));
    EXPECT_EQ(ui.log.size(), 2u);
    EXPECT_EQ(fileBytes(dat()), rawRecord(raw(2, "B")));
}

TEST_F(KntrhListTest, DamagedFileIsReportedShownAndNotRewrittenUnconfirmed) {
    // 2 * 156 + 10 = 322 bytes, so two whole records are followed by a remainder that is not a
    // record.
    writeRaw({raw(1, "A"), raw(2, "B")}, std::string(10, '\x01'));
    const std::string before = fileBytes(dat());
    KntrhList l = list();

    const auto records = l.ReadData(ui);
    EXPECT_EQ(records.size(), 2u);
    ASSERT_EQ(ui.log.size(), 1u);
    EXPECT_EQ(ui.log[0].title, "Błąd");
    EXPECT_EQ(ui.log[0].text, "Uszkodzony plik listy kontrahentów: " + dat().string());
    EXPECT_EQ(l.nextId(), 3);

    // Every write asks first; No leaves the file as it is.
    ui.log.clear();
    // Zero is the result of an add that was refused; real IDs given out by add start at 1.
    EXPECT_EQ(l.add(dane("C"), ui), 0);
    EXPECT_FALSE(l.edit(1, dane("A2"), ui));
    ui.answers = {true, false};
    EXPECT_FALSE(l.remove(records[0], ui));
    EXPECT_EQ(ui.log.size(), 4u);
    // Entry 2 is the delete's own confirmation, answered Yes; the question about the damaged file
    // follows it as entry 3. Only the start of the text is compared.
    for (std::size_t i : {0u, 1u, 3u}) {
        EXPECT_EQ(ui.log[i].kind, "question");
        EXPECT_EQ(ui.log[i].text.rfind("Uszkodzony plik listy kontrahentów: " + dat().string(), 0), 0u);
    }
    EXPECT_EQ(fileBytes(dat()), before);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"KNTRH_V002.DAT"});

    // Yes writes the whole records only.
    ui.answers = {true};
    EXPECT_EQ(l.add(dane("C"), ui), 3);
    // The ten stray bytes are dropped and the new record takes their place, which makes the file
    // whole again.
    EXPECT_EQ(fs::file_size(dat()), 3 * 156u);
    EXPECT_EQ(fileBytes(dat()).substr(0, 312), before.substr(0, 312));
    ui.log.clear();
    EXPECT_EQ(l.ReadData(ui).size(), 3u);
    EXPECT_TRUE(ui.log.empty());
}

TEST_F(KntrhListTest, DeleteOfADamagedFileKeepsTheDamagedOriginalUntilDone) {
    writeRaw({raw(1, "A"), raw(2, "B")}, "xyz");
    // The first Yes confirms the delete, the second allows writing a damaged list. The three stray
    // bytes disappear together with record 2.
    ui.answers = {true, true};
    KntrhList l = list();
    ASSERT_TRUE(l.remove(*l.find(2), ui));
    EXPECT_EQ(fileBytes(dat()), rawRecord(raw(1, "A")));
}

TEST_F(KntrhListTest, ProducersListingNeverShowsPasswords) {
    writeRaw(
        {RawEntry{2, "Zenon", "zen", "sekret1", "222", {}}, RawEntry{1, "Adam", "ad", "sekret2", "111", {}}});
    KntrhList l = list();
    std::ostringstream out;
    EXPECT_EQ(kv::dialogs::printProducers(l, out, ui), 0);
    EXPECT_EQ(out.str(), "ID\tNazwa\tLogin\tNr producenta\n1\tAdam\tad\t111\n2\tZenon\tzen\t222\n");
    for (const auto& r : l.read().records) EXPECT_EQ(out.str().find(r.PASSWORD), std::string::npos);

    const auto c = kv::dialogs::kntrhCredentials(l, 2, ui);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->login, "zen");
    EXPECT_EQ(c->password, "sekret1");
    EXPECT_EQ(c->producent, "222");
    EXPECT_FALSE(kv::dialogs::kntrhCredentials(l, 3, ui));
    EXPECT_TRUE(ui.log.empty());
}

// Two processes adding at once: each change reads and rewrites the whole list under the lock,
// so no entry is lost and no ID is handed out twice.
TEST_F(KntrhListTest, ConcurrentAddsKeepEveryEntryWithUniqueIds) {
    constexpr int Writers = 2, AddsEach = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < Writers; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            RecordingUi childUi;
            KntrhList l(folder, Key);
            int status = 0;
            for (int i = 0; i < AddsEach; ++i)
                if (l.add(dane("W" + std::to_string(w) + "-" + std::to_string(i)), childUi) <= 0) status = 1;
            // The child must leave through _exit: returning would run TearDown and delete the
            // folder while the other process is still writing. Its failures reach the parent only
            // through the exit status.
            _exit(status);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto records = list().read().records;
    EXPECT_EQ(records.size(), static_cast<std::size_t>(Writers * AddsEach));
    std::set<std::int32_t> ids;
    std::set<std::string> names;
    for (const auto& r : records) ids.insert(r.ID), names.insert(r.NAZWA);
    EXPECT_EQ(ids.size(), records.size());
    EXPECT_EQ(names.size(), records.size());
    // 2 * 40 = 80 different IDs, each above zero, with 80 as the largest, can only be 1 to 80
    // without a gap. Had two processes read the same list before writing, an ID would repeat or an
    // entry would be missing.
    EXPECT_EQ(*ids.rbegin(), Writers * AddsEach);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"KNTRH_V002.DAT"});
}

// The list holds the scrambled passwords, which anyone with the program can unscramble.
TEST_F(KntrhListTest, ListBackupAndLockAreReadableByTheOwnerOnly) {
    auto mode = [](const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 0777;
    };
    writeRaw({raw(1, "A"), raw(2, "B")});
    // Starts from a file others can read, so that the rewrite has to narrow the permissions and
    // not take them over.
    fs::permissions(dat(), fs::perms(0644));
    KntrhList l = list();
    l.add(dane("C"), ui);
    EXPECT_EQ(mode(dat()), 0600u);
    EXPECT_EQ(mode(folder / "KNTRH_V002.LCK"), 0600u);
    // A delete whose rewrite fails keeps its backup.
    fs::create_directory(tmp());
    ui.answers = {true};
    EXPECT_FALSE(l.remove(*l.find(1), ui));
    EXPECT_EQ(mode(sav()), 0600u);
    fs::remove(tmp());
    // The failed delete left its backup, so the second question has to be answered too.
    ui.answers = {true, true};
    EXPECT_TRUE(l.remove(*l.find(1), ui));
    EXPECT_EQ(mode(dat()), 0600u);
    EXPECT_EQ(mode(tmp()), 0600u);
}

TEST_F(KntrhListTest, FailedSaveLeavesNoCopyAndTheNextSaveSweepsLeftovers) {
    writeRaw({raw(1, "A"), raw(2, "B")});
    const std::string before = fileBytes(dat());
    KntrhList l = list();
    // The delete writes the backup, the filtered copy, then the list: the last write fails.
    int writes = 0;
    // Only the "written" steps are counted, one for each atomic write, so the third belongs to the
    // list itself. Throwing there leaves the old list in place.
    kv::setAtomicWriteStepHook([&writes](std::string_view step) {
        if (step == "written" && ++writes == 3) throw kv::IoError("dysk pełny", "");
    });
    ui.answers = {true};
    EXPECT_FALSE(l.remove(*l.find(1), ui));
    // The hook is global and holds a reference to a local counter, so it must be removed before
    // the test ends.
    kv::setAtomicWriteStepHook({});
    EXPECT_EQ(ui.texts().back(), "Bląd zapisu");
    EXPECT_EQ(fileBytes(dat()), before);
    // The filtered copy is gone after the failure, while the backup stays for the next delete to
    // ask about.
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"KNTRH_V002.DAT", "KNTRH_V002.SAV"}));

    // What a process that died while writing leaves: the temporaries of atomic writes and the
    // filtered copy. Files of other names stay.
    for (const char* name : {"KNTRH_V002.DAT.Ab12Cd", "KNTRH_V002.SAV.x9y8z7", "KNTRH_V002.~DAT.QQQQQQ",
                             "KNTRH_V002.~DAT", "KNTRH_V002.DAT.kopia", "inny.txt"})
        writeFile(folder / name, "stare hasła");
    // The failed delete kept entries 1 and 2, so the new ID is 3. The names with six characters
    // after the last dot are swept along with the filtered copy; "kopia" has five and stays, as
    // does the backup.
    EXPECT_EQ(l.add(dane("C"), ui), 3);
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"KNTRH_V002.DAT", "KNTRH_V002.DAT.kopia",
                                                       "KNTRH_V002.SAV", "inny.txt"}));
}

TEST(KntrhIdArgument, OnlyPositiveDecimalIds) {
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"1", 1},           {"2147483647", 2147483647}, {"0", std::nullopt},  {"-3", std::nullopt},
        {"", std::nullopt}, {"12a", std::nullopt},      {" 5", std::nullopt}, {"99999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(kv::dialogs::parseKntrhId(text), expected) << text;
}

}  // namespace
