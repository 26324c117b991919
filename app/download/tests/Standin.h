#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace kv::download::test {

// One irzplus-standin process over HTTPS on a free port with a data document, stopped when
// the object goes.
class Standin {
  public:
    explicit Standin(const nlohmann::json& data, int latencyMs = 0);
    ~Standin();
    Standin(const Standin&) = delete;
    Standin& operator=(const Standin&) = delete;

    std::string url() const;  // "https://127.0.0.1:PORT"
    std::string caFile() const;
    const std::filesystem::path& folder() const { return m_folder; }

  private:
    std::filesystem::path m_folder;
    int m_pid = -1;
    int m_port = 0;
};

}  // namespace kv::download::test
