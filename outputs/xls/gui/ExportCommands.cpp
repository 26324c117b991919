/*
 * Puts the herd-choice dialog in front of the two workbook exports and adapts how their outcome is
 * shown. Both commands go through withChoice, which checks for data, asks for the herd, fills in a
 * default file opener and then calls the export handed to it. Under a window interface the export
 * talks to a SavedFileNoticeUi, which turns the saved-file message into a notice and passes other
 * messages on to the interface it wraps.
 */
#include "outputs/xls/gui/ExportCommands.h"

#include <QApplication>
#include <string_view>

#include "framework/gui/FwLook.h"
#include "framework/gui/OpenWithSystem.h"
#include "framework/gui/QtText.h"
#include "framework/gui/SavedFileNotice.h"
#include "framework/gui/WindowUserInterface.h"
#include "outputs/xls/gui/TfGET_CO_EXP_WYDR.h"

namespace kv::xls {

// ExportOptions::openFile passes only a path, so the error box takes whichever window is active as
// its parent.
void openWithDesktop(const std::string& path) {
    openWithAssociatedProgram(qs(path), [](const QString& message) {
        fwMessageBox(QApplication::activeWindow(), QMessageBox::Critical, QStringLiteral("Błąd..."), message);
    });
}

namespace {

// An empty result can mean no data, a cancelled dialog or an export that wrote nothing. `options`
// is a copy, so the opener set here does not reach the caller's object.
template <typename Export>
std::optional<std::string> withChoice(QWidget* owner, const core::ResultTables& tables, ExportOptions options,
                                      UserInterface& ui,
                                      const std::function<void(const QString&)>& openFolder, Export run) {
    // Nothing to choose a herd from: said before the dialog, not after it.
    if (nothingToExport(tables, ui)) return std::nullopt;
    std::string choice;
    if (Show_GET_CO_EXP_WYDR(owner, choice) != QDialog::Accepted) return std::nullopt;
    if (!options.openFile) options.openFile = openWithDesktop;
    if (dynamic_cast<WindowUserInterface*>(&ui)) {
        // Lives only for this call and holds `ui` by reference, so `run` must not keep it.
        SavedFileNoticeUi notice(ui, owner, openFolder);
        return run(choice, options, notice);
    }
    return run(choice, options, ui);
}

}  // namespace

SavedFileNoticeUi::SavedFileNoticeUi(UserInterface& inner, QWidget* owner,
                                     std::function<void(const QString&)> openFolder)
    : m_inner(inner), m_owner(owner), m_openFolder(std::move(openFolder)) {}

// The prefix must match the exports' wording exactly, including the final space: "Zapisano do:
// C:/a.xls" hands "C:/a.xls" to the notice. With different wording the text would appear as an
// ordinary message.
void SavedFileNoticeUi::message(const std::string& title, const std::string& text, MessageIcon icon) {
    constexpr std::string_view savedTo = "Zapisano do: ";
    if (icon == MessageIcon::Information && text.starts_with(savedTo))
        showSavedFileNotice(m_owner, qs(title), qs(text.substr(savedTo.size())), m_openFolder);
    else
        m_inner.message(title, text, icon);
}

std::optional<std::string> runAnimalWorkbookExport(QWidget* owner, const core::ResultTables& tables,
                                                   ExportOptions options, UserInterface& ui,
                                                   const std::function<void(const QString&)>& openFolder) {
    return withChoice(owner, tables, std::move(options), ui, openFolder,
                      [&](const std::string& choice, const ExportOptions& o, UserInterface& shown) {
                          return exportAnimalWorkbook(tables, choice, o, shown);
                      });
}

std::optional<std::string> runGroupWorkbookExport(QWidget* owner, const core::ResultTables& tables,
                                                  ExportOptions options, UserInterface& ui,
                                                  const std::function<void(const QString&)>& openFolder) {
    return withChoice(owner, tables, std::move(options), ui, openFolder,
                      [&](const std::string& choice, const ExportOptions& o, UserInterface& shown) {
                          return exportGroupWorkbook(tables, choice, o, shown);
                      });
}

}  // namespace kv::xls
