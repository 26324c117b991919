/*
 * Lists and reads the report templates compiled in as Qt resources and copies them to a folder on
 * disk. Installing takes each name from the listing, reads its bytes and writes those the folder
 * lacks. Both readers register the resources first, so callers need no set-up.
 */
#include "outputs/report/TemplateInstall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "framework/core/AppPaths.h"
#include "framework/core/AtomicFile.h"
#include "framework/core/Errors.h"
#include "framework/core/Utf8Path.h"

// Stands outside the namespaces because Q_INIT_RESOURCE declares a function that must be found at
// global scope.
static void initTemplateResources() {
    Q_INIT_RESOURCE(report_templates);
}

namespace kv::report {

namespace {
const QString kPrefix = QStringLiteral(":/kv/templates/");
}

std::vector<std::string> bundledTemplateNames() {
    initTemplateResources();
    std::vector<std::string> names;
    for (const QString& n :
         QDir(kPrefix).entryList(QStringList{QStringLiteral("*.fr3")}, QDir::Files, QDir::Name))
        names.push_back(n.toStdString());
    return names;
}

std::string bundledTemplate(const std::string& name) {
    initTemplateResources();
    QFile f(kPrefix + QString::fromStdString(name));
    // A name with a slash gives empty text, as does a resource that will not open.
    if (name.find('/') != std::string::npos || !f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

std::vector<std::string> installTemplates(const std::string& folder) {
    const std::string target = folder.empty() ? Path_SZABLONY : folder;
    if (target.empty()) throw IoError("Nie ustalono folderu szablonów", target);
    const QString dir = QString::fromStdString(target);
    if (!QDir().mkpath(dir)) throw IoError("Nie można utworzyć folderu szablonów \"" + target + "\"", target);
    std::vector<std::string> copied;
    for (const std::string& name : bundledTemplateNames()) {
        // exists() follows links and is false for a dangling one, so isSymLink() is asked as well.
        const QString path = QDir(dir).filePath(QString::fromStdString(name));
        // A file (or anything else) of that name is the installation's own; it stays.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) continue;
        const std::string bytes = bundledTemplate(name);
        writeFileAtomically(pathFromUtf8(path.toStdString()), bytes);
        copied.push_back(name);
    }
    return copied;
}

}  // namespace kv::report
