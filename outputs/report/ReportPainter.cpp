#include "outputs/report/ReportPainter.h"

#include <QFile>
#include <QFont>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <vector>

#include "framework/core/Errors.h"

namespace kv::report {

namespace {

constexpr double kPadding = 0.6;  // mm, as the layout measures

QColor toColor(Rgba c) {
    return QColor::fromRgba(c);
}

int alignFlags(const ItemStyle& s) {
    int f = 0;
    switch (s.align) {
        case HAlign::Left:
            f |= Qt::AlignLeft;
            break;
        case HAlign::Center:
            f |= Qt::AlignHCenter;
            break;
        case HAlign::Right:
            f |= Qt::AlignRight;
            break;
    }
    switch (s.valign) {
        case VAlign::Top:
            f |= Qt::AlignTop;
            break;
        case VAlign::Center:
            f |= Qt::AlignVCenter;
            break;
        case VAlign::Bottom:
            f |= Qt::AlignBottom;
            break;
    }
    f |= s.wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine;
    return f;
}

class PagePainter {
  public:
    PagePainter(QPainter& p, const PreparedReport& r, double pxPerMm) : m_p(p), m_r(r), m_scale(pxPerMm) {
        const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
        m_fontFactor = pxPerMm * 25.4 / (dpi > 0 ? dpi : 96);
        m_fonts.resize(r.styles.size());
    }

    void paint(int pageIndex, QPointF origin, std::optional<int> highlight) {
        const PreparedPage& page = m_r.pages.at(pageIndex);
        m_origin = origin;
        m_p.save();
        m_p.setRenderHint(QPainter::Antialiasing, true);
        m_p.setRenderHint(QPainter::TextAntialiasing, true);
        for (const auto& item : page.items) paintItem(item);
        if (highlight && *highlight >= 0 && *highlight < static_cast<int>(page.items.size())) {
            const auto& it = page.items[*highlight];
            m_p.setPen(QPen(QColor(230, 120, 0), 2));
            m_p.setBrush(QColor(255, 230, 0, 90));
            m_p.drawRect(rect(it));
        }
        m_p.restore();
    }

  private:
    QRectF rect(const PreparedItem& it) const {
        return QRectF(m_origin.x() + it.x * m_scale, m_origin.y() + it.y * m_scale, it.w * m_scale,
                      it.h * m_scale);
    }
    const ItemStyle& style(const PreparedItem& it) const {
        static const ItemStyle fallback;
        return it.style < m_r.styles.size() ? m_r.styles[it.style] : fallback;
    }
    const QFont& font(std::uint32_t index) {
        auto& f = m_fonts[index];
        if (!f) {
            const ItemStyle& s = m_r.styles[index];
            QFont q(QString::fromStdString(s.fontFamily));
            q.setPointSizeF(std::max(0.5, s.fontSize * m_fontFactor));
            q.setBold(s.bold);
            q.setItalic(s.italic);
            q.setUnderline(s.underline);
            f = q;
        }
        return *f;
    }

    void paintFrame(const QRectF& r, const ItemStyle& s) {
        if (s.frame == FrameNone || s.frameWidth <= 0) return;
        QPen pen(toColor(s.frameColor), std::max(0.5, s.frameWidth * m_scale));
        pen.setCapStyle(Qt::SquareCap);
        m_p.setPen(pen);
        if ((s.frame & FrameAll) == FrameAll) {
            m_p.setBrush(Qt::NoBrush);
            m_p.drawRect(r);
            return;
        }
        if (s.frame & FrameLeft) m_p.drawLine(r.topLeft(), r.bottomLeft());
        if (s.frame & FrameTop) m_p.drawLine(r.topLeft(), r.topRight());
        if (s.frame & FrameRight) m_p.drawLine(r.topRight(), r.bottomRight());
        if (s.frame & FrameBottom) m_p.drawLine(r.bottomLeft(), r.bottomRight());
    }

