/*
 * Exercises writeFileAtomically in throwaway folders: the order of its steps, the bytes that
 * arrive, what survives a failure, which old temporaries are swept, and the resulting file modes.
 * The hook set with setAtomicWriteStepHook stays installed after a write, so whoever sets it must
 * clear it before the objects its lambda refers to go away. StepRecorder does that in its
 * destructor, while the failure test does it by hand. Several tests compare the complete folder
 * listing, so a leftover temporary shows up as an extra name.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "framework/core/AtomicFile.h"
#include "framework/core/Errors.h"
#include "framework/core/IniFile.h"
#include "framework/tests/TempDir.h"

namespace kv {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

// Sorted because directory_iterator gives entries in no specified order and the callers compare
// whole vectors.
std::vector<std::string> folderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Records the steps of every atomic write while it lives.
class StepRecorder {
  public:
    StepRecorder() {
        // The hook keeps a raw this, so the recorder must not move or die while the hook is set.
        // Recorders need separate scopes: the destructor installs an empty hook and does not bring
        // back an earlier one.
        setAtomicWriteStepHook([this](std::string_view step) { steps.emplace_back(step); });
    }
    ~StepRecorder() { setAtomicWriteStepHook({}); }
    std::vector<std::string> steps;
};

// Compared as a whole, so both order and number count: two writes under one recorder would give
// eight entries.
const std::vector<std::string> kAllSteps{"created", "written", "synced", "renamed"};

// Every file the program replaces goes through a temporary that is synced before the rename.
TEST(AtomicFile, EveryWriterSyncsTheTemporaryBeforeTheRename) {
    TempDir dir;
    {
        StepRecorder r;
        writeFileAtomically(dir / "a.bin", std::string_view("nowe"));
        EXPECT_EQ(r.steps, kAllSteps) << "bytes";
    }
    {
        StepRecorder r;
        writeFileAtomically(dir / "b.bin", [](std::ostream& out) { out << "po " << 2 << " kawałki"; });
        EXPECT_EQ(r.steps, kAllSteps) << "stream";
    }
    {
        StepRecorder r;
        IniFile(dir / "KV_DSB.ini").writeString("PARAM", "X", "1");
        EXPECT_EQ(r.steps, kAllSteps) << "settings file";
    }
    EXPECT_EQ(readBytes(dir / "b.bin"), "po 2 kawałki");
    EXPECT_EQ(folderNames(dir.path()), (std::vector<std::string>{"KV_DSB.ini", "a.bin", "b.bin"}));
}

TEST(AtomicFile, StreamedContentLargerThanTheBufferArrivesWhole) {
    TempDir dir;
    std::string expected;
    writeFileAtomically(dir / "big.bin", [&expected](std::ostream& out) {
        // Single characters, small pieces and pieces larger than the buffer, interleaved.
        for (int i = 0; i < 40; ++i) {
            // Every third piece is large: i = 0 gives 100000 times 'a', i = 1 gives 8 times 'b', i
            // = 3 gives 100003 times 'd'. Changing letters and lengths make a lost or swapped
            // piece visible in about 1.4 MB of output.
            const std::string piece(static_cast<size_t>(i % 3 == 0 ? 100000 + i : 7 + i),
                                    static_cast<char>('a' + i % 26));
            out.put('#');
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            expected += '#';
            expected += piece;
        }
    });
    EXPECT_EQ(readBytes(dir / "big.bin"), expected);
}

// A failure at any step, or in the writer of the content, keeps the old file and leaves no
// temporary behind.
TEST(AtomicFile, AFailureKeepsTheOldFileAndLeavesNoTemporary) {
    // "fill" is no step name, so the hook lets it pass and the content writer throws instead.
    // "renamed" is left out because the new file is already in place by then.
    for (const std::string failAt : {"fill", "created", "written", "synced"}) {
        TempDir dir;
        const auto file = dir / "KNTRH.DAT";
        writeBytes(file, "stare");
        setAtomicWriteStepHook([&failAt](std::string_view step) {
            if (step == failAt) throw IoError("dysk pełny", "");
        });
        EXPECT_THROW(writeFileAtomically(file,
                                         [&failAt](std::ostream& out) {
                                             // Written before the throw, so the failure comes when
                                             // content has already been handed over.
                                             out << "nowe";
                                             if (failAt == "fill") throw IoError("błąd danych", "");
                                         }),
                     IoError)
            << failAt;
        // The hook refers to failAt, which ends with this iteration. EXPECT_THROW does not leave
        // the test when it fails, so this line is reached either way.
        setAtomicWriteStepHook({});
        EXPECT_EQ(readBytes(file), "stare") << failAt;
        EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>{"KNTRH.DAT"}) << failAt;
    }
}

// A killed writer's temporary is deleted by the next write of its target once nobody has
// written it for a while; a live writer's, other files' and look-alikes stay.
TEST(AtomicFile, TheNextWriteSweepsStaleTemporariesOfItsTargetOnly) {
    TempDir dir;
    const auto target = dir / "wynik.json";
    // The time is set after the write, since writing would make the file fresh again. One minute
    // beyond StaleTemporaryAge puts it clearly past the limit.
    const auto aged = [](const std::filesystem::path& file) {
        writeBytes(file, "{\"czesc\":");
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() -
                                                   StaleTemporaryAge - std::chrono::minutes(1));
    };
    aged(dir / "wynik.json.a1B2c3");
    writeBytes(dir / "wynik.json.Zz9Yy8", "being written");
    // All are old enough to go, but none fits the target's name plus six letters or digits: seven
    // characters, a hyphen, another target, and only three characters.
    for (const char* other :
         {"wynik.json.abcdefg", "wynik.json.ab-cde", "inny.json.a1B2c3", "wynik.json.bak"})
        aged(dir / other);
    writeFileAtomically(target, std::string("{}"));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"inny.json.a1B2c3", "wynik.json", "wynik.json.Zz9Yy8",
                                              "wynik.json.ab-cde", "wynik.json.abcdefg", "wynik.json.bak"}));
}

TEST(AtomicFile, AMissingFolderIsAnIoErrorNamingTheFile) {
    TempDir dir;
    try {
        writeFileAtomically(dir / "brak" / "x.xls", std::string_view("x"));
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_NE(e.path().find("x.xls"), std::string::npos) << e.path();
    }
}

#ifndef _WIN32
// Keeps the nine permission bits. A failed stat leaves the zeroed struct, and 0 matches none of
// the expected modes.
unsigned modeOf(const std::filesystem::path& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(AtomicFile, AccessRights) {
    struct Case {
        const char* name;
        int before;  // -1: no file yet
        FileAccess access;
        unsigned after;
    } cases[] = {
        {"a new file gets the usual rights", -1, FileAccess::Usual, 0644},
        {"a replaced file keeps its rights", 0640, FileAccess::Usual, 0640},
        {"owner only narrows an open file", 0644, FileAccess::OwnerOnly, 0600},
        {"owner only for a new file", -1, FileAccess::OwnerOnly, 0600},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto file = dir / "plik";
        if (c.before >= 0) {
            writeBytes(file, "stare");
            // Set explicitly because the mode of a newly created file depends on the process
            // umask.
            ASSERT_EQ(::chmod(file.c_str(), static_cast<mode_t>(c.before)), 0);
        }
        writeFileAtomically(file, std::string_view("nowe"), c.access);
        EXPECT_EQ(modeOf(file), c.after) << c.name;
    }
}
#endif

}  // namespace
}  // namespace kv
