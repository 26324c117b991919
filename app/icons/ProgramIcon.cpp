/*
 * Builds one QIcon from the embedded pictures, one pixmap per file; no files, null icon.
 */
#include "app/icons/ProgramIcon.h"

#include <QDirIterator>
#include <QPixmap>

namespace kv::gui {

QIcon programIcon() {
    QIcon icon;
    QDirIterator it(QStringLiteral(":/kv/icon"), QDir::Files);
    while (it.hasNext()) icon.addPixmap(QPixmap(it.next()));
    return icon;
}

}  // namespace kv::gui
