// A report template as any bytes: parsed, then laid out over the group catalogue of a download
// (frxDBDataset1) and an empty read-out table (frxDBDataset2), as the prints do; and the
// bracketed expressions of a text as any bytes. A TemplateError is the expected outcome of a bad
// template; anything else, a hang included (a band that never fits, a page that never ends),
// is a finding.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/core/ResultTables.h"
#include "app/core/TechGroups.h"
#include "outputs/report/ReportData.h"
#include "outputs/report/ReportLayout.h"
#include "outputs/report/ReportTemplate.h"

namespace {

struct Data {
    kv::core::ResultTables tables;
    kv::core::TechGroups groups{tables};
    std::unique_ptr<kv::report::MemTableSource> catalogue, readOut;
    Data() {
        groups.PreFill_Tables({true, true, true}, kv::core::AgeThresholds{});
        catalogue = std::make_unique<kv::report::MemTableSource>(tables.mdGT00());
        readOut = std::make_unique<kv::report::MemTableSource>(tables.mdRZ00());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Data tables;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        auto t = kv::report::parseTemplate(bytes, "fuzz.fr3");
        (void)t->findObject("Memo1");
        (void)t->findBand("MasterData1");
        const kv::report::DataSetResolver resolver =
            [](const std::string& name) -> std::optional<const kv::report::DataSource*> {
            if (name == "frxDBDataset1") return tables.catalogue.get();
            if (name == "frxDBDataset2") return tables.readOut.get();
            if (name.rfind("frxDBDataset", 0) == 0) return nullptr;
            return std::nullopt;
        };
        kv::report::LayoutOptions options;
        options.today = 45000.0;
        (void)kv::report::prepareReport(*t, resolver, options);
    } catch (const kv::report::TemplateError&) {
    }
    try {
        (void)kv::report::parseTextExpressions(bytes.substr(0, 4096));
    } catch (const kv::report::TemplateError&) {
    }
    return 0;
}
