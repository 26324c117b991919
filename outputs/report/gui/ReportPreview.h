#pragma once

#include <QScrollArea>
#include <optional>

#include "outputs/report/PreparedReport.h"

namespace kv::report {

// The pages of a prepared report on screen: one page (or two side by side) at a zoom, with a
// search hit marked. The window owns the commands; this only shows.
class ReportPreview final : public QScrollArea {
    Q_OBJECT
  public:
    enum class ZoomMode { Percent, PageWidth, WholePage, TwoPages };

    explicit ReportPreview(QWidget* parent = nullptr);

    void setReport(const PreparedReport* report);
    const PreparedReport* report() const { return m_report; }

    int pageCount() const { return m_report ? m_report->pageCount() : 0; }
    // From 0; stays within the pages.
    int page() const { return m_page; }
    void setPage(int page);
    void First() { setPage(0); }
    void Prior() { setPage(m_page - 1); }
    void Next() { setPage(m_page + 1); }
    void Last() { setPage(pageCount() - 1); }

    void setZoom(double percent);
    void setZoomMode(ZoomMode mode);
    ZoomMode zoomMode() const { return m_mode; }
    // Screen pixels to a millimetre of paper as the page is shown now.
    double pixelsPerMm() const;
    // The shown page's size on screen.
    QSize pageSizePx() const;

    void setHighlight(std::optional<FindHit> hit);
    std::optional<FindHit> highlight() const { return m_hit; }

  Q_SIGNALS:
    void pageChanged(int page);

  protected:
    void resizeEvent(QResizeEvent* e) override;
    // Scrolling on past the end of a page turns it.
    void wheelEvent(QWheelEvent* e) override;

  private:
    friend class PreviewCanvas;
    void relayout();

    const PreparedReport* m_report = nullptr;
    int m_page = 0;
    ZoomMode m_mode = ZoomMode::PageWidth;
    double m_percent = 100;
    std::optional<FindHit> m_hit;
    QWidget* m_canvas = nullptr;
};

}  // namespace kv::report
