// A registry on a loopback address (the stand-in) is always reachable; any other needs the
// operating system's internet connection.

#include "framework/core/Connectivity.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv::registry {

bool JestPolaczenieZInternetem(const RegistrySettings& settings) {
    if (isLoopbackHost(urlHostPort(settings.identityUrl)) && isLoopbackHost(urlHostPort(settings.apiUrl)))
        return true;
    return systemHasInternetConnection();
}

bool JestPolaczenieZInternetem() {
    return JestPolaczenieZInternetem(RegistrySettings::fromProgramIni());
}

}  // namespace kv::registry
