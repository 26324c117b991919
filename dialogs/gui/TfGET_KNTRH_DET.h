#pragma once

#include <QGroupBox>
#include <array>

#include "dialogs/core/KntrhList.h"
#include "dialogs/gui/NumberEdit.h"
#include "framework/gui/TcxObowTextEdit.h"
#include "framework/gui/TfbGET.h"

namespace kv::dialogs {

// "Dane kontrahenta": one entry of the producer list, the four texts mandatory.
class TfGET_KNTRH_DET final : public TfbGET {
    Q_OBJECT
  public:
    explicit TfGET_KNTRH_DET(QWidget* parent = nullptr);

    void setDane(const KntrhDane& dane);
    // The edited values, maxima rounded to integers.
    KntrhDane dane() const;

    QGroupBox* grpPodstawowe = nullptr;  // "Dane podstawowe"
    QGroupBox* grpMaksima = nullptr;     // "Maksymalne ilości zwierząt dl dobrostanów"
    QGroupBox* grpOpasow = nullptr;      // "Opasów"
    TcxObowTextEdit* edNazwa = nullptr;
    TcxObowTextEdit* edLogin = nullptr;
    TcxObowTextEdit* edHaslo = nullptr;      // shown as "*"
    TcxObowTextEdit* edProducent = nullptr;  // at most 9 digits
    NumberEdit* edKrwMmk = nullptr;
    NumberEdit* edPswDo150 = nullptr;
    NumberEdit* edPswOd150Do220 = nullptr;
    NumberEdit* edPswOd220Do300 = nullptr;
    NumberEdit* edPswOd300Do450 = nullptr;
    NumberEdit* edPswPonad450 = nullptr;
    NumberEdit* edKrwMlcznch = nullptr;

    // Refuses a password that does not fit the stored field, then closes with OK.
    void Do_ZapiszIZamknij() override;

  protected:
    void FormShow() override;
};

// Shows the detail dialog on `dane`; on acceptance `dane` holds the edited values.
// Returns the modal result.
int Show_GET_KNTRH_DET(QWidget* parent, KntrhDane& dane);

}  // namespace kv::dialogs
