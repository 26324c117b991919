/*
 * Turns a template and its bound data into pages of positioned items. For each template page,
 * Layout opens an output page and sends its bands through place, which evaluates their texts,
 * breaks the page when a band does not fit and adds the items at the cursor. runMaster picks and
 * groups the rows of a band and keeps a stack of scopes, from which fields, counts and sums learn
 * their rows. Page totals are filled in at the end, when the number of pages is known.
 */
#include "outputs/report/ReportLayout.h"

#include <QDate>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QString>
#include <cmath>
#include <map>
#include <unordered_map>

namespace kv::report {

namespace {

// Marks where the page count goes until the last page is known.
constexpr char kTotalPagesMark = '\x01';

std::string formatNumber(double v, int decimals) {
    std::string s = QString::number(v, 'f', decimals).toStdString();
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

// Decides check boxes, highlights and filters. Null and an empty date are false; text is trimmed
// and compared without letter case, so " tak " is true. A number is true when it is not 0, but the
// text "2" is false.
bool truthy(const core::FieldValue& v) {
    if (auto b = std::get_if<bool>(&v)) return *b;
    if (auto i = std::get_if<int>(&v)) return *i != 0;
    if (auto d = std::get_if<TDateTime>(&v)) return !isNoDate(*d);
    if (auto s = std::get_if<std::string>(&v)) {
        const QString t = QString::fromStdString(*s).trimmed().toUpper();
        return t == u"1" || t == u"TRUE" || t == u"TAK" || t == u"T" || t == u"Y";
    }
    return false;
}

// The text by which rows are grouped and filter values compared. Null and an empty string both
// give an empty text, so they fall into the same group.
std::string plainText(const core::FieldValue& v) {
    return formatValue(v, ValueFormat{});
}

struct CompiledPart {
    TextPart::Kind kind;
    // Points into the template's own text, so the template must stay unchanged while the layout
    // runs.
    const std::string* literal = nullptr;
    const DataSource* source = nullptr;
    // Stays -1 when the data set is unbound or an empty table lacks the field; such a part prints
    // no value.
    int field = -1;
};

struct CompiledObject {
    const ReportObject* object;
    std::uint32_t style;
    std::vector<CompiledPart> parts;
    bool hasTotalPages = false;
    // The row mark that gives the text its highlighted style.
    const DataSource* highlightSource = nullptr;
    int highlightField = -1;
    std::uint32_t highlightStyle = 0;
};

struct CompiledBand {
    std::vector<CompiledObject> objects;
};

// The rows a master band is iterating and where it stands.
struct Scope {
    const DataSource* source = nullptr;
    // It points at a vector local to runMaster, so the scope must be popped before that vector
    // goes.
    const std::vector<int>* rows = nullptr;  // rows of the current group (or of the band)
    int position = 0;                        // index into rows of the current row
    int lineOffset = 0;                      // rows of the band printed before this group
};

class Layout {
  public:
    // The one-pixel image is never painted on. It gives the font metrics a fixed 600 dpi, so
    // measured text heights do not follow the resolution of a screen.
    Layout(const ReportTemplate& t, const DataSetResolver& r, const LayoutOptions& o)
        : m_tmpl(t), m_resolver(r), m_options(o) {
        m_measureDevice = QImage(1, 1, QImage::Format_RGB32);
        m_measureDevice.setDotsPerMeterX(kMeasureDpm);
        m_measureDevice.setDotsPerMeterY(kMeasureDpm);
    }

    PreparedReport run() {
        m_out.name = m_tmpl.name;
        for (const auto& page : m_tmpl.pages) runPage(*page);
        const std::string total = std::to_string(m_out.pages.size());
        // Visits just the items noted by place and puts the count in for each mark: with 12 pages,
        // "3 / " followed by the mark becomes "3 / 12". The count covers the output of all
        // template pages together.
        for (auto [page, item] : m_totalPageItems) {
            std::string& text = m_out.pages[page].items[item].text;
            std::string fixed;
            for (char c : text) {
                if (c == kTotalPagesMark)
                    fixed += total;
                else
                    fixed += c;
            }
            text = std::move(fixed);
        }
        return std::move(m_out);
    }

  private:
    static constexpr int kMeasureDpm = 23622;  // 600 dpi
    static constexpr double kPadding = 0.6;    // mm between a text and its frame

    // Asks the resolver once per name and remembers the answer. A null source is a valid answer,
    // an empty data set; a name the resolver does not know ends the layout with an error.
    const DataSource* resolve(const std::string& name) {
        auto it = m_sources.find(name);
        if (it != m_sources.end()) return it->second;
        auto r = m_resolver ? m_resolver(name) : std::optional<const DataSource*>{};
        if (!r)
            throw TemplateError("Szablon \"" + m_tmpl.name + "\" używa nieznanego zbioru danych \"" + name +
                                "\"");
        m_sources.emplace(name, *r);
        return *r;
    }

    // Equal styles share one entry, which keeps the table small however many items there are.
    // Entries are only appended, so an index once given stays valid.
    std::uint32_t styleIndex(const ItemStyle& s) {
        for (std::size_t i = 0; i < m_out.styles.size(); ++i)
            if (m_out.styles[i] == s) return static_cast<std::uint32_t>(i);
        m_out.styles.push_back(s);
        return static_cast<std::uint32_t>(m_out.styles.size() - 1);
    }

    // Looks up fields and styles once per band, not once per row, keyed by the band's address. The
    // returned reference must survive later calls, since place still uses it after newPage has
    // compiled other bands; an unordered_map keeps its elements in place when it grows.
    const CompiledBand& compile(const Band& band) {
        auto it = m_compiled.find(&band);
        if (it != m_compiled.end()) return it->second;
        CompiledBand cb;
        for (const auto& o : band.objects) {
            if (!o.visible) continue;
            CompiledObject co{&o, styleIndex(o.style), {}, false};
            if (o.kind == ObjectKind::Line) {
                // A line takes over just its colour, so lines that differ in unused font or
                // alignment settings share a style.
                ItemStyle ls;
                ls.frameColor = o.style.frameColor;
                co.style = styleIndex(ls);
            }
            for (const auto& p : o.parts) {
                CompiledPart cp{p.kind, &p.text, nullptr, -1};
                if (p.kind == TextPart::Kind::Field || p.kind == TextPart::Kind::Sum) {
                    cp.source = resolve(p.dataSet);
                    if (cp.source) {
                        cp.field = cp.source->fieldIndex(p.field);
                        // A missing field is an error only when there are rows to read. An empty
                        // table passes with field -1.
                        if (cp.field < 0 && cp.source->rowCount() > 0)
                            throw TemplateError("Zbiór danych \"" + p.dataSet + "\" nie ma pola \"" +
                                                p.field + "\" (szablon \"" + m_tmpl.name + "\")");
                    }
                }
                if (p.kind == TextPart::Kind::TotalPages) co.hasTotalPages = true;
                co.parts.push_back(cp);
            }
            if (!o.highlightField.empty()) {
                co.highlightSource = resolve(o.highlightDataSet);
                if (co.highlightSource) co.highlightField = co.highlightSource->fieldIndex(o.highlightField);
                ItemStyle marked = o.style;
                marked.fill = o.highlightFill;
                marked.color = o.highlightColor;
                co.highlightStyle = styleIndex(marked);
            }
            cb.objects.push_back(std::move(co));
        }
        return m_compiled.emplace(&band, std::move(cb)).first->second;
    }

    // The row a field of this data set reads now: the iterated row of its band, else the first.
    int currentRow(const DataSource* src) const {
        // Searches from the innermost scope outwards, so inside a group the group's row wins over
        // the band's. A group header reads the group's first row, as the position is still 0, and
        // a group footer its last, where the loop left the position.
        for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it)
            if (it->source == src && !it->rows->empty())
                return (*it->rows)[std::min<std::size_t>(it->position, it->rows->size() - 1)];
        return src->rowCount() > 0 ? 0 : -1;
    }

    // Joins the parts into one text, reading the rows from the scopes as they stand at the call,
    // so the caller must have set the scope's position first.
    std::string evaluate(const CompiledObject& co) {
        std::string out;
        const ReportObject& o = *co.object;
        for (const auto& p : co.parts) {
            switch (p.kind) {
                case TextPart::Kind::Literal:
                    out += *p.literal;
                    break;
                case TextPart::Kind::Field: {
                    if (!p.source || p.field < 0) break;
                    const int row = currentRow(p.source);
                    if (row >= 0) out += formatValue(p.source->cell(row, p.field), o.format);
                    break;
                }
                case TextPart::Kind::Page:
                    out += std::to_string(m_out.pages.size());
                    break;
                case TextPart::Kind::TotalPages:
                    out += kTotalPagesMark;
                    break;
                case TextPart::Kind::Date:
                    if (!isNoDate(m_options.today)) {
                        // Uses the object's own date pattern when it has one, else the default
                        // pattern of a date format.
                        ValueFormat f = o.format;
                        if (f.kind != ValueFormat::Kind::Date) f = ValueFormat{ValueFormat::Kind::Date};
                        out += formatValue(core::FieldValue{m_options.today}, f);
                    }
                    break;
                // Numbers rows through the whole band, not per group: after a first group of 3
                // rows, the second row of the next group gives 3 + 1 + 1 = 5.
                case TextPart::Kind::Line:
                    if (!m_scopes.empty())
                        out += std::to_string(m_scopes.back().lineOffset + m_scopes.back().position + 1);
                    break;
                // Counts the rows of the innermost scope: the group's in a group header or footer,
                // the band's filtered rows in the band's own header or footer.
                case TextPart::Kind::Count:
                    out += std::to_string(m_scopes.empty() ? 0 : m_scopes.back().rows->size());
                    break;
                case TextPart::Kind::Sum: {
                    double sum = 0;
                    if (p.source && p.field >= 0) {
                        // The innermost scope over the same source sets the rows to add, so one
                        // expression gives a group's sum in its footer and the band's sum in the
                        // band footer. Outside such a scope the whole table is added, without the
                        // band's filter.
                        const Scope* scope = nullptr;
                        for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it)
                            if (it->source == p.source) {
                                scope = &*it;
                                break;
                            }
                        // A true counts as 1, and text that is not a number adds 0. Null and dates
                        // add nothing.
                        auto add = [&](int row) {
                            const core::FieldValue& v = p.source->cell(row, p.field);
                            if (auto i = std::get_if<int>(&v))
                                sum += *i;
                            else if (auto b = std::get_if<bool>(&v))
                                sum += *b ? 1 : 0;
                            else if (auto s = std::get_if<std::string>(&v))
                                sum += QString::fromStdString(*s).toDouble();
                        };
                        if (scope)
                            for (int row : *scope->rows) add(row);
                        else
                            for (int row = 0; row < p.source->rowCount(); ++row) add(row);
                    }
                    // Forces a number format but keeps the object's decimals and its wish to hide
                    // zeros.
                    ValueFormat f = o.format;
                    if (f.kind != ValueFormat::Kind::Number) f.kind = ValueFormat::Kind::Number;
                    if (!(f.hideZeros && sum == 0)) out += formatNumber(sum, f.decimals);
                    break;
                }
            }
        }
        return out;
    }

