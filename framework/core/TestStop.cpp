#include "framework/core/TestStop.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "framework/core/Platform.h"

namespace kv {

bool testStopPointsActive() {
    static const char* const spec = std::getenv("KV_DSB_TEST_STOP_AT");
    return spec != nullptr && *spec != '\0';
}

void testStopPoint(std::string_view point) {
    if (!testStopPointsActive()) return;
    static const std::string wanted = std::getenv("KV_DSB_TEST_STOP_AT");
    static std::map<std::string, int, std::less<>> seen;
    const auto colon = wanted.rfind(':');
    const std::string_view name =
        colon == std::string::npos ? std::string_view(wanted) : std::string_view(wanted).substr(0, colon);
    const int n = colon == std::string::npos ? 1 : std::atoi(wanted.c_str() + colon + 1);
    if (name != point) return;
    if (++seen[std::string(point)] != n) return;
    std::fflush(nullptr);
    platform::killSelf();
}

}  // namespace kv