    void paintItem(const PreparedItem& it) {
        const ItemStyle& s = style(it);
        switch (it.kind) {
            case ObjectKind::Line: {
                QPen pen(toColor(s.frameColor), std::max(0.5, it.lineWidth * m_scale));
                m_p.setPen(pen);
                const QPointF a(m_origin.x() + it.x * m_scale, m_origin.y() + it.y * m_scale);
                m_p.drawLine(a, a + QPointF(it.w * m_scale, it.h * m_scale));
                return;
            }
            case ObjectKind::Rect:
            case ObjectKind::Text: {
                const QRectF r = rect(it);
                if (s.fill) m_p.fillRect(r, toColor(s.fill));
                if (!it.text.empty() && it.style < m_fonts.size()) {
                    m_p.setFont(font(it.style));
                    m_p.setPen(toColor(s.color));
                    const double pad = kPadding * m_scale;
                    m_p.drawText(r.adjusted(pad, 0, -pad, 0), alignFlags(s), QString::fromStdString(it.text));
                }
                paintFrame(r, s);
                return;
            }
            case ObjectKind::CheckBox: {
                const QRectF r = rect(it);
                const double side = std::min(r.width(), r.height());
                const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
                m_p.setPen(QPen(toColor(s.frameColor), std::max(0.5, 0.2 * m_scale)));
                m_p.setBrush(s.fill ? QBrush(toColor(s.fill)) : QBrush(Qt::NoBrush));
                m_p.drawRect(box);
                if (it.checked) {
                    QPen pen(toColor(s.color), std::max(0.8, side * 0.12));
                    m_p.setPen(pen);
                    const QRectF in = box.adjusted(side * 0.2, side * 0.2, -side * 0.2, -side * 0.2);
                    m_p.drawLine(QPointF(in.left(), in.center().y()),
                                 QPointF(in.left() + in.width() * 0.4, in.bottom()));
                    m_p.drawLine(QPointF(in.left() + in.width() * 0.4, in.bottom()), in.topRight());
                }
                return;
            }
        }
    }

    QPainter& m_p;
    const PreparedReport& m_r;
    double m_scale;
    double m_fontFactor = 1;
    QPointF m_origin;
    std::vector<std::optional<QFont>> m_fonts;
};

void setPageOf(QPagedPaintDevice& device, const PreparedPage& page) {
    const bool landscape = page.width > page.height;
    const QSizeF portrait = landscape ? QSizeF(page.height, page.width) : QSizeF(page.width, page.height);
    device.setPageLayout(QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

}  // namespace

void paintPage(QPainter& painter, const PreparedReport& report, int page, QPointF origin, double pxPerMm,
               std::optional<int> highlightItem) {
    if (page < 0 || page >= report.pageCount()) return;
    PagePainter(painter, report, pxPerMm).paint(page, origin, highlightItem);
}

void paintPages(QPagedPaintDevice& device, const PreparedReport& report, int from, int to,
                const std::function<void(int page)>& onPage) {
    if (report.pages.empty()) return;
    from = std::clamp(from, 1, report.pageCount());
    to = to <= 0 ? report.pageCount() : std::clamp(to, from, report.pageCount());
    setPageOf(device, report.pages[from - 1]);
    QPainter painter;
    if (!painter.begin(&device)) throw IoError("Nie można rozpocząć drukowania", {});
    const double pxPerMm = device.logicalDpiX() / 25.4;
    PagePainter pp(painter, report, pxPerMm);
    for (int p = from; p <= to; ++p) {
        if (p > from) {
            setPageOf(device, report.pages[p - 1]);
            device.newPage();
        }
        if (onPage) onPage(p);
        pp.paint(p - 1, QPointF(0, 0), std::nullopt);
    }
    painter.end();
}

void writePdf(const PreparedReport& report, const std::string& path, const PdfOptions& options,
              const std::function<void(int page)>& onPage) {
    const QString file = QString::fromStdString(path);
    {
        // QPdfWriter says nothing when it cannot open its file, so try first.
        QFile probe(file);
        if (!probe.open(QIODevice::WriteOnly))
            throw IoError(
                "Nie można zapisać pliku PDF \"" + path + "\": " + probe.errorString().toStdString(), path);
    }
    QPdfWriter writer(file);
    writer.setResolution(options.resolution);
    writer.setTitle(QString::fromStdString(options.title.empty() ? report.name : options.title));
    writer.setCreator(QString::fromStdString(options.creator));
    if (report.pages.empty()) {
        // An empty report still gives a valid file with one blank page.
        QPainter painter(&writer);
        return;
    }
    paintPages(writer, report, 1, 0, onPage);
}

}  // namespace kv::report
