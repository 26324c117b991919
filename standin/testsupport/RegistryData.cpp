#include "standin/testsupport/RegistryData.h"

namespace kv::test {
namespace {

// An empty code becomes JSON null instead of an object with empty texts, so a spec with sex ""
// sends "plec": null.
nlohmann::json pair(const std::string& kod, const std::string& opis) {
    return kod.empty() ? nlohmann::json(nullptr) : nlohmann::json{{"kod", kod}, {"opis", opis}};
}

}  // namespace

nlohmann::json animalJson(const AnimalSpec& spec, const std::string& herd) {
    nlohmann::json a = nlohmann::json::object();
    a["numerIdentyfikacyjnyZwierzecia"] = spec.number;
    if (!spec.born.empty()) a["dataUrodzenia"] = spec.born;
    // Without an arrival date the birth date stands in; with neither, the key is left out rather
    // than sent empty.
    const std::string arrived = spec.arrived.empty() ? spec.born : spec.arrived;
    if (!arrived.empty()) a["dataPrzybyciaDoDzialalnosci"] = arrived;
    a["gatunek"] = pair("BYD", "bydło");
    a["plec"] = pair(spec.sex, spec.sex == "XX" ? "samica" : "samiec");
    a["typUzytkowy"] = pair(spec.type, "typ " + spec.type);
    a["kierunekUzytkownia"] = pair(spec.direction, "kierunek " + spec.direction);
    a["kodRasy"] = pair("HO", "holsztyńsko-fryzyjska");
    a["numerDzialalnosci"] = herd;
    if (!spec.mother.empty()) a["numerIdentyfikacyjnyMatki"] = spec.mother;
    a["czyMatka"] = spec.czyMatka;
    a["srodkiIdentyfikacji"] = nlohmann::json::array({{{"rodzajSrodkaIdentyfikacji", pair("K", "kolczyk")}}});
    return a;
}

RegistryData::RegistryData() {
    m_doc["accounts"] =
        nlohmann::json::array({{{"login", Login}, {"password", Password}, {"producers", {Producer}}}});
    producer()["herdListMessage"] = nullptr;
    producer()["dzialalnosc"] = nlohmann::json::array();
    producer()["animals"] = nlohmann::json::object();
    producer()["details"] = nlohmann::json::object();
    m_doc["faults"] = nlohmann::json::array();
}

RegistryData& RegistryData::herd(const std::string& code, std::vector<AnimalSpec> animals, bool active) {
    const std::string number = herdNumber(code);
    producer()["dzialalnosc"].push_back({{"numerProducenta", Producer},
                                         {"numerDzialalnosci", number},
                                         {"stanDzialalnosci", pair(active ? "SDZA" : "SDZZ", "stan")}});
    // Assigning an array first makes a herd without animals [] instead of null. A repeated code
    // replaces the animals but adds another "dzialalnosc" entry.
    auto& list = producer()["animals"][number];
    list = nlohmann::json::array();
    for (const auto& a : animals) list.push_back(animalJson(a, number));
    return *this;
}

RegistryData& RegistryData::details(const std::string& number, nlohmann::json object) {
    producer()["details"][number] = std::move(object);
    return *this;
}

RegistryData& RegistryData::fault(nlohmann::json fault) {
    m_doc["faults"].push_back(std::move(fault));
    return *this;
}

// Replaces the whole list, so entries added earlier with fault() are lost; fault() calls made
// afterwards append to the new list.
RegistryData& RegistryData::faults(nlohmann::json faults) {
    m_doc["faults"] = std::move(faults);
    return *this;
}

RegistryData& RegistryData::herdListMessage(const std::string& text) {
    producer()["herdListMessage"] = text;
    return *this;
}

// The constructor does not create this key, so it is absent until this call.
RegistryData& RegistryData::documents(nlohmann::json list) {
    producer()["documents"] = std::move(list);
    return *this;
}

}  // namespace kv::test
