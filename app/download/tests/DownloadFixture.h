#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/download/HerdDownload.h"
#include "app/download/tests/RecordingView.h"
#include "app/core/ResultTables.h"
#include "standin/testsupport/StandinProcess.h"
#include "registry/TdmIRZ_PLUS.h"
#include "app/core/TechGroups.h"

namespace kv::download::test {

inline const std::string Producer = "123456789";
inline const std::string Login = "jan.kowalski";
inline const std::string Password = "tajne&=+%ąż";
inline const char* const DetailsPath = "/api/indywidualne/zwierze/api/prod/zwierzeIndywidualne";
inline const char* const AnimalsPath = "/api/indywidualne/zwierze/api/prod/zwierzetaIndywidualne";
inline const char* const HerdsPath = "/api/dzialalnosci/api/prod/dzialalnosci";

// An animal object as the registry's list sends it.
struct AnimalSpec {
    AnimalSpec(std::string number_, std::string born_, std::string sex_ = "XX", std::string type_ = "ML",
               std::string direction_ = "ML", bool czyMatka_ = false)
        : number(std::move(number_)),
          born(std::move(born_)),
          sex(std::move(sex_)),
          type(std::move(type_)),
          direction(std::move(direction_)),
          czyMatka(czyMatka_) {}

    std::string number;
    std::string born;  // "yyyy-mm-dd", empty: no birth date
    std::string sex;
    std::string type;
    std::string direction;
    bool czyMatka;
    std::string mother;
    std::string arrived;  // empty: the birth date
};
nlohmann::json animalJson(const AnimalSpec& spec, const std::string& herd);

// A stand-in data document for one account and producer, built herd by herd.
class RegistryData {
  public:
    RegistryData();
    RegistryData& herd(const std::string& code, std::vector<AnimalSpec> animals, bool active = true);
    RegistryData& details(const std::string& number, nlohmann::json object);
    RegistryData& fault(nlohmann::json fault);
    RegistryData& herdListMessage(const std::string& text);
    nlohmann::json& doc() { return m_doc; }
    static std::string herdNumber(const std::string& code) { return Producer + "-" + code; }

  private:
    nlohmann::json& producer() { return m_doc["producers"][Producer]; }
    nlohmann::json m_doc;
};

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
    TdmIRZ_PLUS registry;
    ResultTables tables;
    TechGroups groups{tables};
    RecordingView view;
    HerdDownload download;
};

int sumIlosc(const MemTable& groups);
std::vector<std::string> column(const MemTable& table, std::string_view field);

inline TDateTime day(const char* iso) {
    return *parseIsoDate(iso);
}

}  // namespace kv::download::test
