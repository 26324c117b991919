/*
 * Pins down what readInputFile accepts, how it refuses the rest, and how a refusal travels up
 * through the settings code. A table pairs a function that makes one kind of input with the
 * expected outcome; the parameterized test makes it in its own TempDir, reads it, and compares
 * either the size or the error's reason, message and path. The last test puts unreadable things
 * where settings belong and expects IniFile and GetPaths to pass the InputFileError on.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <optional>

#include "framework/core/AppPaths.h"
#include "framework/core/IniFile.h"
#include "framework/core/InputFile.h"
#include "framework/tests/TempDir.h"

namespace kv {
namespace {

using Reason = InputFileError::Reason;
using test::TempDir;
using test::writeBytes;

// The expected TooLarge message below spells out 1000, so the two change together.
constexpr std::uint64_t Limit = 1000;

struct KindCase {
    const char* name;
    // Puts the input at `file`; false where the platform has no such thing.
    bool (*make)(const std::filesystem::path& file);
    std::optional<Reason> refused;  // nullopt: read
    std::size_t size = 0;           // of what is read
};

// GoogleTest picks this overload up to print a parameter; without it a failure would show the raw
// bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

const KindCase kindCases[] = {
    {"Empty", [](const std::filesystem::path& f) { return writeBytes(f, ""), true; }, std::nullopt, 0},
    {"AtTheLimit",
     [](const std::filesystem::path& f) { return writeBytes(f, std::string(Limit, 'x')), true; },
     std::nullopt, Limit},
    {"OneByteOver",
     [](const std::filesystem::path& f) { return writeBytes(f, std::string(Limit + 1, 'x')), true; },
     Reason::TooLarge},
    // Sparse: its size is refused before a byte is read.
    {"Huge",
     [](const std::filesystem::path& f) {
         // resize_file changes a file that exists, so an empty one has to be there first.
         writeBytes(f, "");
         // Not every file system makes one (Wine refuses the size).
         std::error_code ec;
         std::filesystem::resize_file(f, 1ull << 40, ec);
         return !ec;
     },
     Reason::TooLarge},
    {"Folder", [](const std::filesystem::path& f) { return std::filesystem::create_directory(f); },
     Reason::NotRegular},
    {"LinkToAFile",
     [](const std::filesystem::path& f) {
         writeBytes(f.parent_path() / "target", "abc");
         std::error_code ec;
         // The error_code form turns a system that denies links into a skipped case; the throwing
         // form would fail it.
         std::filesystem::create_symlink(f.parent_path() / "target", f, ec);
         return !ec;
     },
     std::nullopt, 3},
#ifndef _WIN32
    // With no writer, an open that waited would never return.
    {"FifoWithoutWriter", [](const std::filesystem::path& f) { return ::mkfifo(f.c_str(), 0600) == 0; },
     Reason::NotRegular},
    {"EndlessDevice",
     [](const std::filesystem::path& f) {
         // The device yields zeros without end, so counting bytes first would give TooLarge.
         // NotRegular shows that the kind of file decides before its content.
         std::filesystem::create_symlink("/dev/zero", f);
         return true;
     },
     Reason::NotRegular},
#endif
};

class InputFileKinds : public ::testing::TestWithParam<KindCase> {
  protected:
    // Must stay above `file`, whose initializer uses it: members are built in the order they are
    // declared.
    TempDir dir;
    std::filesystem::path file = dir / "wejście.txt";
};

TEST_P(InputFileKinds, OnlyARegularFileWithinTheLimitIsRead) {
    const KindCase& c = GetParam();
    if (!c.make(file)) GTEST_SKIP() << "not on this system";
    if (!c.refused) {
        EXPECT_EQ(readInputFile(file, Limit).size(), c.size);
        return;
    }
    try {
        readInputFile(file, Limit);
        ADD_FAILURE() << "read";
    } catch (const InputFileError& e) {
        EXPECT_EQ(e.reason(), *c.refused);
        const std::string name = utf8FromPath(file);
        // The table refuses with just these two reasons; a row with a third needs its own text
        // here.
        EXPECT_EQ(e.what(), *c.refused == Reason::TooLarge
                                ? "Plik " + name + " jest za duży (więcej niż 1000 bajtów)"
                                : "Plik " + name + " nie jest zwykłym plikiem");
        EXPECT_EQ(e.path(), name);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, InputFileKinds, ::testing::ValuesIn(kindCases),
                         [](const ::testing::TestParamInfo<KindCase>& test) {
                             return std::string(test.param.name);
                         });

TEST(InputFile, NothingOfThatNameIsMissingAndNotAnError) {
    TempDir dir;
    EXPECT_FALSE(readInputFileIfPresent(dir / "brak.ini", Limit));
    // Here the parent folder is absent as well, which has to count as missing just the same.
    EXPECT_FALSE(readInputFileIfPresent(dir / "brak" / "pod.ini", Limit));
    try {
        readInputFile(dir / "brak.ini", Limit);
        ADD_FAILURE() << "read";
    } catch (const InputFileError& e) {
        EXPECT_EQ(e.reason(), Reason::Missing);
    }
    EXPECT_EQ(sizeLimitText(4ull << 20), "4 MB");
    EXPECT_EQ(sizeLimitText(4096), "4096 bajtów");
}

// A settings file that is there but cannot be read stops its reader instead of giving the
// defaults (the real registry's address among them); a missing one gives the defaults.
TEST(InputFile, SettingsThatCannotBeReadStopTheStart) {
    TempDir dir;
    PathEnvironment env;
    env.dataRoot = dir / "share";
    env.tempRoot = dir / "tmp";
    std::filesystem::create_directories(env.tempRoot);
    const auto exe = dir / "F" / "KV_DSB";
    writeBytes(exe, "");
    // Has to come first: CommonIniPath and ProgramIni take no arguments and are asked for their
    // paths after it.
    ASSERT_NO_THROW(GetPaths(exe, env));
    EXPECT_EQ(IniFile(ProgramIni()).readString("IRZPLUS", "ApiUrl", "domyślny"), "domyślny");

    // Both paths are copied into the list before the body runs, so the GetPaths calls inside
    // cannot change them.
    for (const std::string& settings : {CommonIniPath(), ProgramIni()}) {
        SCOPED_TRACE(settings);
        std::filesystem::create_directory(pathFromUtf8(settings));
        // Braces matter: IniFile(settings) as a statement would declare a new variable called
        // settings.
        EXPECT_THROW(IniFile{settings}, InputFileError);
        try {
            GetPaths(exe, env);
            ADD_FAILURE() << "started";
        } catch (const InputFileError& e) {
            EXPECT_EQ(std::string(e.what()), "Plik " + settings + " nie jest zwykłym plikiem");
        }
        std::filesystem::remove(pathFromUtf8(settings));
        writeBytes(pathFromUtf8(settings), std::string(inputLimit::Settings + 1, ';'));
        EXPECT_THROW(GetPaths(exe, env), InputFileError);
        // Left in place, the bad common file would make GetPaths throw in the next turn too,
        // whatever ProgramIni held.
        std::filesystem::remove(pathFromUtf8(settings));
    }
    // MAIN.INI beside the program.
    std::filesystem::create_directory(exe.parent_path() / "MAIN.INI");
    // Both settings files are gone by now, so the folder named MAIN.INI is what has to cause this.
    EXPECT_THROW(GetPaths(exe, env), InputFileError);
}

}  // namespace
}  // namespace kv