    QFont fontOf(const ItemStyle& s) const {
        QFont f(QString::fromStdString(s.fontFamily));
        f.setPointSizeF(s.fontSize);
        f.setBold(s.bold);
        f.setItalic(s.italic);
        f.setUnderline(s.underline);
        return f;
    }

    // Wraps the text in the width left between the paddings: 50 mm gives 48.8 mm, about 1153
    // pixels at 23.622 per mm. The box is a million pixels high so that height sets no limit. The
    // result carries 0.6 mm extra, half of the two paddings.
    double textHeightMm(const ItemStyle& s, const std::string& text, double widthMm) const {
        const double pxPerMm = kMeasureDpm / 1000.0;
        QFontMetricsF fm(fontOf(s), &m_measureDevice);
        const QRectF r =
            fm.boundingRect(QRectF(0, 0, std::max(1.0, (widthMm - 2 * kPadding) * pxPerMm), 1e6),
                            Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text));
        return r.height() / pxPerMm + 2 * kPadding * 0.5;
    }

    // Evaluates a band's objects into items at the cursor; returns nothing, fills m_pending.
    struct Pending {
        const CompiledObject* co;
        std::string text;
        bool checked;
    };

    // Works in two passes, because the height is known only after the texts are evaluated, and the
    // page break must be decided before the first item is placed. The growth then shifts or
    // stretches the objects in the second pass.
    void place(const Band& band) {
        if (!band.visible) return;
        const CompiledBand& cb = compile(band);
        std::vector<Pending> pending;
        pending.reserve(cb.objects.size());
        double height = band.height;
        for (const auto& co : cb.objects) {
            Pending p{&co, {}, false};
            if (co.object->kind == ObjectKind::Text) {
                p.text = evaluate(co);
                // A band 5 mm high with a wrapped text at 0.5 mm that needs 9 mm grows to 9.5 mm.
                // The height never falls below the band's own.
                if (band.stretch && co.object->style.wordWrap && !p.text.empty())
                    height = std::max(
                        height, co.object->top + textHeightMm(co.object->style, p.text, co.object->width));
            } else if (co.object->kind == ObjectKind::CheckBox) {
                // A field decides by its stored value, so a bool format of the object cannot change it.
                if (co.parts.size() == 1 && co.parts[0].kind == TextPart::Kind::Field) {
                    const CompiledPart& f = co.parts[0];
                    const int row = f.source && f.field >= 0 ? currentRow(f.source) : -1;
                    p.checked = row >= 0 && truthy(f.source->cell(row, f.field));
                } else {
                    p.checked = truthy(core::FieldValue{evaluate(co)});
                }
            }
            pending.push_back(std::move(p));
        }
        const bool pageBand = band.kind == BandKind::PageFooter || band.kind == BandKind::PageHeader;
        // The small tolerance keeps a band that fits exactly from being moved by rounding. Without
        // m_pageHasBody a band taller than the page would leave a blank page before it. Page
        // headers and footers must not break, since newPage itself places them.
        if (!pageBand && m_cursor + height > m_contentBottom + 1e-6 && m_pageHasBody) {
            newPage();
        }
        const double grow = height - band.height;
        // Taken after the possible break: newPage adds to m_out.pages, which can move the pages
        // and would leave an earlier reference dangling.
        PreparedPage& page = m_out.pages.back();
        const double x0 = m_page->marginLeft;
        // The page footer stands at its fixed place above the bottom margin, however far the body
        // reached.
        const double y0 = band.kind == BandKind::PageFooter ? m_footerTop : m_cursor;
        for (auto& p : pending) {
            const ReportObject& o = *p.co->object;
            PreparedItem item;
            item.kind = o.kind;
            item.style = p.co->style;
            if (p.co->highlightField >= 0) {
                const int row = currentRow(p.co->highlightSource);
                if (row >= 0 && truthy(p.co->highlightSource->cell(row, p.co->highlightField)))
                    item.style = p.co->highlightStyle;
            }
            item.x = static_cast<float>(x0 + o.left);
            item.y = static_cast<float>(y0 + o.top);
            item.w = static_cast<float>(o.width);
            // In a band grown from 5 to 9.5 mm, a cell from 0 to 5 mm becomes 9.5 mm high, while
            // one ending at 3 mm keeps its height.
            double h = o.height;
            // Objects that reach the band's bottom grow with it, so table cells keep their frames
            // joined. A check box keeps its size and moves down by half the growth, so it stays
            // where it was drawn in the middle of its row.
            if (grow > 0 && o.kind == ObjectKind::CheckBox)
                item.y += static_cast<float>(grow / 2);
            else if (grow > 0 && o.kind != ObjectKind::Line &&
                     std::abs(o.top + o.height - band.height) < 0.05)
                h += grow;
            // A line starting on the band's bottom edge moves down by the full growth, so it still
            // closes the row.
            if (grow > 0 && o.kind == ObjectKind::Line && std::abs(o.top - band.height) < 0.05)
                item.y += static_cast<float>(grow);
            item.h = static_cast<float>(h);
            item.lineWidth = static_cast<float>(o.lineWidth);
            item.checked = p.checked;
            if (o.kind == ObjectKind::Text) {
                // Notes the index the item is about to get. Indexes are kept because pages and
                // items may move in memory as they grow. The mark makes the text non-empty, so the
                // skip below cannot drop a noted item.
                if (p.co->hasTotalPages)
                    m_totalPageItems.emplace_back(static_cast<int>(m_out.pages.size() - 1),
                                                  static_cast<int>(page.items.size()));
                item.text = std::move(p.text);
                if (item.text.empty() && o.style.fill == 0 && o.style.frame == FrameNone) continue;
            }
            page.items.push_back(std::move(item));
        }
        // A page header moves the cursor but does not count as body, so a page holding nothing
        // else is still taken as fresh. A footer changes neither.
        if (band.kind != BandKind::PageFooter && band.kind != BandKind::PageHeader) {
            m_cursor += height;
            m_pageHasBody = true;
        } else if (band.kind == BandKind::PageHeader) {
            m_cursor += height;
        }
    }

