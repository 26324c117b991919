#pragma once

// What `KV_DSB history` prints: the text read-outs and the JSON documents of the kept downloads
// and their comparison. The JSON keys stay as they are; scripts read them.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/archive/Archive.h"
#include "app/archive/Compare.h"

namespace kv::cli {

// {"id", "producer", "name", "stateDate", "welfareDate", "downloadedAt", "practices", "herds",
//  "animals", "groups": [{"ID", "GT", "ZakresWieku", "Ilosc", "IloscPom"}]}; dates "yyyy-mm-dd",
// downloadedAt "yyyy-mm-dd hh:nn:ss" (local time), missing values null; practices the ticked
// ones as the download's switches name them ("dairy", "fattening", "suckler").
nlohmann::ordered_json keptSummaryJson(const archive::KeptSummary& summary);
// The list: an array of the above, newest first.
nlohmann::ordered_json keptListJson(const std::vector<archive::KeptSummary>& list);
// One line per download under a header; the name last, as long as it is.
std::string keptListText(const std::vector<archive::KeptSummary>& list);

// The read-out of `show`: producer, dates, herds, animals, the group counts, the error log's size.
std::string keptRunText(const archive::KeptRun& run);

// {"first": summary, "second": summary, "same": bool,
//  "came": [animal], "left": [animal], "changed": [{"before": animal, "after": animal,
//  "groupChanged", "usageChanged"}], "groups": [{"ID", "GT", "ZakresWieku", "before", "after",
//  "difference"}]}; an animal {"NumerIdentyfikacyjny", "STADO", "GdzieRozpatrzono", "Rozpatrzono",
//  "TypUzytkowy", "KierunekUzytkowania"}; the summaries without their groups.
nlohmann::ordered_json comparisonJson(const archive::KeptSummary& first, const archive::KeptSummary& second,
                                      const archive::Comparison& comparison);
std::string comparisonText(const archive::KeptSummary& first, const archive::KeptSummary& second,
                           const archive::Comparison& comparison);

}  // namespace kv::cli
