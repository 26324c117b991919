#pragma once

// What the proxy tests share: a small herd on the stand-in, and a download of it (sign-in, the
// herd's list, every animal's details through the ahead-fetching) with what the user was told.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "framework/core/DateTime.h"
#include "framework/core/Platform.h"
#include "framework/core/UserInterface.h"
#include "registry/RegistryError.h"
#include "registry/RegistryTransport.h"
#include "registry/TdmIRZ_PLUS.h"
#include "standin/testsupport/ConnectProxy.h"
#include "standin/testsupport/RecordingUi.h"
#include "standin/testsupport/RegistryData.h"
#include "standin/testsupport/StandinProcess.h"

namespace kv::test {

inline constexpr std::size_t ProxyTestAnimals = 6;

inline nlohmann::ordered_json proxyTestData() {
    std::vector<AnimalSpec> animals;
    for (std::size_t i = 0; i < ProxyTestAnimals; ++i)
        animals.emplace_back("PL00500000" + std::to_string(1000 + i), "2023-04-1" + std::to_string(i));
    return nlohmann::ordered_json::parse(RegistryData().herd("001", animals).doc().dump());
}

// Short time-outs and few reconnections: a failure shows at once.
inline registry::RegistrySettings quickSettings(const StandinProcess& standin) {
    registry::RegistrySettings s = standin.settings();
    s.token = {std::chrono::milliseconds(3000), 2};
    s.get = {std::chrono::milliseconds(3000), 2};
    s.post = {std::chrono::milliseconds(3000), 2};
    s.parallelRequests = 3;
    return s;
}

// The stand-in's "host:port", as a CONNECT names it.
inline std::string hostPort(const StandinProcess& standin) {
    const std::string url = standin.settings().apiUrl;
    return url.substr(url.find("://") + 3);
}

struct DownloadResult {
    bool ok = false;
    std::string messages;  // every message the user got, one a line
    std::size_t details = 0;
};

inline DownloadResult download(const registry::RegistrySettings& settings) {
    DownloadResult result;
    registry::TdmIRZ_PLUS dm(settings);
    RecordingUi ui;
    std::string raised;
    try {
        if (registry::IRZPLUS_API_Get_Token(dm, ui, Login, Password, dm.token())) {
            std::string list;
            registry::IRZPLUS_API_Get(
                dm, dm.token(),
                dm.apiUrl(registry::IRZPLUS_Path_ZZI_Get_Infos(Producer, RegistryData::herdNumber("001"), "",
                                                               "BYD", "", "", "", EncodeDate(2024, 3, 5))),
                list);
            std::vector<std::string> numbers;
            const nlohmann::json listed = nlohmann::json::parse(list);
            for (const auto& a : listed.at("listaZwierzeta"))
                numbers.push_back(a.at("numerIdentyfikacyjnyZwierzecia").get<std::string>());
            registry::AnimalDetailsPrefetcher details(dm, dm.token(), Producer, numbers);
            while (details.hasNext())
                if (nlohmann::json::parse(details.next()).contains("numerIdentyfikacyjnyZwierzecia"))
                    ++result.details;
            result.ok = true;
        }
    } catch (const registry::RegistryError& e) {
        raised = std::string(e.what()) + "\n";
    }
    for (const RecordingUi::Entry& m : ui.messages) result.messages += m.text + "\n";
    result.messages += raised;
    return result;
}

}  // namespace kv::test
