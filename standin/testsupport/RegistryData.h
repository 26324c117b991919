#pragma once

// The registry data that tests give the stand-in: one account with one producer, built herd by
// herd, with the paths of the registry calls for fault entries.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kv::test {

inline const std::string Producer = "123456789";
inline const std::string Login = "jan.kowalski";
inline const std::string Password = "tajne&=+%ąż";
inline const char* const TokenPath = "/auth/realms/ewniosekplus/protocol/openid-connect/token";
inline const char* const HerdsPath = "/api/dzialalnosci/api/prod/dzialalnosci";
inline const char* const AnimalsPath = "/api/indywidualne/zwierze/api/prod/zwierzetaIndywidualne";
inline const char* const DetailsPath = "/api/indywidualne/zwierze/api/prod/zwierzeIndywidualne";
inline const char* const ZtukuPath = "/api/indywidualne/dokument/api/prod/ztuku";
inline const char* const DocumentsPath = "/api/dokumenty/dokument/api/prod/listaDokumentow";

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

// A stand-in data document for the account and its producer.
class RegistryData {
  public:
    RegistryData();
    RegistryData& herd(const std::string& code, std::vector<AnimalSpec> animals, bool active = true);
    RegistryData& details(const std::string& number, nlohmann::json object);
    RegistryData& fault(nlohmann::json fault);
    RegistryData& faults(nlohmann::json faults);
    RegistryData& herdListMessage(const std::string& text);
    // The producer's documents the stand-in lists (and numbers its new ones after).
    RegistryData& documents(nlohmann::json list);
    nlohmann::json& doc() { return m_doc; }
    static std::string herdNumber(const std::string& code) { return Producer + "-" + code; }

  private:
    nlohmann::json& producer() { return m_doc["producers"][Producer]; }
    nlohmann::json m_doc;
};

}  // namespace kv::test
