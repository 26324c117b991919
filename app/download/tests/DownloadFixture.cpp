#include "app/download/tests/DownloadFixture.h"

#include "app/download/ResultJson.h"

namespace kv::download::test {
namespace {

RegistrySettings settingsFor(const kv::test::StandinProcess& standin, int parallelRequests) {
    RegistrySettings s = standin.settings();
    s.parallelRequests = parallelRequests;
    return s;
}

nlohmann::json pair(const std::string& kod, const std::string& opis) {
    return kod.empty() ? nlohmann::json(nullptr) : nlohmann::json{{"kod", kod}, {"opis", opis}};
}

}  // namespace

nlohmann::json animalJson(const AnimalSpec& spec, const std::string& herd) {
    nlohmann::json a = nlohmann::json::object();
    a["numerIdentyfikacyjnyZwierzecia"] = spec.number;
    if (!spec.born.empty()) a["dataUrodzenia"] = spec.born;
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

RegistryData& RegistryData::herdListMessage(const std::string& text) {
    producer()["herdListMessage"] = text;
    return *this;
}

DownloadRun::DownloadRun(const nlohmann::json& data, int parallelRequests)
    : standin(nlohmann::ordered_json::parse(data.dump())),
      registry(settingsFor(standin, parallelRequests)),
      download(tables, groups, registry, view) {}

DownloadInput DownloadRun::input() const {
    DownloadInput in;
    in.login = Login;
    in.password = Password;
    in.producer = Producer;
    in.name = "Gospodarstwo Testowe";
    in.today = day("2023-05-15");
    in.stateDate = in.today;
    in.welfareDate = in.today;
    return in;
}

std::string DownloadRun::json() const {
    auto doc = resultJson(tables, download, view.messages);
    return doc.dump(1);
}

std::vector<nlohmann::json> DownloadRun::requests() const {
    return standin.logLines();
}

int sumIlosc(const MemTable& groups) {
    const int field = groups.requireField(fld::Ilosc);
    int sum = 0;
    for (int r = 0; r < groups.recordCount(); ++r)
        if (const int* v = std::get_if<int>(&groups.cell(r, field))) sum += *v;
    return sum;
}

std::vector<std::string> column(const MemTable& table, std::string_view field) {
    const int f = table.requireField(field);
    std::vector<std::string> out;
    for (int r = 0; r < table.recordCount(); ++r) out.push_back(MemTable::toText(table.cell(r, f)));
    return out;
}

}  // namespace kv::download::test
