// A report template as any bytes, and the bracketed expressions of a text as any bytes.
// A TemplateError is the expected outcome of a bad template; anything else is a finding.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ReportTemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        auto t = kv::report::parseTemplate(bytes, "fuzz.fr3");
        // What the prints do with a loaded template: look objects and bands up by name.
        (void)t->findObject("Memo1");
        (void)t->findBand("MasterData1");
        for (const auto& page : t->pages)
            for (const auto& band : page->masterBands)
                for (auto& object : band->objects) (void)object.parts.size();
    } catch (const kv::report::TemplateError&) {
    }
    try {
        (void)kv::report::parseTextExpressions(bytes.substr(0, 4096));
    } catch (const kv::report::TemplateError&) {
    }
    return 0;
}
