/*
 * Turns archived downloads into a line chart of group counts over time. trendData reduces the
 * points to one series per ticked group, with one count for each date; paintTrend lays that out in
 * a rectangle of whatever painter it is given; trendImage runs it on a white bitmap, which
 * saveTrendPng writes to disk. A series' index picks its colour, so a group's curve, its maximum
 * and its legend row match.
 */
#include "outputs/report/TrendChart.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <cmath>

#include "app/core/TechGroups.h"
#include "framework/core/Errors.h"
#include "outputs/report/ReportFonts.h"

namespace kv::report {
namespace {

// "dd.mm.yyyy", as the windows and the prints show dates.
QString shownDate(TDateTime d) {
    int year = 0, month = 0, day = 0;
    DecodeDate(d, year, month, day);
    return QStringLiteral("%1.%2.%3")
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(year, 4, 10, QLatin1Char('0'));
}

using namespace Qt::StringLiterals;

constexpr std::string_view kSubRow = "  - ";

bool isSubRow(const std::string& gt) {
    return gt.rfind(kSubRow, 0) == 0;
}

// Drops the sub-row prefix once, then the outer spaces: "  - abc " gives "abc".
std::string trimmed(std::string_view s) {
    if (s.substr(0, kSubRow.size()) == kSubRow) s.remove_prefix(kSubRow.size());
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

// The ranges take in every id between their ends, so the numeric order of the group ids matters
// here. An id outside all three cases gives false and gets no series.
bool ticked(int id, const core::PracticeSwitches& s) {
    namespace grp = core::grp;
    if (id >= grp::Mamki && id <= grp::Mamki_Jalowki_19_24) return s.dobrKrowMamek;
    if (id >= grp::Opasy && id <= grp::Opasy_Ponad450) return s.dobrOpasow;
    return id == grp::Mleczne && s.dobrKrow;
}

// A sub-row keeps its count in a different field from a head row; a missing count reads as 0.
int countOf(const archive::GroupCount& g) {
    return (isSubRow(g.gt) ? g.iloscPom : g.ilosc).value_or(0);
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Distinct on white paper and from the black axes and the grey grid.
constexpr std::array<QRgb, 15> kColours{
    0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e, 0x9467bd, 0x8c564b, 0xe377c2, 0x17becf,
    0xbcbd22, 0x393b79, 0x637939, 0x8c6d31, 0x843c39, 0x7b4173, 0x3182bd,
};

// A step of 1, 2 or 5 times a power of ten that gives at most about six intervals.
int niceStep(int top) {
    // Tries 1, 2, 5, 10, 20, 50 and so on. For 130, a step of 10 gives 13 and is too fine, while
    // 20 gives 6 and is taken; the division drops the remainder.
    int step = 1;
    for (int power = 1;; power *= 10)
        for (int m : {1, 2, 5}) {
            step = m * power;
            if (top / step <= 6) return step;
        }
}

}  // namespace

// The palette wraps, so the sixteenth series has the first one's colour again.
QColor trendColour(std::size_t index) {
    return QColor::fromRgb(kColours[index % kColours.size()]);
}

// Expects the points in date order. The last one decides which groups appear, in what order and
// under which captions; a group found only in earlier points gets no series.
TrendData trendData(const std::string& producer, const std::string& name,
                    const std::vector<archive::TrendPoint>& points, const core::PracticeSwitches& switches,
                    const core::KntrhMaksima& maksima) {
    TrendData out;
    out.title = qs(name.empty() ? producer : producer + " " + name);
    for (const auto& p : points) out.when.push_back(p.downloadedAt);
    if (points.empty()) return out;

    // A sub-row is named with its head row, as the error log names the limited groups.
    std::string head;
    for (const auto& g : points.back().groups) {
        const std::string label = trimmed(g.gt);
        if (label.empty()) continue;
        // Set before the ticked test, so that a head row left out of the chart still names its
        // sub-rows.
        if (!isSubRow(g.gt)) head = label;
        if (!ticked(g.id, switches)) continue;
        TrendSeries s;
        s.id = g.id;
        s.caption = qs(isSubRow(g.gt) && !head.empty() ? head + ", " + label : label);
        // 0 stands for no declared maximum, and paintTrend then draws no dashed line.
        s.maximum = core::declaredMaximum(maksima, g.id).value_or(0);
        for (const auto& p : points) {
            // Matched by id, as a group may sit at another position in another point. An absent
            // group adds 0, which keeps counts the same length as out.when.
            const auto it = std::find_if(p.groups.begin(), p.groups.end(),
                                         [id = g.id](const archive::GroupCount& c) { return c.id == id; });
            s.counts.push_back(it == p.groups.end() ? 0 : countOf(*it));
        }
        out.series.push_back(std::move(s));
    }
    return out;
}

void paintTrend(QPainter& painter, const QRectF& area, const TrendData& data) {
    registerReportFonts();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setClipRect(area);

    // Everything scales with the area, so that the window, the PNG and the printed page match.
    const double unit = std::max(8.0, std::min(area.width() / 70.0, area.height() / 40.0));
    QFont font(u"DejaVu Sans"_s);
    // An area of 1400 by 800 gives a unit of 20, hence text of 20 and a title of 26. Under 560
    // wide or 320 high the unit stays at 8, so the text stops shrinking.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(unit))));
    QFont titleFont = font;
    titleFont.setBold(true);
    titleFont.setPixelSize(std::max(1, static_cast<int>(std::lround(unit * 1.3))));
    const QFontMetricsF fm(font), tfm(titleFont);
    const double line = fm.height();
    const double lineWidth = std::max(1.5, unit / 5.0);

    painter.setPen(Qt::black);
    painter.setFont(titleFont);
    const QRectF titleBox(area.left(), area.top() + unit * 0.5, area.width(), tfm.height());
    painter.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop, data.title);
    painter.setFont(font);

    // Leaving here also protects the front() and back() calls below, which need at least one date.
    if (data.when.empty()) {
        painter.drawText(area, Qt::AlignCenter, u"Brak pobrań w archiwum"_s);
        painter.restore();
        return;
    }

    // The legend on the right: a sample line and the caption per group, then what a dashed
    // line means.
    double legendWidth = 0;
    for (const auto& s : data.series) legendWidth = std::max(legendWidth, fm.horizontalAdvance(s.caption));
    const QString dashedCaption = u"zadeklarowana maksymalna liczba"_s;
    legendWidth = std::max(legendWidth, fm.horizontalAdvance(dashedCaption));
    const double sample = unit * 2.5;
    // At most 40% of the width goes to the legend, so long captions cannot squeeze out the plot;
    // they are elided when drawn.
    legendWidth = std::min(legendWidth + sample + unit, area.width() * 0.4);

    int top = 0;
    for (const auto& s : data.series) {
        top = std::max(top, s.maximum);
        for (int c : s.counts) top = std::max(top, c);
    }
    // A top of 120 gives a step of 20 and an axis up to 140. With all counts at 0 the step and
    // yMax are both 1, so yOf does not divide by zero.
    const int step = niceStep(std::max(top, 1));
    // Room above the highest count or maximum, so that neither runs along the frame.
    const int yMax = (top / step + 1) * step;

    const double yLabelWidth = fm.horizontalAdvance(QString::number(yMax)) + unit;
    const double plotLeft = area.left() + unit + yLabelWidth;
    const QRectF plotArea(QPointF(plotLeft, titleBox.bottom() + line * 1.5),
                          QPointF(area.right() - 2 * unit - legendWidth, area.bottom() - line * 3));
    // Too small an area leaves only the title. The painter's state has to be restored on this way
    // out too.
    if (plotArea.width() <= 0 || plotArea.height() <= 0) {
        painter.restore();
        return;
    }
    // Painter coordinates grow downwards, so values are measured up from the bottom edge.
    const auto yOf = [&](double v) { return plotArea.bottom() - v / yMax * plotArea.height(); };

    // Points by their dates; the first and the last sit a little inside the axes.
    const TDateTime t0 = data.when.front(), t1 = data.when.back();
    const double inset = unit;
    const auto xOf = [&](std::size_t i) {
        // One date, or several at the same moment, would make the divisor below zero; they go in
        // the middle instead. Otherwise spacing follows elapsed time: days 0, 10 and 40 put the
        // second point a quarter of the way along.
        if (data.when.size() < 2 || t1 <= t0) return plotArea.center().x();
        return plotArea.left() + inset + (data.when[i] - t0) / (t1 - t0) * (plotArea.width() - 2 * inset);
    };

    // Grid, axes and their labels.
    painter.setPen(QPen(QColor(0xd0, 0xd0, 0xd0), std::max(1.0, unit / 12.0)));
    for (int v = step; v <= yMax; v += step)
        painter.drawLine(QPointF(plotArea.left(), yOf(v)), QPointF(plotArea.right(), yOf(v)));
    painter.setPen(QPen(Qt::black, std::max(1.0, unit / 10.0)));
    painter.drawLine(plotArea.bottomLeft(), plotArea.bottomRight());
    painter.drawLine(plotArea.bottomLeft(), plotArea.topLeft());
    for (int v = 0; v <= yMax; v += step) {
        const QRectF box(area.left(), yOf(v) - line / 2, plotArea.left() - area.left() - unit / 2, line);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
    }
    painter.drawText(QRectF(area.left() + unit / 2, plotArea.top() - line * 1.5, area.width(), line),
                     Qt::AlignLeft | Qt::AlignVCenter, u"Liczba zwierząt"_s);
    // Far enough left that the first date passes the spacing test.
    double lastRight = -1e9;
    for (std::size_t i = 0; i < data.when.size(); ++i) {
        const QString text = shownDate(data.when[i]);
        const double w = fm.horizontalAdvance(text);
        // Keeps the first and last labels inside the area, even if they are then no longer centred
        // on their points.
        const double x = std::clamp(xOf(i) - w / 2, area.left(), area.right() - w);
        // Dates too close to the one before are left out rather than written over it.
        if (x < lastRight + unit) continue;
        // The tick is drawn only with its label; a date left out still has its dot on the curves.
        painter.drawLine(QPointF(xOf(i), plotArea.bottom()), QPointF(xOf(i), plotArea.bottom() + unit / 3));
        painter.drawText(QRectF(x, plotArea.bottom() + unit / 2, w, line), Qt::AlignCenter, text);
        lastRight = x + w;
    }
    painter.drawText(QRectF(plotArea.left(), plotArea.bottom() + unit / 2 + line, plotArea.width(), line),
                     Qt::AlignHCenter | Qt::AlignVCenter, u"Data pobrania"_s);

    // The maxima under the counts, so that a count on its maximum stays visible.
    for (std::size_t i = 0; i < data.series.size(); ++i) {
        const auto& s = data.series[i];
        if (s.maximum <= 0) continue;
        QPen pen(trendColour(i), lineWidth, Qt::DashLine, Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(plotArea.left(), yOf(s.maximum)), QPointF(plotArea.right(), yOf(s.maximum)));
    }
    for (std::size_t i = 0; i < data.series.size(); ++i) {
        const auto& s = data.series[i];
        const QColor colour = trendColour(i);
        painter.setPen(QPen(colour, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        // Bounded by both lengths, so a series with more counts than dates does not read past the
        // end of data.when.
        for (std::size_t p = 0; p < s.counts.size() && p < data.when.size(); ++p) {
            const QPointF at(xOf(p), yOf(s.counts[p]));
            if (p == 0)
                path.moveTo(at);
            else
                path.lineTo(at);
        }
        // drawPath fills with the current brush, which would colour the region enclosed by the
        // curve. The brush is set only for the dots, which also make a single download visible
        // where the path has no line.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.setBrush(colour);
        for (std::size_t p = 0; p < s.counts.size() && p < data.when.size(); ++p)
            painter.drawEllipse(QPointF(xOf(p), yOf(s.counts[p])), lineWidth * 1.2, lineWidth * 1.2);
        painter.setBrush(Qt::NoBrush);
    }

    // The legend.
    const double lx = area.right() - legendWidth - unit;
    double ly = plotArea.top();
    // Each call moves ly down one row, so the order of the calls is the order of the legend.
    const auto legendLine = [&](const QPen& pen, const QString& caption) {
        painter.setPen(pen);
        painter.drawLine(QPointF(lx, ly + line / 2), QPointF(lx + sample, ly + line / 2));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(lx + sample + unit / 2, ly, legendWidth - sample - unit / 2, line),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         fm.elidedText(caption, Qt::ElideRight, legendWidth - sample - unit / 2));
        ly += line * 1.2;
    };
    bool anyMaximum = false;
    for (std::size_t i = 0; i < data.series.size(); ++i) {
        legendLine(QPen(trendColour(i), lineWidth), data.series[i].caption);
        anyMaximum = anyMaximum || data.series[i].maximum > 0;
    }
    // Explained once and in black, since the dashes mean the same for every group while the colour
    // tells the groups apart.
    if (anyMaximum) {
        ly += line * 0.5;
        legendLine(QPen(Qt::black, lineWidth, Qt::DashLine, Qt::FlatCap), dashedCaption);
    }
    painter.restore();
}

// Sizes below 1 are raised to 1, because a painter cannot start on an empty image.
QImage trendImage(const TrendData& data, int width, int height) {
    QImage image(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintTrend(painter, QRectF(0, 0, image.width(), image.height()), data);
    // The painter must let go of the image before it is returned.
    painter.end();
    return image;
}

void saveTrendPng(const TrendData& data, const std::string& file, int width, int height) {
    const QImage image = trendImage(data, width, height);
    QSaveFile out(qs(file));
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // at any of the three steps leaves an earlier chart of that name as it was.
    if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit())
        throw IoError("Nie można zapisać wykresu \"" + file + "\": " + out.errorString().toStdString(), file);
}

}  // namespace kv::report
