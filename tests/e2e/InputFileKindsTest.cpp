// Each file the program reads, put there as an endless device, a FIFO without a writer, a
// folder or a file far over its limit: the program says so in a line of its own and ends,
// neither hanging nor reading without end.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/download/tests/ProgramRun.h"
#include "framework/core/InputFile.h"
#include "standin/testsupport/StandinProcess.h"

namespace kv::e2e {
namespace {

namespace fs = std::filesystem;

// The account of the sample data.
const std::string Login = "demo", Password = "demo-haslo", Producer = "012345678";

// Only Oversized leaves a regular file at the path, so it alone is expected to be refused for its
// size; the other three are refused for what they are.
enum class Kind { EndlessDevice, Fifo, Folder, Oversized };

struct InputCase {
    const char* name;
    const char* file;  // which input: see inputPath()
    Kind kind;
    // In bytes. Only the Oversized cases use it, for the size of the file and, except for the
    // password, for the size named in the expected message.
    std::uint64_t limit;
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the raw
// bytes of the struct.
void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.name;
}

// A pipe given as the password file waits a while for its writer: that is how a password is
// handed over without a file, so it is not among these.
const InputCase inputCases[] = {
    {"CommonIniEndless", "COMMON.INI", Kind::EndlessDevice, inputLimit::Settings},
    {"CommonIniFifo", "COMMON.INI", Kind::Fifo, inputLimit::Settings},
    {"CommonIniFolder", "COMMON.INI", Kind::Folder, inputLimit::Settings},
    {"CommonIniOversized", "COMMON.INI", Kind::Oversized, inputLimit::Settings},
    {"ProgramIniEndless", "KV_DSB.ini", Kind::EndlessDevice, inputLimit::Settings},
    {"ProgramIniFifo", "KV_DSB.ini", Kind::Fifo, inputLimit::Settings},
    {"ProgramIniFolder", "KV_DSB.ini", Kind::Folder, inputLimit::Settings},
    {"ProgramIniOversized", "KV_DSB.ini", Kind::Oversized, inputLimit::Settings},
    {"ProducerListEndless", "producers", Kind::EndlessDevice, inputLimit::ProducerList},
    {"ProducerListFifo", "producers", Kind::Fifo, inputLimit::ProducerList},
    {"ProducerListFolder", "producers", Kind::Folder, inputLimit::ProducerList},
    {"ProducerListOversized", "producers", Kind::Oversized, inputLimit::ProducerList},
    {"JournalEndless", "journal", Kind::EndlessDevice, inputLimit::Journal},
    {"JournalFifo", "journal", Kind::Fifo, inputLimit::Journal},
    {"JournalFolder", "journal", Kind::Folder, inputLimit::Journal},
    {"JournalOversized", "journal", Kind::Oversized, inputLimit::Journal},
    {"AnimalsEndless", "animals", Kind::EndlessDevice, inputLimit::AnimalsFile},
    {"AnimalsFifo", "animals", Kind::Fifo, inputLimit::AnimalsFile},
    {"AnimalsFolder", "animals", Kind::Folder, inputLimit::AnimalsFile},
    {"AnimalsOversized", "animals", Kind::Oversized, inputLimit::AnimalsFile},
    {"PasswordEndless", "password", Kind::EndlessDevice, inputLimit::Password},
    {"PasswordFolder", "password", Kind::Folder, inputLimit::Password},
    {"PasswordOversized", "password", Kind::Oversized, inputLimit::Password},
};

// The most memory the program may take for any of these: far below what reading an endless
// input would take, far above what it needs.
constexpr long MaxResidentKb = 600 * 1024;
// A run that lasts longer counts as hung and is killed.
constexpr auto MaxRunTime = std::chrono::seconds(60);

// VmHWM is the peak the kernel itself records, so sampling now and then still catches a short rise
// between two samples. From "VmHWM:   12345 kB" the text after the six-character label goes to
// stol, which skips the blanks and stops before the unit, giving 12345.
long residentPeakKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    // A process that has ended has no such line; 0 then leaves the caller's maximum as it was.
    return 0;
}

class InputFileKinds : public ::testing::TestWithParam<InputCase> {
  protected:
    // Lays down a usable animals file and password file, so that in each case the input replaced
    // by put() is the one the program has to refuse.
    void SetUp() override {
        m_home = kv::test::freshTestHome("kv_input_kinds");
        // The two literals join into one path whose last component is "app", so the data folder is
        // KolVarenta/app under the test home.
        m_data = m_home / "KolVarenta" / fs::path(KV_BINARY_DIR "/app").filename();
        fs::create_directories(m_data / "DB");
        std::ofstream(m_home / "zwierzeta.txt") << "001;PL001\n";
        std::ofstream(m_home / "haslo.txt") << Password << "\n";
    }
    // Removes a link or a FIFO itself without opening it, so neither /dev/zero nor a missing
    // writer matters here.
    void TearDown() override { fs::remove_all(m_home); }

