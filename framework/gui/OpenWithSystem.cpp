#include "framework/gui/OpenWithSystem.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QUrl>
#include <memory>

namespace kv {

QString cannotOpenFileMessage(const QString& file, const QString& detail) {
    QString text = QStringLiteral("Nie można otworzyć pliku ") + QDir::toNativeSeparators(file) +
                   QStringLiteral(
                       ": w systemie nie ma programu przypisanego do plików tego rodzaju. "
                       "Plik jest zapisany; otwórz go innym programem.");
    if (!detail.isEmpty()) text += QStringLiteral("\nSzczegóły: ") + detail;
    return text;
}

#ifdef _WIN32

void openWithAssociatedProgram(const QString& file, std::function<void(const QString&)> failed) {
    // ShellExecute answers at once whether an application is associated.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)) && failed)
        failed(cannotOpenFileMessage(file, {}));
}

#else

void openWithAssociatedProgram(const QString& file, std::function<void(const QString&)> failed) {
    // xdg-open, as Qt's own opening runs it, but watched: it ends at once with status 3 when no
    // program is associated, while it may stay until the user closes a program it started.
    auto* proc = new QProcess(QCoreApplication::instance());
    proc->setProgram(QStringLiteral("xdg-open"));
    proc->setArguments({file});
    proc->setStandardOutputFile(QProcess::nullDevice());
    auto lastErrors = std::make_shared<QByteArray>();
    QObject::connect(proc, &QProcess::readyReadStandardError, proc, [proc, lastErrors] {
        // Only the end is kept: a program started in the foreground may write without end.
        lastErrors->append(proc->readAllStandardError());
        if (lastErrors->size() > 1000) *lastErrors = lastErrors->right(1000);
    });
    QObject::connect(proc, &QProcess::errorOccurred, proc, [proc, file, failed](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        if (failed) failed(cannotOpenFileMessage(file, QStringLiteral("xdg-open: ") + proc->errorString()));
        proc->deleteLater();
    });
    QObject::connect(proc, &QProcess::finished, proc,
                     [proc, file, failed, lastErrors](int code, QProcess::ExitStatus status) {
                         lastErrors->append(proc->readAllStandardError());
                         // 1: bad arguments, 2: the file is not there, 3: no program for it.
                         // Any other status is the started program's own.
                         if (status == QProcess::NormalExit && code >= 1 && code <= 3 && failed) {
                             QString detail = QString::fromLocal8Bit(*lastErrors).trimmed();
                             if (detail.isEmpty()) detail = QStringLiteral("xdg-open, kod %1").arg(code);
                             failed(cannotOpenFileMessage(file, detail));
                         }
                         proc->deleteLater();
                     });
    proc->start();
}

#endif

}  // namespace kv
