// The C runtime's and the system's error texts reach the user in Polish.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <string>
#include <system_error>

#include "framework/core/AtomicFile.h"
#include "framework/core/ErrorText.h"
#include "framework/core/Errors.h"
#include "framework/tests/TempDir.h"

using namespace kv;
using kv::test::TempDir;

namespace {

// err is an errno value in one table and a Windows system code in the other; the error category
// passed along with it tells them apart.
struct Case {
    int err;
    const char* text;
};

}  // namespace

TEST(ErrorText, CommonConditionsInPolish) {
    const Case cases[] = {
#ifdef _WIN32
        {EACCES, "Brak uprawnień albo plik jest otwarty w innym programie"},
#else
        {EACCES, "Brak uprawnień"},
#endif
        {EPERM, "Brak uprawnień"},
        {ENOENT, "Nie ma takiego pliku lub folderu"},
        {ENOSPC, "Brak miejsca na dysku"},
        {EROFS, "Dysk lub plik jest tylko do odczytu"},
        {EBUSY, "Plik jest używany przez inny program"},
        {EEXIST, "Plik już istnieje"},
        {ENOTDIR, "To nie jest folder"},
        {EISDIR, "To jest folder, nie plik"},
        {ENAMETOOLONG, "Zbyt długa nazwa pliku lub ścieżka"},
        {EMFILE, "Zbyt wiele otwartych plików"},
        {EIO, "Błąd odczytu lub zapisu na dysku"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errnoText(c.err), c.text) << c.err;
        // The generic category carries errno values, so both functions must agree: ENOENT gives
        // the same sentence as a bare number and as an error_code.
        EXPECT_EQ(errorCodeText(std::error_code(c.err, std::generic_category())), c.text) << c.err;
    }
    // Anything else keeps the runtime's text and says its number.
    EXPECT_NE(errnoText(EDOM).find("(kod " + std::to_string(EDOM) + ")"), std::string::npos);
    // A default error_code has the value 0, meaning no error, and so gives no text.
    EXPECT_EQ(errorCodeText({}), "");
}

#ifdef _WIN32
// System codes reuse the numbers of errno with other meanings: 5 is ERROR_ACCESS_DENIED here but
// EIO in errno. The text must therefore be chosen by category and number together.
TEST(ErrorText, SystemCodesOfWindows) {
    const Case cases[] = {
        {ERROR_SHARING_VIOLATION, "Plik jest używany przez inny program"},
        {ERROR_ACCESS_DENIED, "Brak uprawnień albo plik jest otwarty w innym programie"},
        {ERROR_FILE_NOT_FOUND, "Nie ma takiego pliku lub folderu"},
        {ERROR_PATH_NOT_FOUND, "Nie ma takiego pliku lub folderu"},
        {ERROR_DISK_FULL, "Brak miejsca na dysku"},
        {ERROR_WRITE_PROTECT, "Dysk lub plik jest tylko do odczytu"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorCodeText(std::error_code(c.err, std::system_category())), c.text) << c.err;
}

// The export that another program (a spreadsheet) holds open without sharing.
TEST(ErrorText, AFileHeldOpenElsewhereIsSaidSo) {
    TempDir dir;
    const std::filesystem::path file = dir / "wydruk.xls";
    writeFileAtomically(file, std::string_view("stary"));
    // A share mode of 0 refuses other opens of the file, including those for deletion, for as long
    // as the handle lives, so the write below cannot replace it.
    const HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string what;
    try {
        writeFileAtomically(file, std::string_view("nowy"));
    } catch (const IoError& e) {
        what = e.what();
    }
    // Closed before the check, since an open handle would also keep the file from being deleted
    // with its folder.
    CloseHandle(held);
    // If nothing was thrown, what is still empty and the check fails. The phrase occurs in the
    // access-denied text but not in the sharing-violation one, which ends in "inny program".
    EXPECT_NE(what.find("innym programie"), std::string::npos) << what;
}
#endif

TEST(ErrorText, FileMessagesCarryThePolishText) {
    TempDir dir;
    std::string what;
    try {
        writeFileAtomically(dir / "brak" / "x.xls", std::string_view("x"));
    } catch (const IoError& e) {
        what = e.what();
    }
    // The parentheses are part of the check: the system's reason is appended to the message in
    // that form.
    EXPECT_NE(what.find("(Nie ma takiego pliku lub folderu)"), std::string::npos) << what;
}
