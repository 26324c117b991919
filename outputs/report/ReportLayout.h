#pragma once

#include <functional>
#include <optional>
#include <string>

#include "framework/core/DateTime.h"
#include "outputs/report/PreparedReport.h"
#include "outputs/report/ReportData.h"
#include "outputs/report/ReportTemplate.h"

namespace kv::report {

// What a data set name of a template stands for: nullopt for a name the report does not know
// (a template fault), nullptr for a known data set with nothing bound (it reads as empty).
using DataSetResolver = std::function<std::optional<const DataSource*>(const std::string& name)>;

struct LayoutOptions {
    TDateTime today = NoDate;              // what [DATE] prints; NoDate prints nothing
    std::function<void(int page)> onPage;  // called as each page is begun, from 1
};

// Lays the template's bands out over the data into pages. Throws TemplateError for a data set
// the resolver does not know or a field a filled data set does not have.
PreparedReport prepareReport(const ReportTemplate& tmpl, const DataSetResolver& resolver,
                             const LayoutOptions& options = {});

// A value as a template prints it.
std::string formatValue(const core::FieldValue& value, const ValueFormat& format);

}  // namespace kv::report
