#pragma once

// Test support: runs irzplus-standin for one test (or one test suite) over real HTTPS.
//
//   kv::test::StandinProcess standin(kv::test::sampleDataFile());   // or a JSON value
//   kv::registry::TdmIRZ_PLUS dm(standin.settings());                         // straight to the client
//   standin.writeIni(folder / "KV_DSB.ini");                        // or through ProgramIni
//   ... standin.logLines() ...                                      // what the client sent
//
// Each instance makes a fresh test CA and server certificate with make-cert.sh in its own
// temporary folder, starts the stand-in on port 0, reads the port from its first line and
// stops it (SIGTERM) when destroyed; the folder goes with it. The stand-in also ends when
// the test process dies. In the Windows build, under Wine, the Linux side starts and stops
// it (standin-broker.py, started by wine-run.sh), and the address is https://localhost:PORT.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "registry/RegistrySettings.h"

namespace kv::test {

struct StandinOptions {
    int tokenLifetimeSeconds = 300;
    int latencyMs = 0;
    bool plainHttp = false;
    bool log = true;  // --log into the temporary folder
};

class StandinProcess {
  public:
    // Serves a copy of the data file.
    explicit StandinProcess(const std::filesystem::path& dataFile, StandinOptions options = {});
    // Serves this data (written to the temporary folder).
    explicit StandinProcess(const nlohmann::ordered_json& data, StandinOptions options = {});
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    int port() const { return m_port; }
    // "https://127.0.0.1:PORT" ("http://..." with plainHttp).
    std::string baseUrl() const;
    const std::filesystem::path& folder() const { return m_folder; }
    // The test CA that signed the server certificate, for "CAFile".
    std::filesystem::path caFile() const { return m_folder / "ca.pem"; }
    std::filesystem::path logFile() const { return m_folder / "requests.jsonl"; }

    // Client settings aimed at the stand-in (identity server and API host alike).
    kv::registry::RegistrySettings settings() const;
    // Writes "IdentityUrl", "ApiUrl" and "CAFile" into section "IRZPLUS" of an INI file
    // (created when missing; its folder must exist).
    void writeIni(const std::filesystem::path& iniFile) const;

    // The requests logged so far, one JSON object each (method, path, query, headers, body).
    std::vector<nlohmann::json> logLines() const;
    void clearLog() const;

    // Stops the stand-in now; the destructor then only removes the folder.
    void stop();

  private:
    // Starts the stand-in and reads its first line; on failure stops it and removes the folder.
    void start(const std::filesystem::path& dataFile);
    // Starts the stand-in; returns its first line ("listening on ...:PORT" once it serves).
    std::string launch(const std::filesystem::path& dataFile);
    // Its arguments after the executable, each path as `pathText` writes it.
    std::vector<std::string> arguments(
        const std::filesystem::path& dataFile,
        const std::function<std::string(const std::filesystem::path&)>& pathText) const;

    StandinOptions m_options;
    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    std::uintptr_t m_broker = 0;  // Windows: the connection to the stand-in broker
    int m_port = 0;
};

// The bundled sample data of the repository (data/irzplus-sample.json).
std::filesystem::path sampleDataFile();

#ifndef _WIN32
// Runs a program (absolute path) and waits for it; throws unless it exits 0.
void runTool(const std::vector<std::string>& args);
#endif

}  // namespace kv::test
