#pragma once

#include <QLabel>

#include "dialogs/core/AboutInfo.h"
#include "framework/gui/TfbPLUGIN_FORM.h"

namespace kv::dialogs {

// "O programie": the program's picture, the support contact and the version.
class TfO_Programie final : public TfbPLUGIN_FORM {
    Q_OBJECT
  public:
    // `flags` defaults to the flags of this build.
    explicit TfO_Programie(QWidget* parent = nullptr, FileVersion version = GetFileVersion(),
                           VersionFlags flags = VersionFlags::current());

    QLabel* imgProgram = nullptr;
    QLabel* lblPomoc = nullptr;    // "Pomoc techniczna: "
    QLabel* lblKontakt = nullptr;  // the support contact, in blue
    QLabel* lblWersja = nullptr;   // built when the window is shown

  protected:
    void FormShow() override;

  private:
    FileVersion m_version;
    VersionFlags m_flags;
    bool m_heightReduced = false;
};

// Shows the about window modally and frees it when it closes.
void Show_O_Programie(QWidget* parent = nullptr);

}  // namespace kv::dialogs
