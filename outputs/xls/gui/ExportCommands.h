#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "outputs/xls/Exports.h"

namespace kv::xls {

// Opens a written file with the desktop's application for it; when there is none, an error box
// names the file.
void openWithDesktop(const std::string& path);

// The window's boxes for an export: the notice "Zapisano do: <file>" comes with the button
// "Otwórz folder" besides OK (calling `openFolder`, kv::openContainingFolder unless given, with
// the file); every other message and question passes to `inner` as it is.
class SavedFileNoticeUi final : public UserInterface {
  public:
    SavedFileNoticeUi(UserInterface& inner, QWidget* owner,
                      std::function<void(const QString&)> openFolder = {});
    void message(const std::string& title, const std::string& text, MessageIcon icon) override;
    bool question(const std::string& title, const std::string& text) override {
        return m_inner.question(title, text);
    }
    bool confirm(const std::string& title, const std::string& text) override {
        return m_inner.confirm(title, text);
    }
    void status(const std::string& text) override { m_inner.status(text); }

  private:
    UserInterface& m_inner;
    QWidget* m_owner;
    std::function<void(const QString&)> m_openFolder;
};

// The toolbar commands "Export rozczytanych zwierząt" and "Export grup technologicznych" as
// the main window runs them: the herd-choice dialog, then the export (nullopt when the dialog
// is cancelled or nothing was written). Without an openFile in `options` a Yes to the question
// opens the file through the desktop. Through the window's boxes (a WindowUserInterface) the
// notice of the written file offers "Otwórz folder", which calls `openFolder` with the file
// (kv::openContainingFolder unless given).
std::optional<std::string> runAnimalWorkbookExport(
    QWidget* owner, const core::ResultTables& tables, ExportOptions options, UserInterface& ui,
    const std::function<void(const QString&)>& openFolder = {});
std::optional<std::string> runGroupWorkbookExport(QWidget* owner, const core::ResultTables& tables,
                                                  ExportOptions options, UserInterface& ui,
                                                  const std::function<void(const QString&)>& openFolder = {});

}  // namespace kv::xls
