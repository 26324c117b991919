#pragma once

#include <QPointF>
#include <functional>
#include <optional>
#include <string>

#include "outputs/report/PreparedReport.h"

class QPainter;
class QPagedPaintDevice;

namespace kv::report {

// Paints one prepared page with its top left corner at `origin` (device pixels), `pxPerMm`
// device pixels to the millimetre. Fonts follow the scale whatever the device's resolution.
// A highlighted item (a search hit) is marked.
void paintPage(QPainter& painter, const PreparedReport& report, int page, QPointF origin, double pxPerMm,
               std::optional<int> highlightItem = {});

// Pages `from` to `to` (from 1, inclusive; 0 for the last page) onto a printer or a PDF
// writer, each page at its own size. `onPage` is told each page as it goes.
void paintPages(QPagedPaintDevice& device, const PreparedReport& report, int from = 1, int to = 0,
                const std::function<void(int page)>& onPage = {});

struct PdfOptions {
    std::string title;
    std::string creator;
    int resolution = 600;
    // Parts of the pages painted at once, each on a thread of its own; 0: as many as the
    // processor's cores and the report's length make worth it.
    int parts = 0;
};

// Writes the report as a PDF; throws IoError when the file cannot be written.
void writePdf(const PreparedReport& report, const std::string& path, const PdfOptions& options = {},
              const std::function<void(int page)>& onPage = {});

}  // namespace kv::report
