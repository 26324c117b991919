/*
 * Lays items out from left to right and starts a new line where the width runs out.
 * heightForWidth() and setGeometry() both go through arrange(), the first only measuring and the
 * second also placing, so the height promised to Qt matches the lines drawn. The layout owns its
 * items until takeAt() hands them out.
 */
#include "app/gui/FlowRow.h"

#include <QFrame>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace kv::gui {

FlowRow::FlowRow(QWidget* parent, int spacing) : QLayout(parent) {
    setSpacing(spacing);
}

FlowRow::~FlowRow() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowRow::addItem(QLayoutItem* item) {
    m_items.append(item);
}

QLayoutItem* FlowRow::takeAt(int index) {
    // The null for a bad index also ends the destructor's loop.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize FlowRow::minimumSize() const {
    // As narrow as the widest control.
    QSize size;
    for (const QLayoutItem* item : m_items) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowRow::sizeHint() const {
    // The whole row on one line.
    int width = 0, height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        width += item->sizeHint().width() + (width > 0 ? spacing() : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowRow::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = spacing();
    // Lines of items, each as wide as fits.
    std::vector<std::vector<QLayoutItem*>> lines(1);
    int x = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const int w = item->sizeHint().width();
        // With a width of 100 and a gap of 6, items of 50 and 40 take 96; one of 30 would need 132
        // and wraps. The x > 0 test lets an item wider than the area stand alone without an empty
        // line before it.
        if (x > 0 && x + gap + w > area.width()) {
            lines.emplace_back();
            x = 0;
        }
        x += (x > 0 ? gap : 0) + w;
        lines.back().push_back(item);
    }
    int y = area.y();
    for (const auto& line : lines) {
        int lineHeight = 0;
        for (const QLayoutItem* item : line) lineHeight = std::max(lineHeight, item->sizeHint().height());
        int left = area.x();
        for (QLayoutItem* item : line) {
            QSize size = item->sizeHint();
            // A separator line takes the row's height.
            if (const auto* frame = qobject_cast<const QFrame*>(item->widget());
                frame && frame->frameShape() == QFrame::VLine)
                size.setHeight(lineHeight);
            // A control 20 high in a line of 30 starts 5 below the line's top.
            if (apply) item->setGeometry(QRect(QPoint(left, y + (lineHeight - size.height()) / 2), size));
            left += size.width() + gap;
        }
        y += lineHeight + gap;
    }
    const QMargins m = contentsMargins();
    // The loop adds a gap after the last line too, so one is taken off. Without items only the
    // margins remain.
    return y - gap - area.y() + m.top() + m.bottom();
}

}  // namespace kv::gui
