#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// A settings file: sections in square brackets, one "key=value" per line, UTF-8 in the program.
// On disk it is read as decodeText reads it (a byte-order mark, else UTF-8 when valid, else code
// page 1250) and written in code page 1250; a file that came in UTF-8 or UTF-16 keeps its
// encoding when it holds a character code page 1250 cannot hold. One pair of double quotes
// around a value is not part of it. Section and key names compare without regard to ASCII case.
// A missing file reads as empty, so every key reads as its default; one that is there but is
// no regular file, is larger than inputLimit::Settings or cannot be read throws InputFileError
// (from the constructor and every reload). Each write goes to the
// file at once (as Windows' profile routines do), atomically through a temporary file, and
// creates the file when it is missing; its folder must exist. A write starts from the file as
// it is on disk at that moment, so changes made through another IniFile are kept.
class IniFile {
  public:
    explicit IniFile(std::filesystem::path path);
    // The file named by the program's UTF-8 text (MainIniPath(), Path_DATA + ...).
    explicit IniFile(const std::string& utf8Path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    std::string readString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    // A value that is not a whole number (optional sign, decimal digits, or "$"/"0x" hex) reads as
    // `def`, and, unless it is empty, leaves a line for the error log (takeSettingsProblems).
    int readInteger(std::string_view section, std::string_view key, int def) const;
    // A boolean is stored as an integer: anything but 0 is true; a value that is no integer reads as `def`.
    bool readBool(std::string_view section, std::string_view key, bool def) const;

    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> sectionKeys(std::string_view section) const;

    // Throw IoError when the file cannot be written.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);  // "1" / "0"
    void deleteKey(std::string_view section, std::string_view key);
    void eraseSection(std::string_view section);

    // Reads the file again from disk.
    void reload();

  private:
    void save() const;

    struct Impl;
    std::filesystem::path m_path;
    std::unique_ptr<Impl> m_impl;
};

// Whole-number parsing shared by the INI module: optional sign, decimal digits, or "$"/"0x" hex;
// surrounding blanks are ignored. Anything else is no number.
bool parseWholeNumber(std::string_view text, int& out);

// The lines that readInteger left since the last call, each naming the file, the section, the
// key, the value and the default used; a line is kept once until taken. For the error log.
std::vector<std::string> takeSettingsProblems();

}  // namespace kv
