#pragma once

// A producer's trend: the count of each group of the ticked practices over the kept downloads,
// one line per group, the declared maxima as dashed lines of the same colour. Painted with
// QPainter (no widgets), so the window, the print and the PNG file show the same picture.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <string>
#include <vector>

#include "app/archive/Archive.h"

class QPainter;

namespace kv::report {

struct TrendSeries {
    int id = 0;               // catalogue row
    QString caption;          // as the group table names it; a sub-row after its head row's name
    std::vector<int> counts;  // one per point, in the points' order; 0 where a point lacks the row
    int maximum = 0;          // declared maximum; 0: none
};

struct TrendData {
    QString title;                    // producer number and name
    std::vector<TDateTime> when;      // download times, oldest first
    std::vector<TrendSeries> series;  // groups of the ticked practices, in catalogue order
};

// The series of the practices ticked in the newest point; counts as xls::summaryCounts reads them.
TrendData trendData(const std::string& producer, const std::string& name,
                    const std::vector<archive::TrendPoint>& points, const core::PracticeSwitches& switches,
                    const core::KntrhMaksima& maksima);

// The colour of the series at `index` (its line, its dashed maximum and its legend entry).
QColor trendColour(std::size_t index);

// Paints the chart (axes, a legend, the lines, the dashed maxima) into `area`.
void paintTrend(QPainter& painter, const QRectF& area, const TrendData& data);
QImage trendImage(const TrendData& data, int width, int height);
// Throws IoError when the file cannot be written.
void saveTrendPng(const TrendData& data, const std::string& file, int width = 1200, int height = 700);

}  // namespace kv::report
