/*
 * Sizes a text box to its content: the fixed vertical policy makes a layout take the height from
 * sizeHint, and each text change calls updateGeometry so that the layout asks again.
 */
#include "app/gui/ErrorMemo.h"

#include <QTextBlock>
#include <algorithm>

namespace kv::gui {

ErrorMemo::ErrorMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A wrapped line counts as the lines it takes; the height follows every change.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { updateGeometry(); });
}

QSize ErrorMemo::sizeHint() const {
    int lines = 0;
    // A block not laid out yet counts as one line. The loop stops at MaxLines, and clamp trims the
    // excess: 3 lines plus a block wrapped into 3 make 6, cut to 4.
    for (QTextBlock b = document()->begin(); b.isValid() && lines < MaxLines; b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, MaxLines);
    const QMargins m = contentsMargins();
    const int height = lines * fontMetrics().lineSpacing() +
                       2 * static_cast<int>(document()->documentMargin()) + 2 * frameWidth() + m.top() +
                       m.bottom();
    return {QPlainTextEdit::sizeHint().width(), height};
}

QSize ErrorMemo::minimumSizeHint() const {
    return {QPlainTextEdit::minimumSizeHint().width(), sizeHint().height()};
}

}  // namespace kv::gui
