// The report font comes with the program: a print embeds DejaVu Sans, plain, bold and oblique,
// registered from the folder beside the program.

#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "outputs/report/ReportDataModule.h"
#include "outputs/report/ReportFonts.h"

using namespace kv::report;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(ReportFonts, ShippedBesideTheProgramWithItsLicence) {
    const std::filesystem::path folder = reportFontsFolder();
    ASSERT_FALSE(folder.empty());
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                             "DejaVuSans-BoldOblique.ttf", "DejaVu-LICENSE.txt"})
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / file)) << file;
    EXPECT_EQ(registerReportFonts(), QStringList{QStringLiteral("DejaVu Sans")});
    // Once per application: asking again adds no second copy of the font.
    EXPECT_EQ(registerReportFonts(), QStringList{QStringLiteral("DejaVu Sans")});
    EXPECT_TRUE(registerReportFonts(folder / "missing").isEmpty());
}

TEST(ReportFonts, PdfEmbedsTheReportFontInEachFace) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString templ = dir.filePath(QStringLiteral("t.fr3"));
    {
        QFile f(templ);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "<report name='Czcionka'><page margin='10'><pageHeader height='20'>"
            "<text width='100' height='6'>Zażółć gęślą jaźń</text>"
            "<text top='8' width='100' height='6' bold='true'>ŁĄKA Żółta</text>"
            "<text top='16' width='100' height='6' italic='true'>kursywą</text>"
            "</pageHeader></page></report>");
    }
    TfrxReport report;
    report.LoadFromFile(templ.toStdString());
    report.PrepareReport();
    const QString pdf = dir.filePath(QStringLiteral("t.pdf"));
    report.ExportToPdf(pdf.toStdString());
    const QByteArray bytes = readAll(pdf);
    // An embedded font is named "/FontName /<subset tag>+<PostScript name>".
    const QString text = QString::fromLatin1(bytes);
    // The subset tag left out. The PostScript names differ with the platform's font engine
    // ("DejaVuSans-Bold" on Linux, "DejaVuSansBold" on Windows, whose plain face is "...Book").
    QStringList embedded;
    for (const auto& m :
         QRegularExpression(QStringLiteral("/FontName\\s*/[A-Z]{6}\\+(\\S+)")).globalMatch(text))
        embedded << m.captured(1);
    const QString all = embedded.join(u' ');
    EXPECT_EQ(embedded.size(), 3) << all.toStdString();
    for (const QString& name : embedded)
        EXPECT_TRUE(name.startsWith(QStringLiteral("DejaVuSans")) || name.endsWith(QStringLiteral("Book")))
            << "not the report font: " << name.toStdString();
    for (const char* face : {"Bold", "Oblique"}) {
        const QRegularExpression named(QStringLiteral("^DejaVuSans-?") + QLatin1String(face) + u'$');
        EXPECT_EQ(embedded.filter(named).size(), 1) << face << " missing from " << all.toStdString();
    }
}
