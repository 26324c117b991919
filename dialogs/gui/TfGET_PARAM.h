#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <array>
#include <functional>
#include <string>

#include "dialogs/core/Parametry.h"
#include "dialogs/gui/NumberEdit.h"
#include "framework/gui/TfbGET.h"

namespace kv::dialogs {

// "Parametry": the age limits of the technological groups and the CSV folder, kept in the
// program settings file.
class TfGET_PARAM final : public TfbGET {
    Q_OBJECT
  public:
    // `iniPath` and `exportFolder` default to ProgramIni() and Path_EXPORT.
    explicit TfGET_PARAM(QWidget* parent = nullptr, std::string iniPath = {}, std::string exportFolder = {});

    // Loads the twenty limits (defaults for missing keys) and the CSV folder into the fields.
    void ReadParam();
    // Stores the fields; throws IoError when the file cannot be written.
    void WriteParam();
    ParamValues values() const;

    // The folder dialog of the CSV field; tests replace it. Returns the chosen folder or an
    // empty text.
    std::function<QString(QWidget* parent, const QString& start)> chooseFolder;

    // One editor per key of wiekLimits(), objectName = the key.
    std::array<NumberEdit*, WiekLimitCount> limitEdits{};
    QPushButton* btnDomyslne = nullptr;  // "Przywrócenie wartości domyślnych"
    QLineEdit* edCSV = nullptr;          // read-only, with the ellipsis button
    QToolButton* btnCSV = nullptr;
    QLabel* lblUwaga = nullptr;            // the red note
    QScrollArea* scrPrzedzialy = nullptr;  // holds the table "Przedziały wiekowe"

    void btnDomyslneClick();
    void btnCSVClick();

    // The highest the dialog may be, its frame left out.
    int heightLimit() const;

  protected:
    void FormCreate() override;
    void FormShow() override;

  private:
    std::string m_iniPath;
    std::string m_exportFolder;
};

// Creates the dialog, shows it modally, stores the values when it was accepted, frees it.
// Returns the modal result.
int Show_GET_PARAM(QWidget* parent = nullptr);
// The same on a given settings file and export folder.
int Show_GET_PARAM(QWidget* parent, const std::string& iniPath, const std::string& exportFolder);

}  // namespace kv::dialogs
