#pragma once

#include <QFrame>
#include <QLabel>

#include "framework/gui/TfbCOLOR_FORM.h"

namespace kv {

// The borderless start window: the picture Path_MODULY + "Start.BMP" (520 x 240) over a lowered
// panel with "Start programu" and a second, empty label. Without the picture the window keeps
// only the panel.
class TfwStartForm final : public TfbCOLOR_FORM {
    Q_OBJECT
  public:
    explicit TfwStartForm(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;  // the picture; null once removed
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;  // "Start programu"
    QLabel* Label2 = nullptr;  // empty; free for progress texts

  protected:
    void FormCreate() override;
};

}  // namespace kv
