#include "app/download/tests/DownloadFixture.h"

#include "app/download/ResultJson.h"

namespace kv::download::test {
namespace {

registry::RegistrySettings settingsFor(const kv::test::StandinProcess& standin, int parallelRequests) {
    registry::RegistrySettings s = standin.settings();
    s.parallelRequests = parallelRequests;
    return s;
}

}  // namespace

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

int sumIlosc(const core::MemTable& groups) {
    const int field = groups.requireField(core::fld::Ilosc);
    int sum = 0;
    // Cells without an int, such as empty counts, add nothing.
    for (int r = 0; r < groups.recordCount(); ++r)
        if (const kv::core::FieldValue v = groups.cell(r, field); std::holds_alternative<int>(v))
            sum += std::get<int>(v);
    return sum;
}

std::vector<std::string> column(const core::MemTable& table, std::string_view field) {
    const int f = table.requireField(field);
    std::vector<std::string> out;
    for (int r = 0; r < table.recordCount(); ++r) out.push_back(core::MemTable::toText(table.cell(r, f)));
    return out;
}

}  // namespace kv::download::test
