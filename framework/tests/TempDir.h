/*
 * Gives tests a private folder that lives as long as its TempDir object, and helpers that read and
 * write whole files byte for byte.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "framework/core/Utf8Path.h"

namespace kv::test {

// A fresh folder under the system temporary folder, removed with everything in it at the end.
class TempDir {
  public:
    TempDir() {
#ifdef _WIN32
        std::random_device rd;
        // An empty m_path means no folder has been made yet. create_directory returns false for a
        // name already in use, so the loop tries another number instead of sharing a folder.
        for (int attempt = 0; m_path.empty() && attempt < 100; ++attempt) {
            const auto folder = std::filesystem::temp_directory_path() / ("kvfw-" + std::to_string(rd()));
            if (std::filesystem::create_directory(folder)) m_path = folder;
        }
        if (m_path.empty()) throw std::runtime_error("cannot create a temporary folder");
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "kvfw-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so pattern holds the real folder name
        // only after the call.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        m_path = pattern;
#endif
    }
    ~TempDir() {
        // With an error code remove_all does not throw for a file system error, which would end
        // the program from a destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    // A copy would delete the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const {
        return m_path;
    }
    std::filesystem::path operator/(const std::string& name) const {
        return m_path / pathFromUtf8(name);
    }

  private:
    std::filesystem::path m_path;
};

// Binary mode keeps line ends as stored. A file that cannot be opened gives an empty string, just
// like an empty file.
inline std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

inline void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace kv::test
