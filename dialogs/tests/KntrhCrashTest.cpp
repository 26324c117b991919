#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "dialogs/core/KntrhList.h"
#include "framework/core/AtomicFile.h"
#include "standin/testsupport/RecordingUi.h"

namespace fs = std::filesystem;
using kv::dialogs::KntrhDane;
using kv::dialogs::KntrhList;
using kv::test::RecordingUi;

namespace {

std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The list as the user sees it: passwords scramble differently at every write.
std::vector<std::pair<std::int32_t, KntrhDane>> stateOf(const fs::path& folder) {
    KntrhList l(folder, "abcdef");
    std::vector<std::pair<std::int32_t, KntrhDane>> state;
    for (const auto& r : l.read().records) state.emplace_back(r.ID, l.dane(r));
    return state;
}

KntrhDane dane(const char* nazwa) {
    KntrhDane d;
    d.NAZWA = nazwa;
    d.LOGIN = "l";
    d.HASLO = "h";
    d.PRODUCENT = "1";
    return d;
}

// Ends the process at every step of every atomic write an operation makes, and checks what is
// left on the disk each time: the list is whole (old or new), and a backup, where there is one,
// is a whole copy of the old list.
class KntrhCrashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("kv_kntrh_crash_" + std::to_string(getpid()));
        fs::remove_all(folder);
    }
    void TearDown() override {
        kv::setAtomicWriteStepHook({});
        fs::remove_all(folder);
    }

    void prepare() {
        fs::remove_all(folder);
        fs::create_directories(folder);
        KntrhList l(folder, "abcdef");
        RecordingUi ui;
        for (const char* n : {"A", "B", "C"}) l.add(dane(n), ui);
        oldBytes = bytesOf(folder / "KNTRH_V002.DAT");
        oldState = stateOf(folder);
    }

    void run(const std::function<void(KntrhList&, RecordingUi&)>& operation) {
        KntrhList l(folder, "abcdef");
        RecordingUi ui;
        ui.answers = {true, true, true};
        operation(l, ui);
    }

    void checkEveryCrashPoint(const std::function<void(KntrhList&, RecordingUi&)>& operation) {
        prepare();
        int steps = 0;
        kv::setAtomicWriteStepHook([&steps](std::string_view) { ++steps; });
        run(operation);
        kv::setAtomicWriteStepHook({});
        const auto newState = stateOf(folder);
        ASSERT_NE(newState, oldState);
        ASSERT_GT(steps, 0);

        for (int crashAt = 0; crashAt < steps; ++crashAt) {
            prepare();
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                int seen = 0;
                kv::setAtomicWriteStepHook([&seen, crashAt](std::string_view) {
                    if (seen++ == crashAt) _exit(0);
                });
                run(operation);
                _exit(3);  // the crash point was never reached
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_EQ(WEXITSTATUS(status), 0) << "crash point " << crashAt;

            const std::string dat = bytesOf(folder / "KNTRH_V002.DAT");
            const auto state = stateOf(folder);
            EXPECT_TRUE(dat == oldBytes || state == newState) << "crash point " << crashAt;
            if (fs::exists(folder / "KNTRH_V002.SAV")) {
                EXPECT_EQ(bytesOf(folder / "KNTRH_V002.SAV"), oldBytes) << "crash point " << crashAt;
            }
            // Whatever is left, the list still reads as a sound file.
            RecordingUi ui;
            KntrhList(folder, "abcdef").ReadData(ui);
            EXPECT_TRUE(ui.log.empty()) << "crash point " << crashAt;
            // The next change sweeps away the temporaries the crash left; a backup stays for
            // the next delete to report.
            KntrhList(folder, "abcdef").add(dane("E"), ui);
            for (const auto& e : fs::directory_iterator(folder)) {
                const std::string name = e.path().filename().string();
                EXPECT_TRUE(name == "KNTRH_V002.DAT" || name == "KNTRH_V002.LCK" || name == "KNTRH_V002.SAV")
                    << name << " at crash point " << crashAt;
            }
        }
    }

    fs::path folder;
    std::string oldBytes;
    std::vector<std::pair<std::int32_t, KntrhDane>> oldState;
};

TEST_F(KntrhCrashTest, AddLeavesTheOldOrTheNewList) {
    checkEveryCrashPoint([](KntrhList& l, RecordingUi& ui) { l.add(dane("D"), ui); });
}

TEST_F(KntrhCrashTest, EditLeavesTheOldOrTheNewList) {
    checkEveryCrashPoint([](KntrhList& l, RecordingUi& ui) { l.edit(2, dane("B2"), ui); });
}

TEST_F(KntrhCrashTest, DeleteLeavesTheOldOrTheNewListAndAWholeBackup) {
    checkEveryCrashPoint([](KntrhList& l, RecordingUi& ui) { l.remove(*l.find(2), ui); });
}

}  // namespace
