#pragma once

// Shared pieces of the end-to-end fault tests: the registry data they serve, the faults as the
// stand-in takes them, a view that records what a window would show, and the table checks.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/core/ResultTables.h"
#include "app/download/DownloadView.h"
#include "app/download/tests/RecordingView.h"
#include "registry/RegistrySettings.h"
#include "standin/testsupport/RegistryData.h"

namespace kv::e2e {

// The account, the producer and the paths of the registry calls: those of every test's
// registry data (standin/testsupport/RegistryData.h).
using kv::test::animalJson;
using kv::test::AnimalsPath;
using kv::test::AnimalSpec;
using kv::test::DetailsPath;
using kv::test::DocumentsPath;
using kv::test::HerdsPath;
using kv::test::Login;
using kv::test::Password;
using kv::test::Producer;
using kv::test::RegistryData;
using kv::test::TokenPath;
using kv::test::ZtukuPath;

// Two active herds: "001" with five cows and "002" with three. Every animal is a female older
// than 14 months, so the download reads each one's details and not just fetches them.
struct Herds {
    std::vector<std::string> herd1{"PL001", "PL002", "PL003", "PL004", "PL005"};
    std::vector<std::string> herd2{"PL101", "PL102", "PL103"};
    int total() const { return static_cast<int>(herd1.size() + herd2.size()); }
};
nlohmann::json registryData(const Herds& herds, const nlohmann::json& faults);

// The kinds of fault, each as the stand-in injects it.
enum class Fault {
    ErrorStatus,  // 500 with a JSON body
    Drop,         // the connection closed without an answer
    Delay,        // no answer within the (shortened) idle time-out
    Truncated,    // half the body, then the connection closed
    NotJson,      // 200 with a body that is no JSON
    TokenExpiry,  // the token runs out as this request comes in
    Deep,         // 200 with a "komunikat" of arrays nested 80,000 levels deep
};
const char* faultName(Fault fault);

// The fault as a stand-in "faults" entry matching `match` (method, path, query). `count` is how
// many matching requests it hits; the later ones pass.
nlohmann::json faultEntry(Fault fault, nlohmann::json match, int count);

// Transfer settings short enough for the faults: the idle time-out the delay outlasts and one
// repetition after a lost or silent answer.
inline constexpr int Reconnections = 1;
registry::RegistrySettings shortSettings(registry::RegistrySettings s, Fault fault);

using download::test::RecordingView;

// Every read-out row is classified exactly once: each group table's Ilosc adds up to its
// read-out table's rows, every row says where it was classified, and the herd tables together
// hold the total's rows.
void expectTablesConsistent(const core::ResultTables& tables);
std::vector<std::string> animalNumbers(const core::MemTable& table);

// True when the parts of `pattern` between its "*" occur in `text` in this order: a message
// whose detail line names the stand-in's port is matched around it.
bool containsInOrder(const std::string& text, const std::string& pattern);

// A data folder of its own for the process, so the age thresholds are the defaults.
class EmptyDataFolder : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;

  private:
    std::filesystem::path m_dir;
};

}  // namespace kv::e2e
