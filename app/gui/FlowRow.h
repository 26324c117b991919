#pragma once

#include <QLayout>
#include <QList>

namespace kv::gui {

// A row of controls that wraps onto further rows when the window is too narrow for it, so that
// one wide group of fields does not set the window's smallest width. At full width it lays the
// controls out as a horizontal box would, centred vertically in their row.
class FlowRow final : public QLayout {
  public:
    explicit FlowRow(QWidget* parent = nullptr, int spacing = 6);
    ~FlowRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    // Places the items within `rect` (when `apply`); returns the height they take.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
};

}  // namespace kv::gui
