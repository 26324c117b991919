#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "outputs/report/ReportTemplate.h"

namespace kv::report {

// One positioned thing on a prepared page. Coordinates are millimetres from the page's top left
// corner; a line runs from (x, y) to (x + w, y + h).
struct PreparedItem {
    ObjectKind kind = ObjectKind::Text;
    bool checked = false;     // CheckBox
    std::uint32_t style = 0;  // index into PreparedReport::styles
    float x = 0, y = 0, w = 0, h = 0;
    float lineWidth = 0.2f;  // Line, mm
    std::string text;        // Text, UTF-8
};

struct PreparedPage {
    double width = 210, height = 297;  // mm
    std::vector<PreparedItem> items;
};

// Where a search hit lies.
struct FindHit {
    int page = -1;
    int item = -1;
    bool operator==(const FindHit&) const = default;
};

// The pages a template and its data make, ready to paint; can be saved and read back without
// the template or the data.
struct PreparedReport {
    std::string name;
    std::vector<ItemStyle> styles;
    std::vector<PreparedPage> pages;

    int pageCount() const { return static_cast<int>(pages.size()); }

    // The first text item after `after` (or from the start when it is empty) that contains
    // `text`, ignoring letter case; nullopt when none is left.
    std::optional<FindHit> find(const std::string& text, std::optional<FindHit> after = {}) const;

    // Our own file format: a tagged binary stream. Throws IoError when the file cannot be
    // written or read, and for a file that is not a prepared report or is damaged.
    void save(const std::string& path) const;
    static PreparedReport load(const std::string& path);
};

}  // namespace kv::report
