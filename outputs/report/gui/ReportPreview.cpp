/*
 * Shows one or two pages of a report on a canvas inside a scroll area. The scroll area holds the
 * page, zoom and search hit, and the canvas reads them whenever it paints. Changes of report,
 * page, zoom or fitted size go through relayout(), which sizes the canvas. Sizing, painting and
 * scrolling to a hit all take their scale from pixelsPerMm(), so they have to keep using it to
 * stay aligned. The report is only pointed to, so it must outlive its use here.
 */
#include "outputs/report/gui/ReportPreview.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "outputs/report/ReportPainter.h"

namespace kv::report {

namespace {
constexpr int kGap = 12;  // grey border around and between pages
}

class PreviewCanvas final : public QWidget {
  public:
    // The owner is kept separately because setWidget() moves the canvas under the viewport, so its
    // parent is no longer the preview.
    explicit PreviewCanvas(ReportPreview* owner) : QWidget(owner), m_owner(owner) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(128, 128, 128));
        const PreparedReport* r = m_owner->m_report;
        if (!r || r->pages.empty()) return;
        const double scale = m_owner->pixelsPerMm();
        const int shown = m_owner->m_mode == ReportPreview::ZoomMode::TwoPages ? 2 : 1;
        int x = kGap;
        for (int i = 0; i < shown; ++i) {
            const int index = m_owner->m_page + i;
            if (index >= r->pageCount()) break;
            const auto& page = r->pages[index];
            const QRectF paper(x, kGap, page.width * scale, page.height * scale);
            p.fillRect(paper.translated(3, 3), QColor(70, 70, 70));
            p.fillRect(paper, Qt::white);
            std::optional<int> mark;
            // A hit names a page and an item, so with two pages side by side only the page it
            // belongs to gets the mark.
            if (m_owner->m_hit && m_owner->m_hit->page == index) mark = m_owner->m_hit->item;
            paintPage(p, *r, index, paper.topLeft(), scale, mark);
            x += static_cast<int>(paper.width()) + kGap;
        }
    }

  private:
    ReportPreview* m_owner;
};

ReportPreview::ReportPreview(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("Preview"));
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setBackgroundRole(QPalette::Dark);
    m_canvas = new PreviewCanvas(this);
    setWidget(m_canvas);
    setWidgetResizable(false);
    setFocusPolicy(Qt::StrongFocus);
    // A fitted page must not change its width as the scroll bar comes and goes.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// Does not go through setPage(), which returns early when page 0 is already shown and would leave
// the old report's layout. The hit is dropped because its indexes belong to the previous report.
// Null is accepted and counts as no pages.
void ReportPreview::setReport(const PreparedReport* report) {
    m_report = report;
    m_hit.reset();
    m_page = 0;
    relayout();
    Q_EMIT pageChanged(m_page);
}

void ReportPreview::setPage(int page) {
    // With no pages the upper bound is still 0, so Last(), which then passes -1, ends at page 0.
    const int last = std::max(0, pageCount() - 1);
    page = std::clamp(page, 0, last);
    if (page == m_page) return;
    m_page = page;
    relayout();
    verticalScrollBar()->setValue(0);
    Q_EMIT pageChanged(m_page);
}

void ReportPreview::setZoom(double percent) {
    m_mode = ZoomMode::Percent;
    m_percent = std::clamp(percent, 5.0, 800.0);
    relayout();
}

// Returning to Percent restores the last percentage set, or 100 if there was none.
void ReportPreview::setZoomMode(ZoomMode mode) {
    m_mode = mode;
    relayout();
}

double ReportPreview::pixelsPerMm() const {
    // Pixels per millimetre at 100 percent: 96 dpi gives about 3.78.
    const double natural = logicalDpiX() / 25.4;
    double w = 210, h = 297;
    if (m_report && m_page < m_report->pageCount()) {
        w = m_report->pages[m_page].width;
        h = m_report->pages[m_page].height;
    }
    const QSize view = viewport()->size();
    // The floor of 50 pixels keeps the fitted scales positive in a very small window.
    const double availW = std::max(50, view.width() - 2 * kGap);
    const double availH = std::max(50, view.height() - 2 * kGap);
    switch (m_mode) {
        case ZoomMode::Percent:
            return natural * m_percent / 100.0;
        case ZoomMode::PageWidth:
            return availW / w;
        case ZoomMode::WholePage:
            return std::min(availW / w, availH / h);
        case ZoomMode::TwoPages:
            // One more gap comes off for the space between the pages. A viewport 876 wide leaves
            // 852, then 840, and two 210 mm pages get 2 pixels per mm if the height allows.
            return std::min((availW - kGap) / (2 * w), availH / h);
    }
    return natural;
}

QSize ReportPreview::pageSizePx() const {
    double w = 210, h = 297;
    if (m_report && m_page < m_report->pageCount()) {
        w = m_report->pages[m_page].width;
        h = m_report->pages[m_page].height;
    }
    const double s = pixelsPerMm();
    return QSize(qRound(w * s), qRound(h * s));
}

void ReportPreview::setHighlight(std::optional<FindHit> hit) {
    m_hit = hit;
    // The page is turned first, because the scale and canvas size used for scrolling below depend
    // on the current page.
    if (hit && hit->page != m_page) {
        setPage(hit->page);
    }
    if (hit && m_report && hit->page < m_report->pageCount() &&
        hit->item < static_cast<int>(m_report->pages[hit->page].items.size())) {
        const auto& it = m_report->pages[hit->page].items[hit->item];
        const double s = pixelsPerMm();
        ensureVisible(kGap + static_cast<int>(it.x * s), kGap + static_cast<int>(it.y * s), 40, 60);
    }
    m_canvas->update();
}

void ReportPreview::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    // A percentage zoom does not depend on the viewport, so only the fitted modes need a new
    // layout.
    if (m_mode != ZoomMode::Percent) relayout();
}

void ReportPreview::wheelEvent(QWheelEvent* e) {
    QScrollBar* bar = verticalScrollBar();
    const int dy = e->angleDelta().y();
    if (!(e->modifiers() & Qt::ControlModifier)) {
        // A page that fits entirely has equal scroll limits, so each downward step turns it at
        // once. With Ctrl held, no page is turned.
        if (dy < 0 && bar->value() >= bar->maximum() && m_page + 1 < pageCount()) {
            Next();
            e->accept();
            return;
        }
        if (dy > 0 && bar->value() <= bar->minimum() && m_page > 0) {
            Prior();
            // Must follow Prior(), since setPage() scrolls to the top; going back should continue
            // from the bottom of the earlier page.
            bar->setValue(bar->maximum());
            e->accept();
            return;
        }
    }
    QScrollArea::wheelEvent(e);
}

void ReportPreview::relayout() {
    const QSize page = pageSizePx();
    // The last page stands alone in TwoPages mode but keeps the two-page scale. At 420 pixels a
    // page, the canvas is 876 wide for a pair and 444 for a single page.
    const int shown = m_mode == ZoomMode::TwoPages && m_page + 1 < pageCount() ? 2 : 1;
    m_canvas->resize(shown * page.width() + (shown + 1) * kGap, page.height() + 2 * kGap);
    m_canvas->update();
}

}  // namespace kv::report