    // The page is added first because place writes to the last page and page numbers are read from
    // the number of pages. The body ends above the footer: 297 mm with a 10 mm margin and an 8 mm
    // footer gives 279 mm, where the footer also starts. The limits must be set before the header
    // is placed.
    void startPage() {
        PreparedPage page;
        page.width = m_page->width;
        page.height = m_page->height;
        m_out.pages.push_back(std::move(page));
        if (m_options.onPage) m_options.onPage(static_cast<int>(m_out.pages.size()));
        m_cursor = m_page->marginTop;
        m_pageHasBody = false;
        const double footer =
            m_page->pageFooter && m_page->pageFooter->visible ? m_page->pageFooter->height : 0;
        m_contentBottom = m_page->height - m_page->marginBottom - footer;
        m_footerTop = m_contentBottom;
        if (m_page->pageHeader) place(*m_page->pageHeader);
    }

    void finishPage() {
        if (m_page->pageFooter) place(*m_page->pageFooter);
    }

    // The footer goes first, while the old page is still the last one. Reprinted bands follow from
    // the outer to the inner, so a band's header stands above its group's header.
    void newPage() {
        finishPage();
        startPage();
        // Column titles of the bands still running come again at the top of the new page.
        for (auto& r : m_reprint)
            if (r) place(*r);
    }

