/*
 * Adds a declared-maximum column to the group print in two independent halves, one for the data
 * and one for the layout. The data half copies the group table and appends the maximum and an
 * exceeded flag to each row. The layout half edits the parsed template so that the master band
 * binds those two fields by name. Both must run before layout for the new column to have values.
 */
#include "outputs/report/DeclaredColumn.h"

#include <algorithm>

#include "app/core/MemTable.h"
#include "app/core/ResultTables.h"
#include "framework/core/Skins.h"
#include "outputs/report/ReportTemplate.h"

namespace kv::report {
namespace {

constexpr double kColumnWidth = 18;  // mm
constexpr double kEpsilon = 0.01;

// With the pivot at 80, a label at 20 and 60 wide shrinks to 42, a column at 80 and 15 wide moves
// to 62, and the new one fills 77 to 95, the old right edge. Lines keep their place and length.
void makeRoom(Band& band, double pivot, const std::string& text) {
    if (band.objects.empty()) return;
    const ReportObject* last = nullptr;
    for (auto& o : band.objects) {
        if (o.kind == ObjectKind::Line) continue;
        if (o.left >= pivot - kEpsilon)
            o.left -= kColumnWidth;
        else if (o.left + o.width > pivot - kEpsilon)
            o.width -= kColumnWidth;
    }
    // Searched after the shift, so the right edges compared are the final ones.
    for (const auto& o : band.objects)
        if (o.kind == ObjectKind::Text && (!last || o.left + o.width > last->left + last->width)) last = &o;
    if (!last) return;
    ReportObject column = *last;
    // The copy takes over the neighbour's style, but must not share its name.
    column.name.clear();
    column.left = last->left + last->width;
    column.width = kColumnWidth;
    column.setText(text);
    band.objects.push_back(std::move(column));
}

}  // namespace

std::unique_ptr<core::MemTable> declaredGroupTable(const core::MemTable& groups,
                                                   const core::KntrhMaksima& maksima) {
    std::vector<core::FieldDef> fields;
    for (int f = 0; f < groups.fieldCount(); ++f) fields.push_back(groups.field(f));
    fields.push_back({DeclaredField, core::FieldType::Integer});
    fields.push_back({ExceededField, core::FieldType::Boolean});
    auto copy = std::make_unique<core::MemTable>(groups.name(), fields);
    const int fId = groups.requireField(core::fld::ID);
    // Copied fields keep their indexes, so the new ones sit at fieldCount() and fieldCount() + 1.
    const int declared = groups.fieldCount();
    std::vector<bool> exceeded(static_cast<std::size_t>(groups.recordCount()), false);
    for (const core::MaximumCheck& check : compareWithMaxima(groups, maksima))
        if (check.exceeded() && check.row >= 0 && check.row < groups.recordCount())
            exceeded[static_cast<std::size_t>(check.row)] = true;
    for (int row = 0; row < groups.recordCount(); ++row) {
        copy->append();
        for (int f = 0; f < groups.fieldCount(); ++f) copy->setValue(f, groups.cell(row, f));
        // A row with no integer ID or no declared maximum leaves the field unset, which differs
        // from a maximum of 0.
        if (const kv::core::FieldValue idValue = groups.cell(row, fId);
            const int* id = std::get_if<int>(&idValue))
            if (const auto maximum = core::declaredMaximum(maksima, *id)) copy->setValue(declared, *maximum);
        copy->setValue(declared + 1, static_cast<bool>(exceeded[static_cast<std::size_t>(row)]));
        copy->post();
    }
    copy->first();
    return copy;
}

void addDeclaredColumn(ReportTemplate& report, const std::string& masterBand, const std::string& dataSet) {
    Band* master = report.findBand(masterBand);
    if (!master) return;
    const std::string gtField = "[" + dataSet + ".\"GT\"]";
    const auto gt = std::find_if(master->objects.begin(), master->objects.end(),
                                 [&](const ReportObject& o) { return o.text == gtField; });
    // The label must be wider than 36 mm, so that more than 18 remain after it gives up its share.
    if (gt == master->objects.end() || gt->width <= 2 * kColumnWidth) return;
    // Taken before makeRoom, which narrows the label and may reallocate the objects, leaving gt
    // invalid.
    const double pivot = gt->left + gt->width;
    makeRoom(*master, pivot, "[" + dataSet + ".\"" + DeclaredField + "\"]");
    // The rows over their maximum in the warning colours the grid marks them with.
    const KColor fill = KColors.warningColors.normal;
    // Runs after makeRoom so that the new column is highlighted too.
    for (ReportObject& o : master->objects) {
        if (o.kind != ObjectKind::Text) continue;
        o.highlightDataSet = dataSet;
        o.highlightField = ExceededField;
        o.highlightFill =
            0xFF000000u | (static_cast<Rgba>(fill.r) << 16) | (static_cast<Rgba>(fill.g) << 8) | fill.b;
        o.highlightColor = o.style.color;
    }
    if (master->header) makeRoom(*master->header, pivot, "Zadekl.");
    if (master->footer) makeRoom(*master->footer, pivot, "");
}

}  // namespace kv::report
