#include "outputs/report/ReportPainter.h"

#include <QBuffer>
#include <QFont>
#include <QGlyphRun>
#include <QIODevice>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <ostream>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "framework/core/AtomicFile.h"
#include "framework/core/Errors.h"
#include "framework/core/TestStop.h"
#include "framework/core/Utf8Path.h"
#include "outputs/report/PdfJoin.h"
#include "outputs/report/ReportFonts.h"

namespace kv::report {

namespace {

constexpr double kPadding = 0.6;  // mm, as the layout measures

// The PDF writer's output onto the stream of an atomic write.
class StreamDevice final : public QIODevice {
  public:
    explicit StreamDevice(std::ostream& out) : m_out(out) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        m_out.write(data, static_cast<std::streamsize>(size));
        return m_out ? size : -1;
    }

  private:
    std::ostream& m_out;
};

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

// A text as QPainter::drawText(rect, flags, text) lays it out when it takes one line: shaped once, then
// placed by the same arithmetic wherever the same text of the same style comes again. Glyph
// positions are kept in 1/64 device pixels, the unit the painter places glyphs in, so a placed
// glyph lands exactly where drawText puts it.
struct ShapedText {
    bool simple = false;  // false: drawn by drawText (several lines, underlined or odd texts)
    double advance = 0;   // the line's horizontal advance
    double width = 0;     // its natural width (what drawText compares with the rectangle)
    double height = 0;    // ascent + descent of the line
    struct Run {
        QRawFont font;
        QList<quint32> glyphs;
        std::vector<std::pair<int, int>> positions;  // 1/64 pixel, from the line's origin
    };
    std::vector<Run> runs;
};

// Texts of one style by their UTF-8 bytes, looked up without copying the item's text.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};
using ShapeCache = std::unordered_map<std::string, ShapedText, TextHash, std::equal_to<>>;

// Shaped texts kept per style; most texts of a long report (numbers) come once, so the cache
// starts again when it is this full rather than growing with the report.
constexpr std::size_t kShapeCacheLimit = 4096;

// The painter's own fixed-point conversion (to 1/64 pixel, cut towards zero).
int toFixed(double v) {
    return static_cast<int>(v * 64.0);
}

class PagePainter {
  public:
    // `batched`: texts are shaped once per style and placed from the cache, and strokes wait
    // to be drawn together (for printers and PDF, where each state change is written out).
    PagePainter(QPainter& p, const PreparedReport& r, double pxPerMm, bool batched = false)
        : m_p(p), m_r(r), m_scale(pxPerMm), m_batched(batched) {
        // A saved report is painted without being laid out here first.
        registerReportFonts();
        const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
        m_fontFactor = pxPerMm * 25.4 / (dpi > 0 ? dpi : 96);
        m_fonts.resize(r.styles.size());
        m_deviceFonts.resize(r.styles.size());
        m_shapes.resize(r.styles.size());
    }

    void paint(int pageIndex, QPointF origin, std::optional<int> highlight) {
        const PreparedPage& page = m_r.pages.at(pageIndex);
        m_origin = origin;
        m_p.save();
        m_p.setRenderHint(QPainter::Antialiasing, true);
        m_p.setRenderHint(QPainter::TextAntialiasing, true);
        m_pen.reset();
        m_brush.reset();
        for (const auto& item : page.items) paintItem(item);
        flushStrokes();
        if (highlight && *highlight >= 0 && *highlight < static_cast<int>(page.items.size())) {
            const auto& it = page.items[*highlight];
            m_p.setPen(QPen(QColor(230, 120, 0), 2));
            m_p.setBrush(QColor(255, 230, 0, 90));
            m_p.drawRect(rect(it));
        }
        m_p.restore();
    }

  private:
    // What a pen is made of here; the painter is told only when it changes.
    struct PenKey {
        Rgba color = 0;
        double width = -1;
        bool squareCap = false;
        bool operator==(const PenKey&) const = default;
    };
    // A frame side, a whole frame or a line, waiting to be stroked with its pen.
    struct Stroke {
        PenKey pen;
        bool isRect;
        QRectF rect;
        QLineF line;
    };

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
    // The font as the painter resolves it for its device: what drawText lays out with.
    const QFont& deviceFont(std::uint32_t index) {
        auto& f = m_deviceFonts[index];
        if (!f) {
            m_p.setFont(font(index));
            f = m_p.font();
        }
        return *f;
    }

