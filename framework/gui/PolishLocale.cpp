/*
 * Makes Polish the default locale and installs the first Qt translation file that loads from the
 * candidate folders.
 */
#include "framework/gui/PolishLocale.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kv {

QStringList polishTranslationFolders() {
    return {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString installPolish(QCoreApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    for (const QString& folder : polishTranslationFolders()) {
        const QString file = QDir(folder).filePath(QString::fromLatin1(QtPolishTranslation));
        // installTranslator does not take ownership, so the application is the parent and keeps
        // the translator alive; one that fails to load is deleted at once.
        auto* translator = new QTranslator(&app);
        if (translator->load(file)) {
            QCoreApplication::installTranslator(translator);
            return file;
        }
        delete translator;
    }
    return {};
}

}  // namespace kv
