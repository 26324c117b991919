#pragma once

#include <QGroupBox>
#include <QRadioButton>
#include <array>
#include <string>

#include "app/usage/UsageChange.h"
#include "framework/gui/TfbGET.h"

namespace kv::usage {

// "Wybór": the new usage direction of the marked animals. No usage type is offered; the type
// of every animal stays as it is.
class TfGET_TUKU final : public TfbGET {
    Q_OBJECT
  public:
    explicit TfGET_TUKU(QWidget* parent = nullptr);

    // The code of the first checked button in the order of usage::kierunki(); empty when none.
    std::string direction() const;

    QGroupBox* gbKierunki = nullptr;  // "Kierunki użytkowania"

  protected:
    // "Akceptuj" without a direction asks for one and keeps the dialog open.
    void Do_ZapiszIZamknij() override;

  public:
    // In the order of usage::kierunki(); objectName "rb" and the code ("rbMIOP").
    std::array<QRadioButton*, 5> rbKierunki{};
};

// Creates the dialog, shows it modally and frees it. Clears `direction` first; on OK it gets the
// chosen code. Returns the modal result.
int Show_GET_TUKU(QWidget* parent, std::string& direction);

// The choice as the usage change takes it, with the dialog on `parent`.
usage::ChooseDirection chooseDirectionDialog(QWidget* parent);

// The usage change's wait for the server in a window: the windows repaint and the clock ticks,
// but no click or key reaches them, so no other command starts meanwhile.
void waitPainted(int milliseconds);

}  // namespace kv::usage