    void setPen(const PenKey& key) {
        if (m_pen && *m_pen == key) return;
        if (key.width < 0) {
            m_p.setPen(toColor(key.color));
        } else {
            QPen pen(toColor(key.color), key.width);
            if (key.squareCap) pen.setCapStyle(Qt::SquareCap);
            m_p.setPen(pen);
        }
        m_pen = key;
    }
    void setBrush(Rgba fill) {
        if (m_brush && *m_brush == fill) return;
        m_p.setBrush(fill ? QBrush(toColor(fill)) : QBrush(Qt::NoBrush));
        m_brush = fill;
    }
    // Anything the painter is told directly may change its state behind our back.
    void forgetState() {
        m_pen.reset();
        m_brush.reset();
    }

    void stroke(const Stroke& st) {
        setPen(st.pen);
        if (st.isRect) {
            setBrush(0);
            m_p.drawRect(st.rect);
        } else {
            m_p.drawLine(st.line);
        }
    }
    void addStroke(Stroke st) {
        if (m_batched)
            m_strokes.push_back(st);
        else
            stroke(st);
    }
    // Strokes wait until something is filled (which could cover them) or the page ends; each is
    // still stroked on its own, in its place among the others, so joined frames look the same.
    void flushStrokes() {
        for (const auto& st : m_strokes) stroke(st);
        m_strokes.clear();
    }

    void paintFrame(const QRectF& r, const ItemStyle& s) {
        if (s.frame == FrameNone || s.frameWidth <= 0) return;
        const PenKey pen{s.frameColor, std::max(0.5, s.frameWidth * m_scale), true};
        if ((s.frame & FrameAll) == FrameAll) {
            addStroke({pen, true, r, {}});
            return;
        }
        if (s.frame & FrameLeft) addStroke({pen, false, {}, QLineF(r.topLeft(), r.bottomLeft())});
        if (s.frame & FrameTop) addStroke({pen, false, {}, QLineF(r.topLeft(), r.topRight())});
        if (s.frame & FrameRight) addStroke({pen, false, {}, QLineF(r.topRight(), r.bottomRight())});
        if (s.frame & FrameBottom) addStroke({pen, false, {}, QLineF(r.bottomLeft(), r.bottomRight())});
    }

    // `lineWidth`: the width a word-wrapped text is broken at (ignored for the others).
    const ShapedText& shaped(const PreparedItem& it, const ItemStyle& s, double lineWidth) {
        ShapeCache& cache = m_shapes[it.style];
        // A wrapped text is laid out at its object's width, so the width is part of its key.
        std::string_view key(it.text);
        if (s.wordWrap) {
            m_key.assign(it.text);
            m_key.push_back('\0');
            m_key.append(reinterpret_cast<const char*>(&lineWidth), sizeof lineWidth);
            key = m_key;
        }
        auto found = cache.find(key);
        if (found != cache.end()) return found->second;
        if (cache.size() >= kShapeCacheLimit) cache.clear();
        ShapedText st;
        const QString text = QString::fromStdString(it.text);
        bool plain = !s.underline;
        for (QChar c : text)
            if (c.unicode() < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
                c.unicode() == 0x9c || c.unicode() == 0x7f)
                plain = false;
        if (plain) {
            // One line as drawText makes it: left-aligned layout at (0, 0), as wide as the object
            // for a wrapped text and unbounded otherwise; a text that needs more lines is left
            // to drawText.
            QTextLayout layout(text, deviceFont(it.style));
            QTextOption option;
            option.setTextDirection(Qt::LeftToRight);
            option.setAlignment(Qt::AlignLeft);
            layout.setTextOption(option);
            layout.setCacheEnabled(true);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            if (line.isValid()) {
                line.setLineWidth(s.wordWrap ? std::max(0.0, lineWidth) : 0x01000000);
                line.setPosition(QPointF(0, 0));
            }
            const bool oneLine = line.isValid() && !layout.createLine().isValid();
            layout.endLayout();
            if (oneLine && !text.isRightToLeft()) {
                st.simple = true;
                st.advance = line.horizontalAdvance();
                st.width = line.naturalTextWidth();
                st.height = line.ascent() + line.descent();
                for (const QGlyphRun& run : layout.glyphRuns()) {
                    if (run.overline() || run.underline() || run.strikeOut() || run.isRightToLeft()) {
                        st.simple = false;
                        break;
                    }
                    ShapedText::Run out;
                    out.font = run.rawFont();
                    out.glyphs = run.glyphIndexes();
                    for (const QPointF& pos : run.positions())
                        out.positions.emplace_back(qRound(pos.x() * 64), qRound(pos.y() * 64));
                    st.runs.push_back(std::move(out));
                }
            }
            if (!st.simple) st.runs.clear();
        }
        return cache.emplace(std::string(key), std::move(st)).first->second;
    }

