/*
 * Checks IniFile against real files: typed reads with defaults, edits that go straight to disk,
 * text encodings, and the log of unreadable values. An IniFile works from the content it loaded
 * when it was built, so most tests write through one object and read through a second one to see
 * what reached the disk. Files of foreign origin are laid down as raw bytes with writeBytes, and
 * readBytes shows the stored encoding. Problems found while reading gather outside the object
 * until takeSettingsProblems hands them over, so tests that count them empty that list first.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "framework/core/Errors.h"
#include "framework/core/IniFile.h"
#include "framework/tests/TempDir.h"

namespace kv {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

class IniFileTest : public ::testing::Test {
  protected:
    TempDir dir;
    // Only a path: no file exists until a test writes one. It must stay below dir, because members
    // are initialised in order of declaration and this one uses dir.
    std::filesystem::path file = dir / "KV_DSB.ini";
};

TEST_F(IniFileTest, MissingFileReadsDefaultsAndIsNotCreatedByReading) {
    IniFile ini(file);
    EXPECT_EQ(ini.readString("PARAM", "X", "domyślnie"), "domyślnie");
    EXPECT_EQ(ini.readInteger("PARAM", "X", 42), 42);
    EXPECT_TRUE(ini.readBool("PARAM", "X", true));
    EXPECT_FALSE(ini.sectionExists("PARAM"));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(IniFileTest, WritingCreatesTheFile) {
    {
        IniFile ini(file);
        ini.writeInteger("WIEK", "CIELE_DO", 6);
        ini.writeBool("PARAM", "ARCH_WNIOS_NIE", true);
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    // A new object has to load from disk, so these reads cannot be answered from the writer's
    // memory.
    IniFile again(file);
    EXPECT_EQ(again.readInteger("WIEK", "CIELE_DO", 0), 6);
    EXPECT_TRUE(again.readBool("PARAM", "ARCH_WNIOS_NIE", false));
    // Written through a temporary file of its own, which is gone.
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(IniFileTest, PolishTextIsStoredAsCodePage1250AndReadBack) {
    IniFile ini(file);
    ini.writeString("PATHS", "CSV", "/home/użytkownik/Eksport źródłowy");
    ini.writeString("KNTRH", "Nazwa", "ZAŻÓŁĆ GĘŚLĄ JAŹŃ");
    const std::string bytes = readBytes(file);
    // Code page 1250 has one byte per letter: ż is BF, ź is 9F, ó is F3 and ł is B3. The plain d
    // is spelled \x64 because a hex escape would otherwise swallow it as another digit.
    EXPECT_NE(bytes.find("CSV=/home/u\xBFytkownik/Eksport \x9Fr\xF3\x64\xB3owy\r\n"), std::string::npos)
        << bytes;
    EXPECT_NE(bytes.find("ZA\xAF\xD3\xA3\xC6 G\xCA\x8C\x4C\xA5 JA\x8F\xD1"), std::string::npos);
    // C5 is the first UTF-8 byte of ż, ź and ł, and no letter of these two texts has that code in
    // 1250.
    EXPECT_EQ(bytes.find("\xC5"), std::string::npos) << "no UTF-8 on disk";

    IniFile again(file);
    EXPECT_EQ(again.readString("PATHS", "CSV"), "/home/użytkownik/Eksport źródłowy");
    EXPECT_EQ(again.readString("KNTRH", "Nazwa"), "ZAŻÓŁĆ GĘŚLĄ JAŹŃ");
}

TEST_F(IniFileTest, ReadsAFileWrittenByAnotherProgram) {
    // Covers a comment line, blanks around both key and value, and a path in code page 1250. The
    // byte A3 cannot begin a UTF-8 character, so the text is not valid UTF-8.
    writeBytes(file,
               "; comment\r\n[PARAM]\r\nZILK_Login = Kowalski \r\nDisabledTextColor=1\r\n\r\n"
               "[PATHS]\r\nCSV=C:\\Eksport\\\xA3\xF3\x64\x9F\r\n");
    IniFile ini(file);
    EXPECT_EQ(ini.readString("PARAM", "ZILK_Login"), "Kowalski");
    EXPECT_EQ(ini.readInteger("PARAM", "DisabledTextColor", 2), 1);
    EXPECT_EQ(ini.readString("PATHS", "CSV"), "C:\\Eksport\\Łódź");
}

TEST_F(IniFileTest, SectionAndKeyNamesIgnoreCase) {
    writeBytes(file, "[Param]\r\nKAppFontSize=10\r\n");
    IniFile ini(file);
    EXPECT_EQ(ini.readInteger("PARAM", "kappfontsize", 8), 10);
    // Neither name is spelled as in the file, so a case-sensitive lookup would add a second
    // section or key instead of changing the first.
    ini.writeInteger("param", "KAPPFONTSIZE", 12);
    IniFile again(file);
    EXPECT_EQ(again.readInteger("PARAM", "KAppFontSize", 8), 12);
    EXPECT_EQ(again.sectionKeys("PARAM").size(), 1u) << "the write must replace, not add a second key";
}

struct IntegerCase {
    const char* stored;
    int expected;  // the default is -1
};

// The whole text must be a number once outer blanks are gone: "$1F" is hexadecimal, 1 * 16 + 15 =
// 31, while "12a" gives the default. 99999999999 is beyond 32 bits and also gives the default. The
// lowest value is written as a subtraction because 2147483648 does not fit an int. No row stores
// -1, which could not be told from the default.
const IntegerCase kIntegers[] = {
    {"42", 42},
    {"-7", -7},
    {" 8 ", 8},
    {"+3", 3},
    {"$1F", 31},
    {"0x10", 16},
    {"", -1},
    {"abc", -1},
    {"12a", -1},
    {"1.5", -1},
    {"--5", -1},
    {"+-5", -1},
    {"$", -1},
    {"0x", -1},
    {"1 2", -1},
    {"99999999999", -1},
    {"2147483647", 2147483647},
    {"-2147483648", -2147483647 - 1},
};

class IniIntegers : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IniIntegers, NonIntegerReadsAsDefault) {
    TempDir dir;
    writeBytes(dir / "a.ini", std::string("[S]\r\nK=") + GetParam().stored + "\r\n");
    IniFile ini(dir / "a.ini");
    EXPECT_EQ(ini.readInteger("S", "K", -1), GetParam().expected) << '"' << GetParam().stored << '"';
}

INSTANTIATE_TEST_SUITE_P(Values, IniIntegers, ::testing::ValuesIn(kIntegers));

TEST_F(IniFileTest, BooleanIsAnyNonZeroIntegerAndNoIntegerIsTheDefault) {
    writeBytes(file, "[S]\r\nA=0\r\nB=1\r\nC=5\r\nD=tak\r\n");
    IniFile ini(file);
    // Each default is the opposite of the expected answer, so a stored value that was ignored
    // would show. D holds no integer and is read with both defaults to prove that the default
    // comes back.
    EXPECT_FALSE(ini.readBool("S", "A", true));
    EXPECT_TRUE(ini.readBool("S", "B", false));
    EXPECT_TRUE(ini.readBool("S", "C", false));
    EXPECT_TRUE(ini.readBool("S", "D", true));
    EXPECT_FALSE(ini.readBool("S", "D", false));
}

TEST_F(IniFileTest, EraseSectionRemovesOnlyThatSection) {
    {
        IniFile ini(file);
        ini.writeString("KEEP", "A", "1");
        ini.writeString("GONE", "B", "2");
        ini.writeString("GONE", "C", "3");
        // The lower-case name must still find the section, and both of its keys have to go with
        // it.
        ini.eraseSection("gone");
        EXPECT_FALSE(ini.sectionExists("GONE"));
    }
    IniFile again(file);
    EXPECT_FALSE(again.sectionExists("GONE"));
    EXPECT_EQ(again.readString("GONE", "B", "none"), "none");
    EXPECT_EQ(again.readString("KEEP", "A"), "1");
}

TEST_F(IniFileTest, DeleteKeyLeavesTheRestOfTheSection) {
    IniFile ini(file);
    ini.writeString("S", "A", "1");
    ini.writeString("S", "B", "2");
    ini.deleteKey("S", "a");
    IniFile again(file);
    EXPECT_FALSE(again.valueExists("S", "A"));
    EXPECT_TRUE(again.valueExists("S", "B"));
}

TEST_F(IniFileTest, WritesKeepOtherProgramsValuesAndOrder) {
    writeBytes(file, "[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
    IniFile ini(file);
    ini.writeString("A", "y", "20");
    ini.writeString("C", "w", "4");
    IniFile again(file);
    // The changed key keeps its place: rewriting y must not move it or drop x, which this object
    // never touched.
    EXPECT_EQ(again.sectionKeys("A"), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(again.readString("A", "y"), "20");
    EXPECT_EQ(again.readString("B", "z"), "3");
    EXPECT_EQ(again.readString("C", "w"), "4");
}

TEST_F(IniFileTest, LineBreakInAValueCannotAddKeysOrSections) {
    IniFile ini(file);
    ini.writeString("PARAM", "ZILK_Login", "jan\r\n[WIEK]\r\nCIELE_DO=99\nX=1");
    IniFile again(file);
    EXPECT_FALSE(again.sectionExists("WIEK"));
    EXPECT_FALSE(again.valueExists("PARAM", "X"));
    // Each CR and each LF becomes one space, so "\r\n" leaves two and the lone "\n" one. What
    // looked like a section and two keys stays on one line as part of the value.
    EXPECT_EQ(again.readString("PARAM", "ZILK_Login"), "jan  [WIEK]  CIELE_DO=99 X=1");
}

TEST_F(IniFileTest, TwoWritersOnOneFileKeepEachOthersValues) {
    IniFile first(file);
    // Both objects load before the file exists, so neither has seen the other's values. Every
    // change must therefore start from what is on disk now: if second wrote out only its own
    // content, A would be lost.
    IniFile second(file);
    first.writeString("PARAM", "A", "1");
    second.writeString("PARAM", "B", "2");
    first.writeString("PARAM", "C", "3");
    // Removing something that is not there must be harmless too. C was written after the last
    // change made through second, so storing its older content here would drop C.
    second.eraseSection("NONE");
    first.deleteKey("PARAM", "NONE");
    IniFile check(file);
    EXPECT_EQ(check.readString("PARAM", "A"), "1");
    EXPECT_EQ(check.readString("PARAM", "B"), "2");
    EXPECT_EQ(check.readString("PARAM", "C"), "3");
}

TEST_F(IniFileTest, ReloadSeesChangesMadeByAnotherWriter) {
    IniFile reader(file);
    IniFile writer(file);
    writer.writeString("S", "K", "nowe");
    // The first read comes after the write yet gives the default, which shows that the content was
    // taken at construction and stays until reload().
    EXPECT_EQ(reader.readString("S", "K", "stare"), "stare");
    reader.reload();
    EXPECT_EQ(reader.readString("S", "K", "stare"), "nowe");
}

TEST_F(IniFileTest, WriteIntoAMissingFolderThrowsIoErrorNamingTheFile) {
    // Built outside the try block: opening a path in a missing folder must not throw, only the
    // write may.
    IniFile ini(dir / "no-such-folder" / "x.ini");
    try {
        ini.writeString("S", "K", "V");
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_NE(e.path().find("x.ini"), std::string::npos);
    }
}

TEST_F(IniFileTest, KeyWithUndefinedCodePageBytesCanBeReadByItsListedName) {
    // The bytes 81 and 98 have no character in code page 1250. Whatever name sectionKeys gives for
    // such a key must lead back to the same key, for reading and for deleting.
    writeBytes(file, "[S]\r\nk\x81\x98=v\r\n");
    IniFile ini(file);
    const auto keys = ini.sectionKeys("S");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_TRUE(ini.valueExists("S", keys[0]));
    EXPECT_EQ(ini.readString("S", keys[0]), "v");
    ini.deleteKey("S", keys[0]);
    EXPECT_TRUE(ini.sectionKeys("S").empty());
}

// The same settings as other editors save them.
std::string utf16(std::u16string_view text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

constexpr char16_t kSettings16[] =
    u"[PATHS]\r\nCSV=C:\\Hodowców\\Łódź\r\nQ=\"C:\\Dane rolne\\\"\r\n[WIEK]\r\nA=\"7\"\r\nB=abc\r\n";
// Must stay above kEncodings, which copies it: objects with run-time initialisation in one source
// file are set up in order of definition.
const std::string kSettingsUtf8 =
    "[PATHS]\r\nCSV=C:\\Hodowc\xC3\xB3w\\\xC5\x81\xC3\xB3\x64\xC5\xBA\r\nQ=\"C:\\Dane rolne\\\"\r\n"
    "[WIEK]\r\nA=\"7\"\r\nB=abc\r\n";

// name also becomes part of the test name and selects a branch in the write test, so it has to be
// unique and is not mere description.
struct EncodingCase {
    const char* name;
    std::string bytes;
    const char* csv;
};

const EncodingCase kEncodings[] = {
    {"UTF-8", kSettingsUtf8, "C:\\Hodowców\\Łódź"},
    {"UTF-8 with BOM", "\xEF\xBB\xBF" + kSettingsUtf8, "C:\\Hodowców\\Łódź"},
    {"UTF-16 LE", utf16(kSettings16, false), "C:\\Hodowców\\Łódź"},
    {"UTF-16 BE", utf16(kSettings16, true), "C:\\Hodowców\\Łódź"},
    {"Windows-1250",
     "[PATHS]\r\nCSV=C:\\Hodowc\xF3w\\\xA3\xF3\x64\x9F\r\nQ=\"C:\\Dane "
     "rolne\\\"\r\n[WIEK]\r\nA=\"7\"\r\nB=abc\r\n",
     "C:\\Hodowców\\Łódź"},
    {"ASCII", "[PATHS]\r\nCSV=C:\\Hodowcy\r\nQ=\"C:\\Dane rolne\\\"\r\n[WIEK]\r\nA=\"7\"\r\nB=abc\r\n",
     "C:\\Hodowcy"},
};

class IniEncodings : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(IniEncodings, ReadsEveryValueAndLogsTheOneThatIsNoNumber) {
    TempDir dir;
    const auto path = dir / "KV_DSB.ini";
    writeBytes(path, GetParam().bytes);
    (void)takeSettingsProblems();
    IniFile ini(path);
    EXPECT_EQ(ini.readString("PATHS", "CSV"), GetParam().csv);
    // The outer quotes are removed, and the backslash before the closing one is ordinary text that
    // does not escape it.
    EXPECT_EQ(ini.readString("PATHS", "Q"), "C:\\Dane rolne\\");
    EXPECT_EQ(ini.readInteger("WIEK", "A", 3), 7);
    EXPECT_EQ(ini.readInteger("WIEK", "B", 3), 3);
    // Read twice on purpose: the second failure on the same key must not add another line to the
    // log.
    EXPECT_EQ(ini.readInteger("WIEK", "B", 3), 3);
    const std::vector<std::string> problems = takeSettingsProblems();
    // ASSERT rather than EXPECT, because the checks below index problems[0].
    ASSERT_EQ(problems.size(), 1u) << "one line for the unreadable value, however often it is read";
    EXPECT_NE(problems[0].find(utf8FromPath(path)), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("[WIEK]"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("klucz B:"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("„abc”"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("przyjęto 3"), std::string::npos) << problems[0];
}

// A write keeps every other value: a file read as UTF-8 or UTF-16 goes back as code page 1250
// while that holds all of it, else in its own encoding.
TEST_P(IniEncodings, AWriteLosesNothingOfTheFile) {
    TempDir dir;
    const auto path = dir / "KV_DSB.ini";
    writeBytes(path, GetParam().bytes);
    {
        IniFile ini(path);
        ini.writeString("PARAM", "Nazwa", "Gospodarstwo Żółw");
    }
    const std::string fitting = readBytes(path);
    EXPECT_EQ(fitting.find("\xC5"), std::string::npos) << "written in code page 1250";
    // Rules out UTF-16 as well, where a zero byte would stand between these letters.
    EXPECT_NE(fitting.find("Nazwa=Gospodarstwo \xAF\xF3\xB3w\r\n"), std::string::npos);
    {
        IniFile ini(path);
        EXPECT_EQ(ini.readString("PATHS", "CSV"), GetParam().csv);
        EXPECT_EQ(ini.readString("PATHS", "Q"), "C:\\Dane rolne\\");
        EXPECT_EQ(ini.readInteger("WIEK", "A", 3), 7);
    }

    const std::string name = GetParam().name;
    // The second half concerns files that came in as UTF-8 or UTF-16 and must stay so; these two
    // have no such encoding to keep.
    if (name == "Windows-1250" || name == "ASCII") return;
    // The first half has turned the file into code page 1250, so the original bytes are put back.
    writeBytes(path, GetParam().bytes);
    {
        IniFile ini(path);
        // ñ is missing from code page 1250, so this one value forces the whole file to stay in
        // Unicode.
        ini.writeString("PARAM", "Nazwa", "Hacienda Núñez");
    }
    IniFile ini(path);
    EXPECT_EQ(ini.readString("PARAM", "Nazwa"), "Hacienda Núñez");
    EXPECT_EQ(ini.readString("PATHS", "CSV"), GetParam().csv);
    EXPECT_EQ(ini.readInteger("WIEK", "A", 3), 7);
    const std::string kept = readBytes(path);
    // For UTF-16 these bytes are the byte order mark, and for UTF-8 with BOM they are its first
    // two bytes. Plain UTF-8 starts with "[P", so there the values read back above carry the
    // proof.
    EXPECT_EQ(kept.substr(0, 2), GetParam().bytes.substr(0, 2)) << "the file's own encoding";
}

INSTANTIATE_TEST_SUITE_P(Files, IniEncodings, ::testing::ValuesIn(kEncodings),
                         [](const ::testing::TestParamInfo<EncodingCase>& param) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "UTF-8 with BOM" becomes "UTF_8_with_BOM".
                             std::string n = param.param.name;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

TEST_F(IniFileTest, AQuotedValueComesBackAsWritten) {
    IniFile ini(file);
    // Reading strips a pair of outer quotes, so a value that has its own must be stored in a way
    // that survives this. A lone quote is no pair and must come back too.
    ini.writeString("PARAM", "Q", "\"w cudzysłowie\"");
    ini.writeString("PARAM", "H", "\"");
    IniFile again(file);
    EXPECT_EQ(again.readString("PARAM", "Q"), "\"w cudzysłowie\"");
    EXPECT_EQ(again.readString("PARAM", "H"), "\"");
}

TEST_F(IniFileTest, AnEmptyValueIsTheDefaultWithoutALogLine) {
    // Both a bare "K=" and an empty pair of quotes count as no value given, unlike "abc", which is
    // reported as a problem.
    writeBytes(file, "[S]\r\nK=\r\nQ=\"\"\r\n");
    (void)takeSettingsProblems();
    IniFile ini(file);
    EXPECT_EQ(ini.readInteger("S", "K", 4), 4);
    EXPECT_EQ(ini.readInteger("S", "Q", 4), 4);
    EXPECT_TRUE(takeSettingsProblems().empty());
}

TEST_F(IniFileTest, GarbageFileDoesNotBreakReading) {
    // The length 16 is passed because the text begins with a NUL byte, at which a plain C string
    // would end. The section header is never closed and K has no equals sign, so there is no value
    // to find and 5 comes back.
    writeBytes(file, std::string("\x00\xFF[[[=\r\n=\r\n[S\r\nK", 16));
    IniFile ini(file);
    EXPECT_EQ(ini.readInteger("S", "K", 5), 5);
}

}  // namespace
}  // namespace kv
