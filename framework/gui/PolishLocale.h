#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace kv {

// The file of Qt's own Polish texts: standard buttons, file, print and colour dialogs.
inline constexpr const char* QtPolishTranslation = "qtbase_pl.qm";

// Folders searched for it, in this order: "translations" beside the executable (where the
// Windows build ships it) and Qt's translations folder.
QStringList polishTranslationFolders();

// Polish whatever the system's locale: Polish (Poland) becomes the default locale (calendars,
// month names, number formats), and Qt's Polish texts are installed into `app`. Returns the file
// loaded, empty when none was found (Qt's texts then stay English).
QString installPolish(QCoreApplication& app);

}  // namespace kv