    void paintText(const QRectF& cell, const PreparedItem& it, const ItemStyle& s) {
        const double pad = kPadding * m_scale;
        const QRectF r = cell.adjusted(pad, 0, -pad, 0);
        const int flags = alignFlags(s);
        if (m_batched) {
            const ShapedText& st = shaped(it, s, r.width());
            if (st.simple) {
                // drawText's own placement: aligned by the line's width, centred by its height; a
                // text that does not fit is clipped by drawText, so that one is left to it.
                double yoff = 0, boundsX = 0, x = 0;
                if (flags & Qt::AlignBottom)
                    yoff = r.height() - st.height;
                else if (flags & Qt::AlignVCenter)
                    yoff = (r.height() - st.height) / 2;
                if (flags & Qt::AlignRight) {
                    boundsX = r.width() - st.width;
                    x = r.width() - st.advance;
                } else if (flags & Qt::AlignHCenter) {
                    boundsX = (r.width() - st.width) / 2;
                    x = (r.width() - st.advance) / 2;
                }
                if (r.contains(QRectF(r.x() + boundsX, r.y() + yoff, st.width, st.height))) {
                    setPen({s.color, -1, false});
                    const int ox = toFixed(r.x() + x), oy = toFixed(r.y() + yoff);
                    for (const auto& run : st.runs) {
                        m_positions.clear();  // kept between texts, so its room is reused
                        for (auto [px, py] : run.positions)
                            m_positions.append(QPointF((ox + px) / 64.0, (oy + py) / 64.0));
                        QGlyphRun g;
                        g.setRawFont(run.font);
                        g.setGlyphIndexes(run.glyphs);
                        g.setPositions(m_positions);
                        m_p.drawGlyphRun(QPointF(0, 0), g);
                    }
                    return;
                }
            }
        }
        m_p.setFont(font(it.style));
        setPen({s.color, -1, false});
        m_p.drawText(r, flags, QString::fromStdString(it.text));
        forgetState();  // a clipped text saves and restores the painter
    }

