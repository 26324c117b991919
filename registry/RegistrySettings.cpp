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

}  // namespace

RegistrySettings RegistrySettings::fromIni(const IniFile& ini) {
    RegistrySettings s;
    s.identityUrl = withoutTrailingSlash(ini.readString("IRZPLUS", "IdentityUrl", s.identityUrl));
    s.apiUrl = withoutTrailingSlash(ini.readString("IRZPLUS", "ApiUrl", s.apiUrl));
    s.caFile = ini.readString("IRZPLUS", "CAFile", s.caFile);
    s.clientId = ini.readString("IRZPLUS", "ClientId", s.clientId);
    s.parallelRequests =
        std::clamp(ini.readInteger("IRZPLUS", "ParallelRequests", s.parallelRequests), 1, 32);
    return s;
}

RegistrySettings RegistrySettings::fromProgramIni() {
    return fromIni(IniFile(ProgramIni()));
}

}  // namespace kv
