#include "registry/RegistrySettings.h"

#include <algorithm>

#include "framework/core/AppPaths.h"
#include "framework/core/IniFile.h"

namespace kv::registry {

namespace {

std::string withoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// An empty value counts as not set: the program would otherwise address no host at all.
std::string readOr(const IniFile& ini, const char* key, const std::string& def) {
    std::string v = ini.readString("IRZPLUS", key, def);
    return v.empty() ? def : v;
}

}  // namespace

RegistrySettings RegistrySettings::fromIni(const IniFile& ini) {
    RegistrySettings s;
    s.identityUrl = withoutTrailingSlash(readOr(ini, "IdentityUrl", s.identityUrl));
    s.apiUrl = withoutTrailingSlash(readOr(ini, "ApiUrl", s.apiUrl));
    s.caFile = ini.readString("IRZPLUS", "CAFile", s.caFile);
    s.clientId = readOr(ini, "ClientId", s.clientId);
    s.proxy = ini.readString("IRZPLUS", "Proxy", s.proxy);
    s.parallelRequests =
        std::clamp(ini.readInteger("IRZPLUS", "ParallelRequests", s.parallelRequests), 1, 32);
    const int maxMB = ini.readInteger("IRZPLUS", "MaxAnswerMB", 256);
    s.maxAnswerBytes = static_cast<std::size_t>(std::clamp(maxMB, 1, 4096)) << 20;
    const int budget = ini.readInteger("IRZPLUS", "CallBudgetSeconds", 60);
    s.callBudget = std::chrono::seconds(std::clamp(budget, 1, 3600));
    s.allowPlainLoopback = ini.readInteger("IRZPLUS", "AllowPlainLoopback", 0) == 1;
    return s;
}

RegistrySettings RegistrySettings::fromProgramIni() {
    return fromIni(IniFile(ProgramIni()));
}

}  // namespace kv::registry
