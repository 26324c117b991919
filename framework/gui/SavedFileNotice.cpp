/*
 * Shows where a file was saved and opens its folder when the user asks. The question goes through
 * fwMessageBox while a message box hook is installed, and otherwise through a QMessageBox built
 * here; both give the same kind of answer, which decides whether a folder is opened.
 */
#include "framework/gui/SavedFileNotice.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "framework/gui/FwLook.h"
#include "framework/gui/OpenWithSystem.h"

namespace kv {

void openContainingFolder(const QString& file) {
    openWithAssociatedProgram(QFileInfo(file).absolutePath(), [](const QString& message) {
        fwMessageBox(QApplication::activeWindow(), QMessageBox::Critical, QStringLiteral("Błąd..."), message);
    });
}

void showSavedFileNotice(QWidget* owner, const QString& title, const QString& file,
                         const std::function<void(const QString& file)>& openFolder) {
    const QString text =
        QStringLiteral("Zapisano do: ") + QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    // A test's hook answers for the user; "Open" stands for "Otwórz folder" there.
    const MessageBoxHook hook = setMessageBoxHook({});
    // Swapping in an empty hook hands back the current one, which goes back at once because the
    // fwMessageBox call below still needs it.
    setMessageBoxHook(hook);
    if (hook) {
        answer = fwMessageBox(owner, QMessageBox::Information, title, text,
                              QMessageBox::Ok | QMessageBox::Open, QMessageBox::Ok);
    } else {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok | QMessageBox::Open, owner);
        box.button(QMessageBox::Open)->setText(QStringLiteral("Otwórz folder"));
        box.setDefaultButton(QMessageBox::Ok);
        answer = static_cast<QMessageBox::StandardButton>(box.exec());
    }
    if (answer != QMessageBox::Open) return;
    // An empty function tests as false, so a caller that passes none gets the default.
    if (openFolder)
        openFolder(file);
    else
        openContainingFolder(file);
}

}  // namespace kv
