#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <map>

#include "framework/core/Errors.h"
#include "outputs/report/TrendChart.h"

namespace kv {
namespace {

using namespace Qt::StringLiterals;
using archive::GroupCount;
using archive::TrendPoint;
using report::TrendData;

TrendPoint point(TDateTime at, std::vector<GroupCount> groups) {
    TrendPoint p;
    p.downloadedAt = at;
    p.groups = std::move(groups);
    return p;
}

TEST(TrendChart, SeriesOfTheTickedPracticesCountedAsTheSummaryCounts) {
    // The older download had the suckler practice ticked and no row 12 yet.
    const std::vector<TrendPoint> points{
        point(EncodeDate(2026, 1, 5), {{1, "Dizevirez krów mamek", "-", 4, std::nullopt},
                                       {10, "Dizevirez opasów", "-", 9, std::nullopt},
                                       {11, "  - waga <= 150 kg", "Wiek <= 3", 9, 3},
                                       {34, "Krowy", "24 > Wiek", 4, std::nullopt}}),
        point(EncodeDate(2026, 2, 5), {{9, "", "", std::nullopt, std::nullopt},
                                       {10, "Dizevirez opasów", "-", 12, std::nullopt},
                                       {11, "  - waga <= 150 kg", "Wiek <= 3", 12, 5},
                                       {12, "  - 150 kg > waga <= 220 kg", "", std::nullopt, 2},
                                       {16, "", "", std::nullopt, std::nullopt},
                                       {34, "Krowy", "24 > Wiek", 4, std::nullopt}}),
    };
    core::PracticeSwitches switches;
    switches.dobrOpasow = true;
    core::KntrhMaksima maksima;
    maksima.DBRST_PSW_DO_150 = 6;
    maksima.DBRST_KRW_MMK = 50;  // the suckler practice is not ticked now

    const TrendData d = report::trendData("068829017", "Jan Kowalski", points, switches, maksima);
    EXPECT_EQ(d.title, u"068829017 Jan Kowalski"_s);
    EXPECT_EQ(d.when, (std::vector<TDateTime>{EncodeDate(2026, 1, 5), EncodeDate(2026, 2, 5)}));
    ASSERT_EQ(d.series.size(), 3u);
    struct Expect {
        int id;
        QString caption;
        std::vector<int> counts;
        int maximum;
    };
    const Expect expected[] = {
        {10, u"Dizevirez opasów"_s, {9, 12}, 0},
        {11, u"Dizevirez opasów, waga <= 150 kg"_s, {3, 5}, 6},
        {12, u"Dizevirez opasów, 150 kg > waga <= 220 kg"_s, {0, 2}, 0},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(d.series[i].id, expected[i].id);
        EXPECT_EQ(d.series[i].caption, expected[i].caption);
        EXPECT_EQ(d.series[i].counts, expected[i].counts) << expected[i].id;
        EXPECT_EQ(d.series[i].maximum, expected[i].maximum) << expected[i].id;
    }
}

bool near(QRgb a, QColor b) {
    return std::abs(qRed(a) - b.red()) <= 12 && std::abs(qGreen(a) - b.green()) <= 12 &&
           std::abs(qBlue(a) - b.blue()) <= 12;
}

// For each image row, in how many of the columns [x0, x1) a pixel has the colour.
std::map<int, int> rowsOfColour(const QImage& image, QColor colour, int x0, int x1) {
    std::map<int, int> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = x0; x < x1; ++x)
            if (near(image.pixel(x, y), colour)) ++out[y];
    return out;
}

// A steady count of 10 under a declared 20, and a second group rising below it: the dashed line
// is twice as high above the time axis as the count's line, and each group has its colour.
TEST(TrendChart, DashedMaximumAtItsHeightAndLinesInTheirColours) {
    TrendData d;
    d.title = u"068829017 Jan Kowalski"_s;
    d.when = {EncodeDate(2026, 1, 5), EncodeDate(2026, 2, 5), EncodeDate(2026, 3, 5)};
    d.series = {{11, u"Dizevirez opasów, waga <= 150 kg"_s, {10, 10, 10}, 20},
                {12, u"Dizevirez opasów, 150 kg > waga <= 220 kg"_s, {2, 4, 6}, 0}};
    const QImage image = report::trendImage(d, 1200, 700);
    ASSERT_EQ(image.size(), QSize(1200, 700));

    // Columns in the middle of the plot, clear of the legend and of the points' markers.
    const int x0 = 440, x1 = 580;
    const int width = x1 - x0;
    const auto first = rowsOfColour(image, report::trendColour(0), x0, x1);
    int solid = -1, dashed = -1;
    for (const auto& [y, n] : first) {
        if (n == width && solid < 0) solid = y;
        if (n > width / 4 && n < width * 9 / 10 && dashed < 0) dashed = y;
    }
    ASSERT_GE(solid, 0) << "no solid line of the first colour";
    ASSERT_GE(dashed, 0) << "no dashed line of the first colour";
    EXPECT_LT(dashed, solid);

    // The time axis: the lowest row that is black across the columns.
    int axis = -1;
    for (int y = image.height() - 1; y >= 0 && axis < 0; --y) {
        int dark = 0;
        for (int x = x0; x < x1; ++x) dark += qGray(image.pixel(x, y)) < 60;
        if (dark == width) axis = y;
    }
    ASSERT_GT(axis, solid);
    EXPECT_NEAR(axis - dashed, 2.0 * (axis - solid), 4.0)
        << "axis " << axis << " solid " << solid << " dashed " << dashed;

    // The second group's line lies below the first and rises.
    const auto second = rowsOfColour(image, report::trendColour(1), x0, x1);
    ASSERT_FALSE(second.empty()) << "no line of the second colour";
    EXPECT_GT(second.begin()->first, solid);
    EXPECT_LT(second.rbegin()->first, axis);
    EXPECT_NE(report::trendColour(0), report::trendColour(1));
}

TEST(TrendChart, SavedAsPngOrRaises) {
    TrendData d;
    d.title = u"1"_s;
    d.when = {EncodeDate(2026, 1, 5)};
    d.series = {{17, u"Dizevirez krów mlecznych"_s, {3}, 5}};
    const QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const std::filesystem::path dir = temp.path().toStdString();
    const auto file = dir / "Trend ąę.png";
    report::saveTrendPng(d, file.string(), 640, 400);
    QImage back;
    ASSERT_TRUE(back.load(QString::fromStdString(file.string()), "PNG"));
    EXPECT_EQ(back.size(), QSize(640, 400));

    EXPECT_THROW(report::saveTrendPng(d, (dir / "no such folder" / "t.png").string()), IoError);
}

}  // namespace
}  // namespace kv