    // Prints one master band: picks the rows, then places header, rows (grouped or not) and
    // footer. An unbound data set gives no rows. Every scope and reprint entry pushed here is
    // popped again before the return, which the bands that follow rely on.
    void runMaster(const Band& band) {
        const DataSource* src = resolve(band.dataSet);
        std::vector<int> rows;
        int groupField = -1;
        if (src) {
            auto need = [&](const std::string& name, const char* use) {
                const int f = src->fieldIndex(name);
                if (f < 0 && src->rowCount() > 0)
                    throw TemplateError("Zbiór danych \"" + band.dataSet + "\" nie ma pola \"" + name +
                                        "\" użytego " + use + " (szablon \"" + m_tmpl.name + "\")");
                return f;
            };
            const int filterField = band.filterField.empty() ? -1 : need(band.filterField, "w filtrze");
            if (!band.groupField.empty()) groupField = need(band.groupField, "w grupowaniu");
            rows.reserve(src->rowCount());
            for (int r = 0; r < src->rowCount(); ++r) {
                if (filterField >= 0) {
                    const core::FieldValue& v = src->cell(r, filterField);
                    // Without a filter value the field must be true. A boolean field is compared
                    // by meaning, so "TAK" and "1" both select the true rows; other fields must
                    // match the text exactly. filterNegate turns the outcome round.
                    bool pass;
                    if (band.filterValue.empty())
                        pass = truthy(v);
                    else if (std::holds_alternative<bool>(v))
                        pass = truthy(v) == truthy(core::FieldValue{band.filterValue});
                    else
                        pass = plainText(v) == band.filterValue;
                    if (band.filterNegate) pass = !pass;
                    if (!pass) continue;
                }
                rows.push_back(r);
            }
        }
        // With no rows left, the header and footer are dropped too, unless the band asks to be
        // printed empty.
        if (rows.empty() && !band.printIfEmpty) return;
        if (!band.visible) return;

        // Pushed before the header is placed, so that counts and sums in it already see the
        // filtered rows.
        m_scopes.push_back(Scope{src, &rows, 0, 0});
        // With a header present, its startNewPage decides and the band's own is not looked at.
        const Band* lead = band.header ? band.header.get() : &band;
        if (lead->startNewPage && m_pageHasBody) newPage();
        if (band.header) {
            place(*band.header);
            // Registered after the header is placed: if placing it breaks the page, newPage would
            // otherwise print it a second time. A null entry keeps pushes and pops in step when
            // nothing is to be repeated.
            m_reprint.push_back(band.header->reprintOnNewPage ? band.header.get() : nullptr);
        } else {
            m_reprint.push_back(nullptr);
        }

        if (groupField >= 0 && (band.groupHeader || band.groupFooter)) {
            std::size_t i = 0;
            // Groups are runs of neighbouring rows with equal text; the rows are not sorted here.
            // Keys A, A, B, A give three groups with offsets 0, 2 and 3.
            while (i < rows.size()) {
                const std::string key = plainText(src->cell(rows[i], groupField));
                std::vector<int> group;
                const int offset = static_cast<int>(i);
                while (i < rows.size() && plainText(src->cell(rows[i], groupField)) == key)
                    group.push_back(rows[i++]);
                m_scopes.push_back(Scope{src, &group, 0, offset});
                if (band.groupHeader) {
                    if (band.groupHeader->startNewPage && m_pageHasBody) newPage();
                    place(*band.groupHeader);
                }
                m_reprint.push_back(band.groupHeader && band.groupHeader->reprintOnNewPage
                                        ? band.groupHeader.get()
                                        : nullptr);
                for (std::size_t k = 0; k < group.size(); ++k) {
                    // Set before place, as fields and line numbers are read through the scope.
                    m_scopes.back().position = static_cast<int>(k);
                    place(band);
                }
                // Removed before the group footer, so a footer that moves to a new page does not
                // bring the group header with it. The scope stays until the footer has read its
                // rows.
                m_reprint.pop_back();
                if (band.groupFooter) place(*band.groupFooter);
                m_scopes.pop_back();
            }
        } else {
            for (std::size_t k = 0; k < rows.size(); ++k) {
                m_scopes.back().position = static_cast<int>(k);
                place(band);
            }
        }
        m_reprint.pop_back();
        if (band.footer) place(*band.footer);
        m_scopes.pop_back();
    }

