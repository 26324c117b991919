#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/core/ResultTables.h"
#include "app/core/TechGroups.h"
#include "app/download/HerdDownload.h"
#include "app/download/tests/RecordingView.h"
#include "registry/TdmIRZ_PLUS.h"
#include "standin/testsupport/RegistryData.h"
#include "standin/testsupport/StandinProcess.h"

namespace kv::download::test {

// The registry data of the tests (standin/testsupport/RegistryData.h).
using kv::test::animalJson;
using kv::test::AnimalsPath;
using kv::test::AnimalSpec;
using kv::test::DetailsPath;
using kv::test::HerdsPath;
using kv::test::Login;
using kv::test::Password;
using kv::test::Producer;
using kv::test::RegistryData;

// Everything one download needs, against a fresh stand-in.
class DownloadRun {
  public:
    explicit DownloadRun(const nlohmann::json& data, int parallelRequests = 4);

    DownloadInput input() const;  // the account, today 15 May 2023, both dates given as today
    DownloadOutcome run() { return run(input()); }
    DownloadOutcome run(const DownloadInput& in) { return download.run(in); }

    // The JSON result, as the command line writes it.
    std::string json() const;
    // Requests the stand-in logged, as parsed lines.
    std::vector<nlohmann::json> requests() const;

    kv::test::StandinProcess standin;
    registry::TdmIRZ_PLUS registry;
    core::ResultTables tables;
    core::TechGroups groups{tables};
    RecordingView view;
    HerdDownload download;
};

int sumIlosc(const core::MemTable& groups);
std::vector<std::string> column(const core::MemTable& table, std::string_view field);

inline TDateTime day(const char* iso) {
    return *parseIsoDate(iso);
}

}  // namespace kv::download::test
