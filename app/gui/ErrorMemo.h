#pragma once

#include <QPlainTextEdit>

namespace kv::gui {

// The error log under "Błąd": as high as its lines, up to MaxLines, and scrolling beyond them,
// so that one line takes one line of the window.
class ErrorMemo final : public QPlainTextEdit {
    Q_OBJECT
  public:
    static constexpr int MaxLines = 4;
    explicit ErrorMemo(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

}  // namespace kv::gui