    // Each template page starts on a new output page. m_page has to be set first, since startPage
    // and place take margins and sizes from it.
    void runPage(const ReportPage& page) {
        m_page = &page;
        startPage();
        if (page.reportTitle) place(*page.reportTitle);
        for (const auto& m : page.masterBands) runMaster(*m);
        if (page.reportSummary) place(*page.reportSummary);
        finishPage();
    }

    const ReportTemplate& m_tmpl;
    const DataSetResolver& m_resolver;
    const LayoutOptions& m_options;
    PreparedReport m_out;
    const ReportPage* m_page = nullptr;
    // Millimetres from the top of the page; the cursor is where the next body band goes.
    double m_cursor = 0, m_contentBottom = 0, m_footerTop = 0;
    bool m_pageHasBody = false;
    std::vector<Scope> m_scopes;
    std::vector<const Band*> m_reprint;
    std::map<std::string, const DataSource*> m_sources;
    std::unordered_map<const Band*, CompiledBand> m_compiled;
    std::vector<std::pair<int, int>> m_totalPageItems;
    QImage m_measureDevice;
};

}  // namespace

// Null and an empty date give an empty text whatever the format. Booleans use the true and false
// texts of any format. For whole numbers hideZeros comes first, so a 0 with a boolean format and
// hideZeros prints nothing, not the false text.
std::string formatValue(const core::FieldValue& value, const ValueFormat& format) {
    using K = ValueFormat::Kind;
    if (std::holds_alternative<std::monostate>(value)) return {};
    if (auto b = std::get_if<bool>(&value)) return *b ? format.trueText : format.falseText;
    if (auto i = std::get_if<int>(&value)) {
        if (format.hideZeros && *i == 0) return {};
        if (format.kind == K::Boolean) return *i != 0 ? format.trueText : format.falseText;
        if (format.kind == K::Number) return formatNumber(*i, format.decimals);
        return std::to_string(*i);
    }
    if (auto d = std::get_if<TDateTime>(&value)) {
        if (isNoDate(*d)) return {};
        if (format.kind != K::Date) return formatDate(*d);
        int y = 0, m = 0, day = 0;
        DecodeDate(*d, y, m, day);
        return QDate(y, m, day).toString(QString::fromStdString(format.datePattern)).toStdString();
    }
    const std::string& s = std::get<std::string>(value);
    // Text that reads as a number is formatted like one: "12.5" with 2 decimals gives "12,50".
    // Anything else, "12,5" with a comma included, is printed as it stands.
    if (format.kind == K::Number) {
        bool ok = false;
        const double v = QString::fromStdString(s).toDouble(&ok);
        if (ok) return format.hideZeros && v == 0 ? std::string() : formatNumber(v, format.decimals);
    }
    return s;
}

PreparedReport prepareReport(const ReportTemplate& tmpl, const DataSetResolver& resolver,
                             const LayoutOptions& options) {
    // Layout keeps references to the three arguments, which outlive this temporary. It serves for
    // one run, as run moves the result out.
    return Layout(tmpl, resolver, options).run();
}

}  // namespace kv::report
