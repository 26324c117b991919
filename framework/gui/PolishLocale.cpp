/*
 * Makes Polish the default locale and installs Qt's Polish texts from the first folder where they
 * load, topped by a small translator for print dialog texts. Both translators are children of the
 * application object and live as long as it does.
 */
#include "framework/gui/PolishLocale.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstring>
#include <utility>

namespace kv {
namespace {

// Texts of Qt's print dialog that its Polish translation leaves in English.
class PrintDialogTexts final : public QTranslator {
  public:
    using QTranslator::QTranslator;
    // No file is loaded here, so the base class would report an empty translator, which
    // installTranslator counts as a failure.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override {
        // Short texts such as "Off" or "Pages" are replaced only in the print classes:
        // "QPrintDialog" passes, "QMessageBox" does not.
        const QLatin1String where(context ? context : "");
        if (!where.startsWith(QLatin1String("QPrint")) && !where.startsWith(QLatin1String("QUnixPrint")) &&
            !where.startsWith(QLatin1String("QPageSetup")))
            return {};
        static const std::pair<const char*, const char*> texts[] = {
            {"Double Sided Printing", "Druk dwustronny"},
            {"Off", "Wyłączony"},
            {"Long side binding", "Łączenie wzdłuż dłuższej krawędzi"},
            {"Short side binding", "Łączenie wzdłuż krótszej krawędzi"},
            {"Pages", "Strony"},
        };
        for (const auto& [english, polish] : texts)
            if (sourceText && std::strcmp(sourceText, english) == 0) return QString::fromUtf8(polish);
        // A null string sends Qt on to the translator installed before this one.
        return {};
    }
};

}  // namespace

// Needs an existing application object, since applicationDirPath depends on it.
QStringList polishTranslationFolders() {
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString installPolish(QCoreApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    for (const QString& folder : polishTranslationFolders()) {
        const QString file = QDir(folder).filePath(QString::fromLatin1(QtPolishTranslation));
        auto* translator = new QTranslator(&app);
        if (translator->load(file)) {
            QCoreApplication::installTranslator(translator);
            // Installed last, so asked first; it knows only what the file lacks.
            QCoreApplication::installTranslator(new PrintDialogTexts(&app));
            return file;
        }
        // Otherwise each failed attempt would stay a child of `app` until exit.
        delete translator;
    }
    return {};
}

}  // namespace kv
