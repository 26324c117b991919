#include "outputs/xls/gui/ExportCommands.h"

#include <QApplication>

#include "framework/gui/FwLook.h"
#include "framework/gui/OpenWithSystem.h"
#include "framework/gui/QtText.h"
#include "outputs/xls/gui/TfGET_CO_EXP_WYDR.h"

namespace kv {

void openWithDesktop(const std::string& path) {
    openWithAssociatedProgram(qs(path), [](const QString& message) {
        fwMessageBox(QApplication::activeWindow(), QMessageBox::Critical, QStringLiteral("Błąd..."), message);
    });
}

namespace {

template <typename Export>
std::optional<std::string> withChoice(QWidget* owner, const ResultTables& tables, ExportOptions options,
                                      UserInterface& ui, Export run) {
    // Nothing to choose a herd from: said before the dialog, not after it.
    if (nothingToExport(tables, ui)) return std::nullopt;
    std::string choice;
    if (Show_GET_CO_EXP_WYDR(owner, choice) != QDialog::Accepted) return std::nullopt;
    if (!options.openFile) options.openFile = openWithDesktop;
    return run(choice, options);
}

}  // namespace

std::optional<std::string> runAnimalWorkbookExport(QWidget* owner, const ResultTables& tables,
                                                   ExportOptions options, UserInterface& ui) {
    return withChoice(owner, tables, std::move(options), ui,
                      [&](const std::string& choice, const ExportOptions& o) {
                          return exportAnimalWorkbook(tables, choice, o, ui);
                      });
}

std::optional<std::string> runGroupWorkbookExport(QWidget* owner, const ResultTables& tables,
                                                  ExportOptions options, UserInterface& ui) {
    return withChoice(owner, tables, std::move(options), ui,
                      [&](const std::string& choice, const ExportOptions& o) {
                          return exportGroupWorkbook(tables, choice, o, ui);
                      });
}

}  // namespace kv
