#include "framework/core/IniFile.h"

// Bytes only: the decoding is ours, around the library, which sees UTF-8.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "framework/core/AtomicFile.h"
#include "framework/core/Errors.h"
#include "framework/core/InputFile.h"
#include "framework/core/TextDecode.h"
#include "framework/core/Utf8.h"
#include "framework/core/Utf8Path.h"

namespace kv {

struct IniFile::Impl {
    // Case-blind on ASCII names, the decoded text held as UTF-8, duplicate keys merged.
    CSimpleIniA ini{false, false, false};
    TextEncoding encoding = TextEncoding::Cp1250;
};

namespace {

std::string toFile(std::string_view utf8) {
    return std::string(utf8);
}

// Windows' profile reader drops one pair of double quotes around a value, and other editors
// write them so.
std::string_view unquoted(std::string_view v) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
    return v;
}

// A line break inside a value would end it early and let the rest read as further keys or
// sections, so it is stored as a blank. A value in quotes of its own gets one more pair, which
// the reading takes off again.
std::string valueToFile(std::string_view utf8) {
    std::string s(utf8);
    for (char& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    if (unquoted(s).size() != s.size()) s = '"' + s + '"';
    return s;
}

class ProblemLog {
  public:
    void add(std::string line) {
        const std::lock_guard<std::mutex> hold(m_mutex);
        // The same settings are read again at every download; one line each until taken.
        if (m_lines.size() >= MaxLines || std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end())
            return;
        m_lines.push_back(std::move(line));
    }
    std::vector<std::string> take() {
        const std::lock_guard<std::mutex> hold(m_mutex);
        return std::exchange(m_lines, {});
    }

  private:
    static constexpr std::size_t MaxLines = 100;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

ProblemLog& problemLog() {
    static ProblemLog log;
    return log;
}

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

}  // namespace

bool parseWholeNumber(std::string_view text, int& out) {
    std::string_view s = trim(text);
    if (s.empty()) return false;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    // from_chars would take a second sign itself.
    if (s.empty() || s[0] == '+' || s[0] == '-') return false;
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (ec != std::errc() || ptr != s.data() + s.size()) return false;
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<int>(value);
    return true;
}

IniFile::IniFile(std::filesystem::path path) : m_path(std::move(path)), m_impl(std::make_unique<Impl>()) {
    reload();
}

IniFile::IniFile(const std::string& utf8Path) : IniFile(pathFromUtf8(utf8Path)) {}

IniFile::~IniFile() = default;

void IniFile::reload() {
    m_impl->ini.Reset();
    // A missing file reads as defaults; one that is there but cannot be read stops the caller,
    // rather than going on with defaults such as the real registry's address.
    m_impl->encoding = TextEncoding::Cp1250;
    const std::optional<std::string> data = readInputFileIfPresent(m_path, inputLimit::Settings);
    if (!data) return;
    const DecodedText text = decodeText(*data);
    m_impl->encoding = text.encoding;
    m_impl->ini.LoadData(text.utf8.data(), text.utf8.size());
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view def) const {
    const char* v = m_impl->ini.GetValue(toFile(section).c_str(), toFile(key).c_str(), nullptr);
    if (!v) return std::string(def);
    return std::string(unquoted(v));
}

int IniFile::readInteger(std::string_view section, std::string_view key, int def) const {
    const char* v = m_impl->ini.GetValue(toFile(section).c_str(), toFile(key).c_str(), nullptr);
    if (!v) return def;
    // An empty value is a key without a value, as good as a missing one.
    const std::string_view text = unquoted(v);
    if (trim(text).empty()) return def;
    int out = def;
    if (parseWholeNumber(text, out)) return out;
    problemLog().add("Plik " + utf8FromPath(m_path) + ", sekcja [" + std::string(section) + "], klucz " +
                     std::string(key) + ": wartość „" + utf8Left(text, 40) +
                     "” nie jest liczbą całkowitą, przyjęto " + std::to_string(def));
    return def;
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::sectionExists(std::string_view section) const {
    return m_impl->ini.GetSection(toFile(section).c_str()) != nullptr;
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const {
    return m_impl->ini.GetValue(toFile(section).c_str(), toFile(key).c_str(), nullptr) != nullptr;
}

std::vector<std::string> IniFile::sectionKeys(std::string_view section) const {
    CSimpleIniA::TNamesDepend keys;
    m_impl->ini.GetAllKeys(toFile(section).c_str(), keys);
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> out;
    for (const auto& k : keys) out.push_back(k.pItem);
    return out;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    // Every change starts from the file as it is now, so a second IniFile on the same file (or
    // another program) does not lose what it wrote in between.
    reload();
    m_impl->ini.SetValue(toFile(section).c_str(), toFile(key).c_str(), valueToFile(value).c_str(), nullptr,
                         true);
    save();
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::deleteKey(std::string_view section, std::string_view key) {
    reload();
    if (m_impl->ini.Delete(toFile(section).c_str(), toFile(key).c_str(), true)) save();
}

void IniFile::eraseSection(std::string_view section) {
    reload();
    if (m_impl->ini.Delete(toFile(section).c_str(), nullptr)) save();
}

void IniFile::save() const {
    std::string text;
    m_impl->ini.SetSpaces(false);
    if (m_impl->ini.Save(text) < 0)
        throw IoError("Nie można zapisać pliku: " + utf8FromPath(m_path), utf8FromPath(m_path));
    // Windows line ends, as every other program of the family writes them.
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') crlf.push_back('\r');
        if (c != '\r') crlf.push_back(c);
    }
    // Code page 1250 as the family's other programs read it, unless the file came in UTF-8 or
    // UTF-16 and holds a character that code page 1250 has not: it then keeps its encoding, so
    // that nothing turns into "?".
    const TextEncoding encoding = m_impl->encoding == TextEncoding::Cp1250 || fitsCp1250(crlf)
                                      ? TextEncoding::Cp1250
                                      : m_impl->encoding;
    std::string bytes = encodeText(crlf, encoding);
    // Code page 1250 bytes that begin like a byte-order mark, or happen to be UTF-8, would be
    // read back as other text: such a file is written as UTF-8 with its mark instead.
    if (encoding == TextEncoding::Cp1250 && fitsCp1250(crlf) && decodeText(bytes).utf8 != crlf)
        bytes = encodeText(crlf, TextEncoding::Utf8Bom);
    writeFileAtomically(m_path, bytes);
}

std::vector<std::string> takeSettingsProblems() {
    return problemLog().take();
}

}  // namespace kv
