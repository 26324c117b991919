#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "outputs/xls/Exports.h"

namespace kv {

// Opens a written file with the desktop's application for it; when there is none, an error box
// names the file.
void openWithDesktop(const std::string& path);

// The toolbar commands "Export rozczytanych zwierząt" and "Export grup technologicznych" as
// the main window runs them: the herd-choice dialog, then the export (nullopt when the dialog
// is cancelled or nothing was written). Without an openFile in `options` a Yes to the question
// opens the file through the desktop. Through the window's boxes (a WindowUserInterface) the
// notice of the written file offers "Otwórz folder", which calls `openFolder` with the file
// (kv::openContainingFolder unless given).
std::optional<std::string> runAnimalWorkbookExport(
    QWidget* owner, const ResultTables& tables, ExportOptions options, UserInterface& ui,
    const std::function<void(const QString&)>& openFolder = {});
std::optional<std::string> runGroupWorkbookExport(QWidget* owner, const ResultTables& tables,
                                                  ExportOptions options, UserInterface& ui,
                                                  const std::function<void(const QString&)>& openFolder = {});

}  // namespace kv
