#include "RegistrySettings.h"

#include <algorithm>

#include "AppPaths.h"
#include "IniFile.h"

namespace kv {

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
    s.parallelRequests =
        std::clamp(ini.readInteger("IRZPLUS", "ParallelRequests", s.parallelRequests), 1, 32);
    return s;
}

RegistrySettings RegistrySettings::fromProgramIni() {
    return fromIni(IniFile(ProgramIni()));
}

}  // namespace kv
