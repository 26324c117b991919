// A print to PDF over an existing file, killed at each step of its writing (through the test
// hook KV_DSB_TEST_STOP_AT) or failing: the previous PDF stays byte for byte as it was until the
// new one replaces it whole.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/download/tests/ProgramRun.h"
#include "framework/core/AtomicFile.h"
#include "standin/testsupport/StandinProcess.h"

namespace kv::e2e {
namespace {

namespace fs = std::filesystem;

const std::string OldPdf = "%PDF-1.4\n% the previous print\n%%EOF\n";

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct PrintKillCase {
    const char* name;
    const char* stopAt;
    bool replaced;  // the new PDF is in place when the process dies
};

void PrintTo(const PrintKillCase& c, std::ostream* os) {
    *os << c.name;
}

const PrintKillCase printKillCases[] = {
    {"WhileTheFirstPageIsPainted", "print-page:1", false},
    {"WhileTheSecondPageIsPainted", "print-page:2", false},
    {"WithTheTemporaryCreated", "print-created", false},
    {"WithTheTemporaryWritten", "print-written", false},
    {"WithTheTemporarySynced", "print-synced", false},
    {"AfterTheRename", "print-renamed", true},
};

class PrintKill : public ::testing::TestWithParam<PrintKillCase> {
  protected:
    void SetUp() override {
        m_home = kv::test::freshTestHome("kv_print_kill");
        fs::create_directories(m_home / "KolVarenta" / fs::path(KV_BINARY_DIR "/app").filename());
        fs::create_directories(m_home / "wydruki");
        std::ofstream(pdf(), std::ios::binary) << OldPdf;
    }
    void TearDown() override { fs::remove_all(m_home); }

    fs::path pdf() const { return m_home / "wydruki" / "zwierzeta.pdf"; }
    fs::path ini() const {
        return m_home / "KolVarenta" / fs::path(KV_BINARY_DIR "/app").filename() / "KV_DSB.ini";
    }

    kv::test::ProgramResult print(const std::string& stopAt, std::optional<rlim_t> fileSizeLimit = {}) {
        std::vector<std::string> env = kv::test::programEnvironment(m_home);
        env.insert(env.end(), {"KV_DSB_PASSWORD=demo-haslo", "QT_QPA_PLATFORM=offscreen"});
        if (!stopAt.empty()) env.push_back("KV_DSB_TEST_STOP_AT=" + stopAt);
        return kv::test::runProgram(
            {.args = {KV_BINARY_DIR "/app/KV_DSB", "download", "--login", "demo", "--producer", "012345678",
                      "--herd", "000", "--print-animals", pdf().string()},
             .env = std::move(env),
             .folder = m_home,
             .fileSizeLimit = fileSizeLimit});
    }

    // The files beside the PDF other than the PDF itself.
    std::vector<std::string> leftBeside() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(pdf().parent_path()))
            if (e.path() != pdf()) out.push_back(e.path().filename().string());
        return out;
    }

    fs::path m_home;
};

bool wholePdf(const std::string& bytes) {
    return bytes.rfind("%PDF-", 0) == 0 &&
           bytes.find("%%EOF", bytes.size() > 64 ? bytes.size() - 64 : 0) != std::string::npos;
}

TEST_P(PrintKill, TheOldPdfStaysUntilTheNewOneIsWhole) {
    const PrintKillCase& c = GetParam();
    kv::test::StandinProcess standin(kv::test::sampleDataFile());
    standin.writeIni(ini());

    const auto killed = print(c.stopAt);
    ASSERT_EQ(killed.exitCode, -SIGKILL) << killed.err;
    const std::string after = readFile(pdf());
    if (c.replaced) {
        EXPECT_TRUE(wholePdf(after));
        EXPECT_NE(after, OldPdf);
        EXPECT_TRUE(leftBeside().empty());
        return;
    }
    EXPECT_EQ(after, OldPdf);

    // The killed writer's temporary, once stale, goes with the next print, which replaces the PDF.
    for (const auto& name : leftBeside())
        fs::last_write_time(pdf().parent_path() / name,
                            fs::file_time_type::clock::now() - StaleTemporaryAge - std::chrono::minutes(1));
    const auto again = print("");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(wholePdf(readFile(pdf())));
    EXPECT_TRUE(leftBeside().empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, PrintKill, ::testing::ValuesIn(printKillCases),
                         [](const ::testing::TestParamInfo<PrintKillCase>& test) {
                             return std::string(test.param.name);
                         });

// A print that fails half-way (here the disk takes no more than a few kilobytes) says so, keeps
// the old PDF and leaves no temporary.
TEST_F(PrintKill, AFailedPrintKeepsTheOldPdfAndLeavesNoTemporary) {
    kv::test::StandinProcess standin(kv::test::sampleDataFile());
    standin.writeIni(ini());
    // The first print puts the bundled templates into the data folder, so the second writes only
    // its PDF.
    ASSERT_EQ(print("").exitCode, 0);
    std::ofstream(pdf(), std::ios::binary | std::ios::trunc) << OldPdf;
    const auto failed = print("", 4096);
    EXPECT_NE(failed.exitCode, 0) << failed.err;
    EXPECT_NE(failed.err.find(pdf().string()), std::string::npos) << failed.err;
    EXPECT_EQ(readFile(pdf()), OldPdf);
    EXPECT_TRUE(leftBeside().empty());
}

}  // namespace
}  // namespace kv::e2e
