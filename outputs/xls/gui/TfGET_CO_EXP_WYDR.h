#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <string>

#include "framework/gui/TcxObowTextEdit.h"
#include "framework/gui/TfbGET.h"

namespace kv::xls {

// The herd-choice dialog of the exports and prints: the total with every herd ("ALL"), or one
// herd code as typed ("000" for the total alone). The code field is mandatory only while the
// check box is cleared, so the accept command waits for a code then.
class TfGET_CO_EXP_WYDR final : public TfbGET {
    Q_OBJECT
  public:
    explicit TfGET_CO_EXP_WYDR(QWidget* parent = nullptr);

    QGroupBox* dxLayoutGroup1 = nullptr;  // "Dane podstawowe"
    QCheckBox* cxCheckBox1 = nullptr;     // "Ogółem wraz z poszczególnymi stadami"
    QLabel* lblStado = nullptr;
    TcxObowTextEdit* cxTextEdit1 = nullptr;

    // "ALL" while the box is checked, else the field's text untrimmed (UTF-8).
    std::string herdChoice() const;

  protected:
    void FormShow() override;

  private:
    void cxCheckBox1Click();
    // The editors' colours give a disabled field the ground of one that takes input; the herd
    // field is disabled most of the time and must look it.
    void greyWhenDisabled();
};

// Shows the dialog modally; on acceptance stores the choice in `herdChoice`. Returns the
// dialog's result (QDialog::Accepted or QDialog::Rejected).
int Show_GET_CO_EXP_WYDR(QWidget* owner, std::string& herdChoice);

}  // namespace kv::xls
