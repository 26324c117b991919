#pragma once

#include <QDoubleSpinBox>

namespace kv::dialogs {

// A whole-number field: right-aligned, no spin buttons, thousands separators in its display.
// The value is a double so that the caller decides how it is rounded.
class NumberEdit final : public QDoubleSpinBox {
    Q_OBJECT
  public:
    explicit NumberEdit(QWidget* parent = nullptr);
};

}  // namespace kv::dialogs
