/*
 * Finds the folder of the report fonts and registers its files with Qt's font database. The
 * families are remembered per folder together with the application they were registered for, under
 * one lock, so repeated prints get the list without loading the files again.
 */
#include "outputs/report/ReportFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <map>
#include <mutex>
#include <system_error>

#include "framework/core/AppPaths.h"
#include "framework/core/Utf8Path.h"

namespace kv::report {

std::filesystem::path reportFontsFolder() {
    const std::filesystem::path exeDir = CurrentExecutablePath().parent_path();
    std::error_code ec;
    // For a program in /opt/kv/bin this tries /opt/kv/bin/fonts, then /opt/kv/share/KV_DSB/fonts.
    // With ec, a path that cannot be examined counts as no folder instead of throwing.
    for (const std::filesystem::path& candidate :
         {exeDir / "fonts", exeDir.parent_path() / "share" / "KV_DSB" / "fonts"})
        if (std::filesystem::is_directory(candidate, ec)) return candidate;
    return {};
}

QStringList registerReportFonts(const std::filesystem::path& folder) {
    // The font database is the application's; a command that made an application of its own
    // for its prints registers again for that one.
    struct Registered {
        const QCoreApplication* app;
        QStringList families;
    };
    static std::mutex mutex;
    static std::map<std::filesystem::path, Registered> done;
    const std::lock_guard lock(mutex);
    const QCoreApplication* app = QCoreApplication::instance();
    // Returns before anything is remembered, so a call made too early does not keep a later one
    // from registering.
    if (folder.empty() || !qobject_cast<const QGuiApplication*>(app)) return {};
    if (auto it = done.find(folder); it != done.end() && it->second.app == app) return it->second.families;
    QStringList found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".ttf") continue;
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(utf8FromPath(it->path())));
        if (id < 0) continue;
        // Regular and bold files often carry the same family, which is listed once.
        for (const QString& family : QFontDatabase::applicationFontFamilies(id))
            if (!found.contains(family)) found << family;
    }
    done[folder] = {app, found};
    return found;
}

QStringList registerReportFonts() {
    return registerReportFonts(reportFontsFolder());
}

}  // namespace kv::report
