#pragma once

// Shared pieces of the fuzz targets: a scratch folder of their own and a silent user.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "framework/core/UserInterface.h"

namespace kv::fuzz {

// A folder under the system's temporary folder for this process only, removed at exit.
const std::filesystem::path& scratchFolder();

// Writes the bytes to a file of the scratch folder, replacing it, and returns its path.
std::filesystem::path writeScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size);

// Answers every question with `answer` and swallows messages.
class QuietUser : public UserInterface {
  public:
    explicit QuietUser(bool answer = false) : m_answer(answer) {}
    void message(const std::string&, const std::string&, MessageIcon) override { ++messages; }
    bool question(const std::string&, const std::string&) override { return m_answer; }
    int messages = 0;

  private:
    bool m_answer;
};

}  // namespace kv::fuzz
