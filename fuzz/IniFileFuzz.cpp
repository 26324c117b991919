// A settings file as any bytes: every section and key found in it is read in all three ways,
// then one value is written and the file read again.
//
// Expected outcome: the IoError of a write. Anything else, and a written value that does not
// read back, is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/core/Errors.h"
#include "framework/core/IniFile.h"
#include "fuzz/FuzzSupport.h"

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

// Section names as a reader would guess them from the bytes: "[name]" at a line start.
std::vector<std::string> sectionNames(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size() && out.size() < 64) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        const auto open = line.find('[');
        const auto close = line.find(']');
        if (open != std::string::npos && close != std::string::npos && close > open)
            out.push_back(line.substr(open + 1, close - open - 1));
        pos = end + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = kv::fuzz::writeScratchFile("fuzz.ini", data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    int parsed = 0;
    (void)kv::parseWholeNumber(text.substr(0, 64), parsed);
    try {
        kv::IniFile ini(path);
        for (const std::string& section : sectionNames(text)) {
            if (!ini.sectionExists(section)) continue;
            for (const std::string& key : ini.sectionKeys(section)) {
                require(ini.valueExists(section, key), "listed key exists");
                (void)ini.readString(section, key);
                (void)ini.readInteger(section, key, 7);
                (void)ini.readBool(section, key, true);
            }
        }
        ini.writeString("IRZPLUS", "ParallelRequests", "8");
        ini.writeInteger("WIEK", "CieletaGrp_Do_150KG_Wiek_Do", -12);
        ini.reload();
        require(ini.readString("IRZPLUS", "ParallelRequests") == "8", "written text reads back");
        require(ini.readInteger("wiek", "cieletagrp_do_150kg_wiek_do", 0) == -12,
                "written number reads back");
        ini.deleteKey("IRZPLUS", "ParallelRequests");
        ini.eraseSection("WIEK");
        kv::IniFile again(path);
        require(!again.valueExists("IRZPLUS", "ParallelRequests"), "deleted key stays deleted");
    } catch (const kv::IoError&) {
        // The scratch folder could not be written.
    }
    return 0;
}