    void paintItem(const PreparedItem& it) {
        const ItemStyle& s = style(it);
        switch (it.kind) {
            case ObjectKind::Line: {
                const QPointF a(m_origin.x() + it.x * m_scale, m_origin.y() + it.y * m_scale);
                addStroke({{s.frameColor, std::max(0.5, it.lineWidth * m_scale), false},
                           false,
                           {},
                           QLineF(a, a + QPointF(it.w * m_scale, it.h * m_scale))});
                return;
            }
            case ObjectKind::Rect:
            case ObjectKind::Text: {
                const QRectF r = rect(it);
                if (s.fill) {
                    flushStrokes();
                    m_p.fillRect(r, toColor(s.fill));
                }
                if (!it.text.empty() && it.style < m_fonts.size()) paintText(r, it, s);
                paintFrame(r, s);
                return;
            }
            case ObjectKind::CheckBox: {
                flushStrokes();
                const QRectF r = rect(it);
                const double side = std::min(r.width(), r.height());
                const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
                setPen({s.frameColor, std::max(0.5, 0.2 * m_scale), false});
                setBrush(s.fill);
                m_p.drawRect(box);
                if (it.checked) {
                    setPen({s.color, std::max(0.8, side * 0.12), false});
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
    bool m_batched;
    double m_fontFactor = 1;
    QPointF m_origin;
    std::vector<std::optional<QFont>> m_fonts;
    std::vector<std::optional<QFont>> m_deviceFonts;
    std::optional<PenKey> m_pen;
    std::optional<Rgba> m_brush;
    std::vector<Stroke> m_strokes;
    std::vector<ShapeCache> m_shapes;  // by style
    QList<QPointF> m_positions;
    std::string m_key;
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
    PagePainter pp(painter, report, pxPerMm, true);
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

namespace {

void setUpWriter(QPdfWriter& writer, const PreparedReport& report, const PdfOptions& options) {
    writer.setResolution(options.resolution);
    writer.setTitle(QString::fromStdString(options.title.empty() ? report.name : options.title));
    writer.setCreator(QString::fromStdString(options.creator));
}

// Pages `from` to `to` as a PDF of their own, in memory.
QByteArray pdfOfPages(const PreparedReport& report, const PdfOptions& options, int from, int to,
                      const std::function<void(int page)>& onPage) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        setUpWriter(writer, report, options);
        paintPages(writer, report, from, to, onPage);
    }
    return bytes;
}

// Below this many pages a part's own copy of the fonts costs more than its thread saves.
constexpr int kPagesPerPart = 24;
constexpr int kMaxParts = 8;

int partCount(int pages, int wanted) {
    if (wanted > 0) return std::clamp(wanted, 1, std::max(1, pages));
    const int cores = QThread::idealThreadCount();  // the cores this process may run on
    return std::clamp(std::min(pages / kPagesPerPart, cores), 1, kMaxParts);
}

struct PartsCancelled {};

// Each part of the pages painted on a thread of its own into a PDF of its own; the caller's
// thread tells `onPage` the pages done, in order, and a throw from it stops the others.
std::vector<QByteArray> pdfParts(const PreparedReport& report, const PdfOptions& options, int parts,
                                 const std::function<void(int page)>& onPage) {
    const int pages = report.pageCount();
    std::vector<QByteArray> out(static_cast<std::size_t>(parts));
    std::vector<std::exception_ptr> errors(out.size());
    std::mutex mutex;
    std::condition_variable changed;
    int done = 0, finished = 0;
    std::atomic<bool> cancel{false};
    std::vector<std::thread> threads;
    auto joinAll = [&] {
        for (auto& t : threads) t.join();
    };
    try {
        // Inside, so that a thread that cannot be started stops those that were.
        for (int i = 0; i < parts; ++i) {
            const int from = 1 + pages * i / parts, to = pages * (i + 1) / parts;
            threads.emplace_back([&, i, from, to] {
                try {
                    out[static_cast<std::size_t>(i)] = pdfOfPages(report, options, from, to, [&](int) {
                        if (cancel) throw PartsCancelled{};
                        const std::lock_guard lock(mutex);
                        ++done;
                        changed.notify_one();
                    });
                } catch (...) {
                    errors[static_cast<std::size_t>(i)] = std::current_exception();
                }
                const std::lock_guard lock(mutex);
                ++finished;
                changed.notify_one();
            });
        }
        int told = 0;
        bool all = false;
        while (!all) {
            int now = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return done > told || finished == parts; });
                now = done;
                all = finished == parts;
            }
            while (told < now) {
                ++told;
                testStopPoint("print-page");
                if (onPage) onPage(told);
            }
        }
    } catch (...) {
        cancel = true;
        joinAll();
        throw;
    }
    joinAll();
    for (const auto& e : errors)
        if (e) std::rethrow_exception(e);
    return out;
}

}  // namespace

void writePdf(const PreparedReport& report, const std::string& path, const PdfOptions& options,
              const std::function<void(int page)>& onPage) {
    // Painted into a temporary beside the target and renamed over it at the end, so a print that
    // fails, is cancelled or dies half-way leaves the previous file as it was.
    const bool hooked = testStopPointsActive();
    struct HookGuard {
        bool on;
        ~HookGuard() {
            if (on) setAtomicWriteStepHook({});
        }
    } guard{hooked};
    if (hooked)
        setAtomicWriteStepHook([](std::string_view step) { testStopPoint("print-" + std::string(step)); });
    const int parts = partCount(report.pageCount(), options.parts);
    if (parts > 1) {
        // A long report is painted in parts at once, each part a PDF of Qt's writer, joined.
        const auto joined = joinPdfParts(pdfParts(report, options, parts, onPage));
        if (joined) {
            writeFileAtomically(
                pathFromUtf8(path),
                std::string_view(joined->constData(), static_cast<std::size_t>(joined->size())));
            return;
        }
    }
    const bool told = parts > 1;  // the pages were told already
    writeFileAtomically(pathFromUtf8(path), [&](std::ostream& out) {
        StreamDevice device(out);
        QPdfWriter writer(&device);
        setUpWriter(writer, report, options);
        if (report.pages.empty()) {
            // An empty report still gives a valid file with one blank page.
            QPainter painter(&writer);
            return;
        }
        paintPages(writer, report, 1, 0, [&](int page) {
            if (told) return;
            testStopPoint("print-page");
            if (onPage) onPage(page);
        });
    });
}

}  // namespace kv::report
