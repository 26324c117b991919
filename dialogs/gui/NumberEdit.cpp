/*
 * Sets up a number field without decimals over the whole int range, so that stored integers are
 * not clamped to Qt's default range.
 */
#include "dialogs/gui/NumberEdit.h"

#include <limits>

namespace kv::dialogs {

NumberEdit::NumberEdit(QWidget* parent) : QDoubleSpinBox(parent) {
    setDecimals(0);
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setGroupSeparatorShown(true);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setValue(0);
}

}  // namespace kv::dialogs
