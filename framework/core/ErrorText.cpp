#include "framework/core/ErrorText.h"

#include <cerrno>
#include <cstring>

namespace kv {

namespace {

const char* polishText(std::errc e) {
    switch (e) {
        case std::errc::permission_denied:
        case std::errc::operation_not_permitted:
            return "Brak uprawnień";
        case std::errc::no_such_file_or_directory:
            return "Nie ma takiego pliku lub folderu";
        case std::errc::no_space_on_device:
            return "Brak miejsca na dysku";
        case std::errc::file_too_large:
            return "Plik jest zbyt duży";
        case std::errc::read_only_file_system:
            return "Dysk lub plik jest tylko do odczytu";
        case std::errc::device_or_resource_busy:
        case std::errc::text_file_busy:
            return "Plik jest używany przez inny program";
        case std::errc::file_exists:
            return "Plik już istnieje";
        case std::errc::not_a_directory:
            return "To nie jest folder";
        case std::errc::is_a_directory:
            return "To jest folder, nie plik";
        case std::errc::directory_not_empty:
            return "Folder nie jest pusty";
        case std::errc::filename_too_long:
            return "Zbyt długa nazwa pliku lub ścieżka";
        case std::errc::too_many_files_open:
        case std::errc::too_many_files_open_in_system:
            return "Zbyt wiele otwartych plików";
        case std::errc::io_error:
            return "Błąd odczytu lub zapisu na dysku";
        case std::errc::cross_device_link:
            return "Nie można przenieść pliku na inny dysk";
        case std::errc::not_enough_memory:
            return "Brak pamięci";
        case std::errc::invalid_argument:
            return "Nieprawidłowa nazwa lub argument";
        case std::errc::no_such_device:
        case std::errc::no_such_device_or_address:
            return "Nie ma takiego urządzenia";
        default:
            return nullptr;
    }
}

#ifdef _WIN32
// The system's codes that the runtime folds into "access denied" or does not map at all.
const char* polishWindowsText(int code) {
    switch (code) {
        case 5:  // ERROR_ACCESS_DENIED: also a file that another program holds open
            return "Brak uprawnień albo plik jest otwarty w innym programie";
        case 32:  // ERROR_SHARING_VIOLATION
        case 33:  // ERROR_LOCK_VIOLATION
            return "Plik jest używany przez inny program";
        case 2:    // ERROR_FILE_NOT_FOUND
        case 3:    // ERROR_PATH_NOT_FOUND
        case 123:  // ERROR_INVALID_NAME
            return "Nie ma takiego pliku lub folderu";
        case 39:   // ERROR_HANDLE_DISK_FULL
        case 112:  // ERROR_DISK_FULL
            return "Brak miejsca na dysku";
        case 19:  // ERROR_WRITE_PROTECT
            return "Dysk lub plik jest tylko do odczytu";
        case 80:   // ERROR_FILE_EXISTS
        case 183:  // ERROR_ALREADY_EXISTS
            return "Plik już istnieje";
        case 206:  // ERROR_FILENAME_EXCED_RANGE
            return "Zbyt długa nazwa pliku lub ścieżka";
        case 21:  // ERROR_NOT_READY
            return "Urządzenie nie jest gotowe";
        case 53:  // ERROR_BAD_NETPATH
        case 67:  // ERROR_BAD_NET_NAME
            return "Nie można połączyć się z folderem sieciowym";
        default:
            return nullptr;
    }
}
#endif

std::string withNumber(const std::string& text, int code) {
    return text + " (kod " + std::to_string(code) + ")";
}

}  // namespace

std::string errnoText(int err) {
#ifdef _WIN32
    // The runtime reports a file that another program holds open as "access denied".
    if (err == EACCES) return "Brak uprawnień albo plik jest otwarty w innym programie";
#endif
    if (const char* t = polishText(static_cast<std::errc>(err))) return t;
    return withNumber(std::strerror(err), err);
}

std::string errorCodeText(const std::error_code& ec) {
    if (!ec) return {};
#ifdef _WIN32
    if (ec.category() == std::system_category())
        if (const char* t = polishWindowsText(ec.value())) return t;
#endif
    if (ec.category() == std::generic_category()) return errnoText(ec.value());
    if (const std::error_condition c = ec.default_error_condition(); c.category() == std::generic_category())
        if (const char* t = polishText(static_cast<std::errc>(c.value()))) return t;
    return withNumber(ec.message(), ec.value());
}

}  // namespace kv
