#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {

// The workbook as python3-xlrd reads it (see xls_dump.py): {"sheets": [{"name", "selected",
// "rows": [[{"k": kind, "v": value, "date": "yyyy-mm-dd"}...]...]}...]}. Fails the calling
// test (returns null) when the reader rejects the file.
nlohmann::json readWorkbook(const std::filesystem::path& file);

// What python3-olefile and the checks Excel needs find wrong with a compound document whose
// streams must be exactly `streams` (name, file with the expected bytes). Empty when sound.
std::vector<std::string> compoundFileProblems(
    const std::filesystem::path& file,
    const std::vector<std::pair<std::string, std::filesystem::path>>& streams);

// A fresh empty folder under the system temporary folder, removed by the destructor.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

std::string readFileBytes(const std::filesystem::path& file);

}  // namespace kv::test