    // The journal's name carries the producer and "MIOP", which must match the arguments in
    // command(). A name not listed here is taken as a file directly in the data folder, as both
    // INI files are.
    fs::path inputPath(const std::string& file) const {
        if (file == "producers") return m_data / "DB" / "KNTRH_V002.DAT";
        if (file == "journal") return m_data / ("Dziennik_ZTUKU_" + Producer + "_MIOP.json");
        if (file == "animals") return m_home / "zwierzeta.txt";
        if (file == "password") return m_home / "haslo.txt";
        return m_data / file;
    }

    static void put(const fs::path& path, Kind kind, std::uint64_t limit) {
        // SetUp() or writeIni() may already have put a file here, and creating the link, the FIFO
        // or the folder would fail on it. A path that does not exist is no error.
        fs::remove_all(path);
        switch (kind) {
            case Kind::EndlessDevice:
                fs::create_symlink("/dev/zero", path);
                break;
            case Kind::Fifo:
                // A fatal assertion returns from the function it stands in, which is why put() has
                // to return void.
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                break;
            case Kind::Folder:
                fs::create_directory(path);
                break;
            case Kind::Oversized:
                // Sparse: over the limit without taking the disk.
                std::ofstream(path) << "x";
                // One byte more than allowed is the smallest size that must be refused, so this
                // also pins the limit itself.
                fs::resize_file(path, limit + 1);
                break;
        }
    }

    // The command that reads the file.
    std::vector<std::string> command(const std::string& file) const {
        const std::string exe = KV_BINARY_DIR "/app/KV_DSB";
        // These three inputs need neither an account nor a password file, so the shortest command
        // will do.
        if (file == "COMMON.INI" || file == "KV_DSB.ini" || file == "producers") return {exe, "producers"};
        if (file == "password")
            return {exe,          "download", "--login",         Login,
                    "--producer", Producer,   "--password-file", inputPath("password").string()};
        // Left for the journal and the animals file. The password file passed along is the good
        // one from SetUp().
        return {exe,
                "change-direction",
                "--login",
                Login,
                "--producer",
                Producer,
                "--direction",
                "MIOP",
                "--animals",
                inputPath("animals").string(),
                "--password-file",
                inputPath("password").string(),
                "--yes"};
    }

    // The data folder lies inside the home folder, so removing the home clears both.
    fs::path m_home, m_data;
};

TEST_P(InputFileKinds, RefusedWithAMessageWithoutHangingOrReadingOn) {
    const InputCase& c = GetParam();
    kv::test::StandinProcess standin(kv::test::sampleDataFile());
    // Must come before put(): in the KV_DSB.ini cases the file just written is the one to be
    // replaced, and writing afterwards would go into the device or wait on the FIFO.
    standin.writeIni(m_data / "KV_DSB.ini");
    const fs::path input = inputPath(c.file);
    put(input, c.kind, c.limit);

    // Both are filled by the callback while the program runs and are read only after runProgram()
    // has returned.
    long peakKb = 0;
    bool hung = false;
    const kv::test::ProgramResult r = kv::test::runProgram(
        {.args = command(c.file),
         .env = kv::test::programEnvironment(m_home),
         .folder = m_home,
         .whileRunning = [&](pid_t pid) {
             // The steady clock keeps the deadline right when the system time is changed during
             // the run.
             const auto deadline = std::chrono::steady_clock::now() + MaxRunTime;
             for (;;) {
                 // waitid() also returns 0 when WNOHANG finds no ended child, so the process id is
                 // what tells the two apart; zeroed, it cannot match by chance.
                 siginfo_t info{};
                 // Looks without reaping: the wait that follows collects the status.
                 if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                     info.si_pid == pid)
                     return;
                 peakKb = std::max(peakKb, residentPeakKb(pid));
                 if (std::chrono::steady_clock::now() > deadline) {
                     // Noted before the kill, so a run ended from here can be told from one that
                     // ended by itself.
                     hung = true;
                     ::kill(pid, SIGKILL);
                     return;
                 }
                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
             }
         }});

    EXPECT_FALSE(hung) << r.err;
    // Exit code 0 would mean that the program took the file as usable.
    EXPECT_GT(r.exitCode, 0) << r.err;
    EXPECT_LT(peakKb, MaxResidentKb);
    const std::string shown = input.string();
    // The kind is decided first, since a non-regular file gets the same text whichever input it
    // is. Among the oversized ones the password has wording of its own. The std::string makes the
    // comparison go by content; two char pointers would be compared by address.
    const std::string expected =
        c.kind != Kind::Oversized ? "Plik " + shown + " nie jest zwykłym plikiem"
        : c.file == std::string("password")
            ? "Plik z hasłem jest za długi (więcej niż 4096 bajtów): " + shown
            : "Plik " + shown + " jest za duży (więcej niż " + sizeLimitText(c.limit) + ")";
    // Searched for anywhere in the error output, so other lines around the message do not matter.
    EXPECT_NE(r.err.find(expected), std::string::npos) << "expected: " << expected << "\n" << r.err;
}

INSTANTIATE_TEST_SUITE_P(Files, InputFileKinds, ::testing::ValuesIn(inputCases),
                         [](const ::testing::TestParamInfo<InputCase>& test) {
                             // The names become part of the test names, so they must be unique and
                             // hold only letters, digits and underscores.
                             return std::string(test.param.name);
                         });

}  // namespace
}  // namespace kv::e2e
