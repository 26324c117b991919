/*
 * Tests that a PDF written in several parts and joined is equivalent to one written in a single
 * pass. A generated report goes through writePdf with different part counts; the results are then
 * compared as raw bytes, as extracted text and, outside Windows, as rendered pixels. Two further
 * tests cover failure: an exception thrown from the progress callback, and damaged input given
 * straight to joinPdfParts. The helpers read a file back whole and check the structure a join has
 * to rebuild, above all the cross-reference table.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <stdexcept>

#include "outputs/report/PdfJoin.h"
#include "outputs/report/ReportPainter.h"
#include "outputs/report/tests/TestTables.h"

using namespace kv::report;
using namespace kv::report::test;

namespace {

// Portrait and landscape pages in turn, each with its number, Polish letters in two fonts, a
// filled framed cell and a line, so every kind of object and font comes in every part.
PreparedReport longReport(int pages) {
    // Item styles are indexes into r.styles: 0 is plain, 1 is bold with fill and frame. Both are
    // used on each page, so even a one-page part needs both fonts; the font count in the
    // joined-file test depends on that.
    PreparedReport r;
    r.name = "Zwierzęta";
    ItemStyle plain, bold;
    bold.bold = true;
    bold.fill = 0xFFE0E0E0;
    bold.frame = FrameAll;
    r.styles = {plain, bold};
    for (int p = 1; p <= pages; ++p) {
        PreparedPage page;
        // Pages 3, 6, 9 and so on are turned, so a page size lost or moved in the join shows up in
        // the order of the media boxes.
        if (p % 3 == 0) std::swap(page.width, page.height);
        page.items.push_back(
            {ObjectKind::Text, false, 1, 10, 10, 120, 8, 0.2f, "Strona " + std::to_string(p)});
        // Five rows at heights 20 to 44, clear of the line at 60. The numbers do not repeat
        // between pages, since row stays below 10: page 2, row 3 gives PL500023.
        for (int row = 0; row < 5; ++row)
            page.items.push_back({ObjectKind::Text, false, 0, 10, 20.0f + 6 * row, 150, 6, 0.2f,
                                  "PL" + std::to_string(500000 + p * 10 + row) + " Jałówki żółte"});
        page.items.push_back({ObjectKind::Line, false, 0, 10, 60, 150, 0, 0.3f, {}});
        r.pages.push_back(std::move(page));
    }
    return r;
}

// A file that cannot be opened gives an empty array, not an error, so callers have to check for
// emptiness themselves.
QByteArray readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

// Every cross-reference entry must point at the start of its own object.
void expectCrossReferenceHolds(const QByteArray& pdf) {
    // The last startxref is the one that counts. Adding 10 skips the nine letters and the newline,
    // leaving the table's offset as the first line. A failed ASSERT here leaves only this helper;
    // the calling test goes on.
    const qsizetype sx = pdf.lastIndexOf("startxref");
    ASSERT_GT(sx, 0);
    const qsizetype xref = pdf.mid(sx + 10).trimmed().split('\n').front().trimmed().toLongLong();
    ASSERT_TRUE(pdf.mid(xref).startsWith("xref\n0 "));
    // lines[0] is "xref", lines[1] is "0 N", and lines[2] is the entry of object 0, which is free
    // and has no object to point at. Object n is therefore at lines[2 + n], its offset in the
    // first ten digits, and the check starts at 1.
    const QList<QByteArray> lines = pdf.mid(xref).split('\n');
    const int count = lines[1].split(' ')[1].toInt();
    for (int n = 1; n < count; ++n) {
        const qsizetype at = lines[2 + n].left(10).toLongLong();
        EXPECT_TRUE(pdf.mid(at).startsWith(QByteArray::number(n) + " 0 obj")) << "object " << n;
    }
    EXPECT_TRUE(pdf.contains("/Size " + QByteArray::number(count)));
}

// Gives the boxes in file order. Latin-1 turns each byte into one character, so the binary streams
// between them cannot upset the conversion.
QStringList mediaBoxes(const QByteArray& pdf) {
    QStringList out;
    static const QRegularExpression box(QStringLiteral("/MediaBox \\[[^\\]]*\\]"));
    for (const auto& m : box.globalMatch(QString::fromLatin1(pdf))) out << m.captured();
    return out;
}

// Every page rendered by poppler, as raw pixels (Linux; the Windows tests read the text only).
std::vector<QByteArray> renderedPages(const std::string& pdf, int pages) {
    std::vector<QByteArray> out;
#ifndef _WIN32
    const std::string prefix = pdf + ".page";
    const std::string cmd = "pdftoppm -r 40 '" + pdf + "' '" + prefix + "'";
    // A failed command gives an empty list, which the caller must tell from a good result by its
    // size.
    if (std::system(cmd.c_str()) != 0) return out;
    for (int p = 1; p <= pages; ++p) {
        char suffix[16];
        // pdftoppm pads page numbers to the width of the last one, so two digits fit documents of
        // 10 to 99 pages only. For page 7 the name ends in "-07.ppm".
        std::snprintf(suffix, sizeof suffix, "-%02d.ppm", p);
        out.push_back(readAll(prefix + suffix));
    }
#else
    (void)pdf;
    (void)pages;
#endif
    return out;
}

// The parameter is the number of parts. Each test gets its own temporary directory, removed with
// the fixture.
class PdfParts : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    std::string path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)).toStdString(); }
    QTemporaryDir m_dir;
};

// The same pages, in the same order and sizes, read the same, whether written whole or in parts;
// the progress is told each page once, in order.
TEST_P(PdfParts, JoinedFileReadsAsTheWholeOne) {
    constexpr int kPages = 31;
    const PreparedReport report = longReport(kPages);
    PdfOptions whole;
    whole.parts = 1;
    writePdf(report, path("whole.pdf"), whole);

    PdfOptions parted;
    parted.parts = GetParam();
    std::vector<int> told;
    // The callback appends to a plain vector without a lock, so the test relies on its calls not
    // overlapping, however many parts are being written.
    writePdf(report, path("parts.pdf"), parted, [&](int page) { told.push_back(page); });

    std::vector<int> expected(kPages);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(told, expected);
    const QByteArray a = readAll(path("whole.pdf")), b = readAll(path("parts.pdf"));
    expectCrossReferenceHolds(b);
    // The newline keeps a longer number such as 310 from passing as 31.
    EXPECT_TRUE(b.contains("/Count " + QByteArray::number(kPages) + "\n"));
    EXPECT_EQ(mediaBoxes(a), mediaBoxes(b));
    EXPECT_EQ(b.count("/Subtype /Type0"),
              GetParam() * a.count("/Subtype /Type0"));  // each part its own fonts
    const std::string text = pdfText(path("parts.pdf"));
    EXPECT_EQ(text, pdfText(path("whole.pdf")));
    EXPECT_NE(text.find("Strona 31"), std::string::npos);
    EXPECT_NE(text.find("Jałówki żółte"), std::string::npos);
    const auto pixels = renderedPages(path("parts.pdf"), kPages);
    const auto wholePixels = renderedPages(path("whole.pdf"), kPages);
#ifndef _WIN32
    // Without these size checks a renderer that failed for both files would leave two empty lists,
    // and the loop below would pass without comparing anything. On Windows the lists are empty and
    // the loop does not run.
    ASSERT_EQ(pixels.size(), std::size_t{kPages});
    ASSERT_EQ(wholePixels.size(), std::size_t{kPages});
#endif
    for (std::size_t p = 0; p < pixels.size(); ++p) {
        EXPECT_FALSE(pixels[p].isEmpty()) << "page " << p + 1;
        EXPECT_TRUE(pixels[p] == wholePixels[p]) << "page " << p + 1;
    }
}

// 31 equals kPages, so there are as many parts as pages. None of 2, 3 and 7 divides 31, so those
// parts cannot all be of the same length. Change these values together with kPages.
INSTANTIATE_TEST_SUITE_P(PartCounts, PdfParts, ::testing::Values(2, 3, 7, 31));

// A print stopped from its progress stops every part and leaves the previous file alone.
TEST_F(PdfParts, StopMidwayKeepsThePreviousFile) {
    { std::ofstream(path("report.pdf"), std::ios::binary) << "poprzedni"; }
    // The old file's stream was closed by its own block, so its content is on disk before the
    // print starts. As a TEST_F this runs once and has no parameter; GetParam must not be called
    // here.
    PdfOptions options;
    options.parts = 4;
    EXPECT_THROW(writePdf(longReport(40), path("report.pdf"), options,
                          [](int page) {
                              if (page == 5) throw std::runtime_error("stop");
                          }),
                 std::runtime_error);
    EXPECT_EQ(readAll(path("report.pdf")), QByteArray("poprzedni"));
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path(""))) ++files;
    // Only the old report may remain: a part or a half-written file left in this directory would
    // raise the count.
    EXPECT_EQ(files, 1);
}

// What is not one of Qt's writer's files is refused, so the caller writes the pages whole.
TEST(PdfJoin, RefusesPartsItCannotReadWhole) {
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("one.pdf")).toStdString();
    PdfOptions one;
    one.parts = 1;
    writePdf(longReport(2), file, one);
    const QByteArray good = readAll(file);
    // The control case: two sound parts do join, so the refusals below come from the damage done
    // to one of them.
    ASSERT_TRUE(joinPdfParts({good, good}).has_value());

    QByteArray wrongOffset = good;
    // The searched text is 21 bytes long, so entry is the start of object 1's line and entry + 9
    // the last digit of its offset. That digit moves by one, 5 to 6 or 9 to 8, and the file keeps
    // its length. The replacements below keep the length too, so the other offsets stay right.
    const qsizetype entry = wrongOffset.indexOf("\n0000000000 65535 f \n") + 21;
    wrongOffset[entry + 9] =
        wrongOffset[entry + 9] == '9' ? '8' : static_cast<char>(wrongOffset[entry + 9] + 1);
    const struct {
        const char* what;
        QByteArray part;
    } cases[] = {
        {"empty", {}},
        {"cut in half", good.left(good.size() / 2)},
        {"no cross-reference table", QByteArray(good).replace("xref\n0 ", "xrex\n0 ")},
        {"an entry off its object", wrongOffset},
        {"no page tree", QByteArray(good).replace("/Type /Pages", "/Type /Pagez")},
        {"not a PDF", QByteArray("startxref\n5\n%%EOF\n")},
    };
    // Each damaged part is tried in second and in first place, since a join might check only the
    // part it starts from. In the last case offset 5 falls on the "xref" inside "startxref"
    // itself, so finding that word is not enough to accept a table.
    for (const auto& c : cases) {
        EXPECT_FALSE(joinPdfParts({good, c.part}).has_value()) << c.what;
        EXPECT_FALSE(joinPdfParts({c.part, good}).has_value()) << c.what;
    }
    EXPECT_FALSE(joinPdfParts({}).has_value());
}

}  // namespace
