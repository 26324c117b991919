/*
 * Turns the XML of a report template into a tree of pages, bands and objects, and finds objects
 * and bands in that tree by name. loadTemplate reads the bytes and parseTemplate runs a Parser
 * over them, which descends from page to band to object. Each read method starts on its own start
 * element, takes the attributes first, and leaves the reader at the matching end, so the caller's
 * loop goes on with the next sibling. Errors found on the way leave as TemplateError with the
 * reader's position. Object texts are split into literals and expressions while loading, so a bad
 * expression is reported before anything is printed.
 */
#include "outputs/report/ReportTemplate.h"

#include <QFile>
#include <QXmlStreamReader>
#include <cmath>

#include "framework/core/InputFile.h"
#include "framework/core/Utf8Path.h"
#include "outputs/report/ReportData.h"

namespace kv::report {

namespace {

// Cuts spaces and tabs only; line breaks stay part of the text.
std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

// Changes ASCII letters only, so the result doesn't depend on the locale and the bytes of Polish
// letters in UTF-8 pass through untouched.
std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// `DataSet."Field"` -> the two names; false when the text is not of that form.
bool splitFieldRef(std::string_view s, std::string& dataSet, std::string& field) {
    const auto dot = s.find(".\"");
    // The length check makes sure the closing quote is not the opening one: a text ending in ."
    // is refused.
    if (dot == std::string_view::npos || s.size() < dot + 3 || s.back() != '"') return false;
    dataSet = trim(s.substr(0, dot));
    // For frxDBDataset1."KOD" the dot is at 13 and the length is 19, so three characters from
    // position 15 are taken: KOD. A further quote inside the field name is refused in the next
    // step.
    field = std::string(s.substr(dot + 2, s.size() - dot - 3));
    return !dataSet.empty() && !field.empty() && field.find('"') == std::string::npos;
}

// Keywords are matched in any case and with spaces around them. What is neither a keyword nor a
// field reference throws, including an empty pair of brackets.
TextPart parseExpression(const std::string& inner) {
    const std::string e = trim(inner);
    const std::string u = upper(e);
    TextPart p;
    if (u == "PAGE" || u == "PAGE#") {
        p.kind = TextPart::Kind::Page;
    } else if (u == "TOTALPAGES" || u == "TOTALPAGES#") {
        p.kind = TextPart::Kind::TotalPages;
    } else if (u == "DATE") {
        p.kind = TextPart::Kind::Date;
    } else if (u == "LINE" || u == "LINE#") {
        p.kind = TextPart::Kind::Line;
    } else if (u == "COUNT" || u == "COUNT()") {
        p.kind = TextPart::Kind::Count;
    } else if (u.rfind("SUM(", 0) == 0 && u.back() == ')') {
        p.kind = TextPart::Kind::Sum;
        // Cuts the four characters of the opening "SUM(" and the closing bracket: SUM(a."b") has
        // 10 characters, and the 5 from position 4 are a."b". The argument comes from e, not from
        // the upper-case copy, so the names keep their case.
        if (!splitFieldRef(trim(std::string_view(e).substr(4, e.size() - 5)), p.dataSet, p.field))
            throw TemplateError("Niepoprawne wyrażenie [" + e + "]");
    } else if (splitFieldRef(e, p.dataSet, p.field)) {
        p.kind = TextPart::Kind::Field;
    } else {
        throw TemplateError("Nieznane wyrażenie [" + e + "]");
    }
    return p;
}

class Parser {
  public:
    // fromRawData does not copy the bytes, so the xml string must stay alive and unchanged until
    // run has returned.
    Parser(const std::string& xml, std::string source)
        : m_xml(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size()))),
          m_source(std::move(source)) {}

    std::unique_ptr<ReportTemplate> run() {
        auto report = std::make_unique<ReportTemplate>();
        if (!m_xml.readNextStartElement()) fail(xmlError("brak elementu <report>"));
        if (m_xml.name() != u"report") fail("główny element musi się nazywać <report>");
        report->name = attr("name");
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"page")
                report->pages.push_back(readPage());
            else
                unknownElement();
        }
        // The loop ends in the same way at the closing tag and at broken XML, and so do the loops
        // in readPage and readBand. Without this check a file cut short could pass as a complete,
        // shorter template.
        if (m_xml.hasError()) fail(xmlError(""));
        if (report->pages.empty()) fail("szablon nie ma żadnej strony <page>");
        return report;
    }

  private:
    // Throws with two texts: the full message with the source name, and a short reason without it
    // for callers that name the file themselves, as printReport does. Being noreturn, it can end
    // functions such as flag and colour that must return a value.
    [[noreturn]] void fail(const std::string& what) {
        const std::string where = "wiersz " + std::to_string(m_xml.lineNumber()) + ", kolumna " +
                                  std::to_string(m_xml.columnNumber());
        throw TemplateError("Błąd w szablonie \"" + m_source + "\" (" + where + "): " + what,
                            where + ": " + what);
    }
    std::string xmlError(const std::string& fallback) {
        if (m_xml.hasError()) return "niepoprawny XML: " + m_xml.errorString().toStdString();
        return fallback;
    }
    // An unknown element stops the load instead of being skipped, so a misspelled band can't
    // silently drop out of the print.
    void unknownElement() { fail("nieznany element <" + m_xml.name().toString().toStdString() + ">"); }

    // Attributes can be read only while the reader stands on the start element, so callers must
    // take them all before they move on to children or text. An attribute that is present but
    // empty gives an empty string, not the default.
    std::string attr(const char* name, const std::string& def = {}) {
        const auto a = m_xml.attributes();
        if (!a.hasAttribute(QLatin1String(name))) return def;
        return a.value(QLatin1String(name)).toString().toStdString();
    }
    bool has(const char* name) { return m_xml.attributes().hasAttribute(QLatin1String(name)); }

    // Both bounds are allowed values, and the default is returned without a range check. Numbers
    // use a decimal point whatever the system's locale.
    double number(const char* name, double def, double min = -1e6, double max = 1e6) {
        if (!has(name)) return def;
        const std::string s = attr(name);
        bool ok = false;
        double v = QString::fromStdString(s).toDouble(&ok);
        // isfinite is needed because NaN compares false with both bounds and would slip through
        // them.
        if (!ok || !std::isfinite(v) || v < min || v > max)
            fail(std::string("atrybut ") + name + "=\"" + s + "\" nie jest poprawną liczbą");
        return v;
    }
    bool flag(const char* name, bool def) {
        if (!has(name)) return def;
        const std::string s = upper(attr(name));
        if (s == "TRUE" || s == "1" || s == "YES" || s == "TAK") return true;
        if (s == "FALSE" || s == "0" || s == "NO" || s == "NIE") return false;
        fail(std::string("atrybut ") + name + " musi mieć wartość true albo false");
    }
    // The top byte is the alpha. "#336699" becomes 0xFF336699, fully opaque, while "#80336699"
    // brings its own alpha and is taken as it stands. "none" or an empty value gives 0, which has
    // no opacity.
    Rgba colour(const char* name, Rgba def) {
        if (!has(name)) return def;
        const std::string s = attr(name);
        if (upper(s) == "NONE" || s.empty()) return 0;
        bool ok = false;
        if (s.size() == 7 && s[0] == '#') {
            const auto v = QString::fromStdString(s.substr(1)).toUInt(&ok, 16);
            if (ok) return 0xFF000000u | v;
        } else if (s.size() == 9 && s[0] == '#') {
            const auto v = QString::fromStdString(s.substr(1)).toUInt(&ok, 16);
            if (ok) return v;
        }
        fail(std::string("atrybut ") + name + "=\"" + s + "\" nie jest kolorem (#RRGGBB)");
    }

    std::unique_ptr<ReportPage> readPage() {
        auto page = std::make_unique<ReportPage>();
        page->name = attr("name");
        const std::string paper = upper(attr("paper", "A4"));
        double w = 210, h = 297;
        if (paper == "A4") {
        } else if (paper == "A5") {
            w = 148, h = 210;
        } else if (paper == "A3") {
            w = 297, h = 420;
        } else if (paper == "LETTER") {
            w = 215.9, h = 279.4;
        } else if (paper == "CUSTOM") {
        } else {
            fail("nieznany format papieru \"" + attr("paper") + "\"");
        }
        // Explicit sizes override those of the named paper, one by one. CUSTOM without them keeps
        // 210 by 297.
        w = number("width", w, 20, 2000);
        h = number("height", h, 20, 2000);
        const std::string orientation = upper(attr("orientation", "portrait"));
        if (orientation == "LANDSCAPE") {
            page->landscape = true;
            // The swap comes after the attributes are read, so width and height describe the sheet
            // before turning: width 100 and height 200 in landscape give a page 200 wide and 100
            // high.
            std::swap(w, h);
        } else if (orientation != "PORTRAIT") {
            fail("orientacja strony musi być portrait albo landscape");
        }
        page->width = w;
        page->height = h;
        // The common margin is the default for each side. With margin 15 and marginLeft 25, the
        // left side gets 25 and the other three 15.
        const double margin = number("margin", 10, 0, 200);
        page->marginLeft = number("marginLeft", margin, 0, 200);
        page->marginTop = number("marginTop", margin, 0, 200);
        page->marginRight = number("marginRight", margin, 0, 200);
        page->marginBottom = number("marginBottom", margin, 0, 200);
        // More than 5 mm must remain in both directions, measured after the landscape swap. On a
        // 210 mm wide page side margins adding up to 205 are refused.
        if (page->marginLeft + page->marginRight >= w - 5 || page->marginTop + page->marginBottom >= h - 5)
            fail("marginesy nie zostawiają miejsca na stronie");

        while (m_xml.readNextStartElement()) {
            const auto n = m_xml.name();
            // Refuses a second band of the same kind before it could replace the first. The
            // message is built ahead of readBand, since n refers to the element the reader stands
            // on now.
            auto single = [&](std::unique_ptr<Band>& slot, BandKind kind) {
                if (slot)
                    fail("pasek <" + n.toString().toStdString() + "> może wystąpić na stronie tylko raz");
                slot = readBand(kind);
            };
            if (n == u"pageHeader")
                single(page->pageHeader, BandKind::PageHeader);
            else if (n == u"pageFooter")
                single(page->pageFooter, BandKind::PageFooter);
            else if (n == u"reportTitle")
                single(page->reportTitle, BandKind::ReportTitle);
            else if (n == u"reportSummary")
                single(page->reportSummary, BandKind::ReportSummary);
            else if (n == u"masterData")
                page->masterBands.push_back(readBand(BandKind::MasterData));
            else
                unknownElement();
        }
        // Page header and footer must leave room for data between the margins. On upright A4 with
        // margins of 10 that space is 277 mm, so together they must be lower than 277.
        const double fixed = (page->pageHeader ? page->pageHeader->height : 0) +
                             (page->pageFooter ? page->pageFooter->height : 0);
        if (fixed >= h - page->marginTop - page->marginBottom)
            fail("nagłówek i stopka strony nie zostawiają miejsca na dane");
        return page;
    }

    // Calls itself for the header, footer and group bands of a masterData band. It goes no deeper,
    // as only masterData accepts such bands inside it.
    std::unique_ptr<Band> readBand(BandKind kind) {
        auto band = std::make_unique<Band>();
        band->kind = kind;
        band->name = attr("name");
        band->height = number("height", 0, 0, 2000);
        band->startNewPage = flag("startNewPage", false);
        band->reprintOnNewPage = flag("reprintOnNewPage", false);
        band->stretch = flag("stretch", false);
        band->visible = flag("visible", true);
        if (kind == BandKind::MasterData) {
            band->dataSet = attr("dataSet");
            if (band->dataSet.empty()) fail("pasek <masterData> musi wskazać zbiór danych (dataSet)");
            band->printIfEmpty = flag("printIfEmpty", false);
            band->groupField = attr("groupBy");
            const std::string filter = trim(attr("filter"));
            if (!filter.empty()) {
                // "<>" is tested before "=", so a value may contain an equals sign: A<>b=c gives
                // field A and value b=c, negated.
                auto ne = filter.find("<>");
                auto eq = filter.find('=');
                if (ne != std::string::npos) {
                    band->filterField = trim(filter.substr(0, ne));
                    band->filterValue = trim(filter.substr(ne + 2));
                    band->filterNegate = true;
                } else if (eq != std::string::npos) {
                    band->filterField = trim(filter.substr(0, eq));
                    band->filterValue = trim(filter.substr(eq + 1));
                } else {
                    // A bare field name sets no value and leaves filterNegate at its default.
                    band->filterField = filter;
                }
                // Catches a filter such as "=5", which has a value but no field.
                if (band->filterField.empty()) fail("niepoprawny filtr \"" + filter + "\"");
            }
        }
        while (m_xml.readNextStartElement()) {
            const auto n = m_xml.name();
            // In other bands these four names fall through to unknownElement.
            if (kind == BandKind::MasterData &&
                (n == u"header" || n == u"footer" || n == u"groupHeader" || n == u"groupFooter")) {
                const BandKind sub = n == u"header"        ? BandKind::Header
                                     : n == u"footer"      ? BandKind::Footer
                                     : n == u"groupHeader" ? BandKind::GroupHeader
                                                           : BandKind::GroupFooter;
                std::unique_ptr<Band>& slot = sub == BandKind::Header        ? band->header
                                              : sub == BandKind::Footer      ? band->footer
                                              : sub == BandKind::GroupHeader ? band->groupHeader
                                                                             : band->groupFooter;
                if (slot) fail("pasek <" + n.toString().toStdString() + "> może wystąpić tylko raz");
                slot = readBand(sub);
            } else if (n == u"text" || n == u"line" || n == u"rect" || n == u"checkbox") {
                band->objects.push_back(readObject());
            } else {
                unknownElement();
            }
        }
        // Can be checked only after the children are read. The reverse, groupBy without a group
        // band, is accepted.
        if ((band->groupHeader || band->groupFooter) && band->groupField.empty())
            fail("pasek grupy wymaga atrybutu groupBy w <masterData>");
        return band;
    }

    ReportObject readObject() {
        ReportObject o;
        const auto n = m_xml.name();
        o.kind = n == u"text"   ? ObjectKind::Text
                 : n == u"line" ? ObjectKind::Line
                 : n == u"rect" ? ObjectKind::Rect
                                : ObjectKind::CheckBox;
        o.name = attr("name");
        o.visible = flag("visible", true);
        // A line is given by its two end points and stored as a start and a signed extent: x1 50
        // and x2 20 give left 50 and width -30. That is why its extent may be negative while the
        // boxes below require 0 or more. For a line the attribute "width" is the thickness.
        if (o.kind == ObjectKind::Line) {
            o.left = number("x1", 0);
            o.top = number("y1", 0);
            o.width = number("x2", 0) - o.left;
            o.height = number("y2", 0) - o.top;
            o.lineWidth = number("width", 0.2, 0, 20);
            o.style.frameColor = colour("color", 0xFF000000);
        } else {
            o.left = number("left", 0);
            o.top = number("top", 0);
            o.width = number("width", 0, 0, 2000);
            o.height = number("height", 0, 0, 2000);
        }
        ItemStyle& s = o.style;
        // What the template leaves out keeps the value ItemStyle starts with, except for the
        // settings given an explicit default here.
        s.fontFamily = attr("font", s.fontFamily);
        s.fontSize = number("fontSize", s.fontSize, 1, 200);
        s.bold = flag("bold", false);
        s.italic = flag("italic", false);
        s.underline = flag("underline", false);
        s.color = colour("color", s.color);
        s.fill = colour("fill", 0);
        const std::string align = upper(attr("align", "left"));
        if (align == "LEFT")
            s.align = HAlign::Left;
        else if (align == "CENTER")
            s.align = HAlign::Center;
        else if (align == "RIGHT")
            s.align = HAlign::Right;
        else
            fail("align musi być left, center albo right");
        const std::string valign = upper(attr("valign", "center"));
        if (valign == "TOP")
            s.valign = VAlign::Top;
        else if (valign == "CENTER")
            s.valign = VAlign::Center;
        else if (valign == "BOTTOM")
            s.valign = VAlign::Bottom;
        else
            fail("valign musi być top, center albo bottom");
        s.wordWrap = flag("wordWrap", false);
        // A rectangle has all four edges unless told otherwise; other objects have none.
        const std::string frame = upper(attr("frame", o.kind == ObjectKind::Rect ? "all" : "none"));
        s.frame = FrameNone;
        // The words add up, so "left top" sets two edges. "none" adds nothing and takes nothing
        // away: "none left" still sets the left edge.
        for (const auto& word : QString::fromStdString(frame).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (word == u"ALL")
                s.frame |= FrameAll;
            else if (word == u"LEFT")
                s.frame |= FrameLeft;
            else if (word == u"TOP")
                s.frame |= FrameTop;
            else if (word == u"RIGHT")
                s.frame |= FrameRight;
            else if (word == u"BOTTOM")
                s.frame |= FrameBottom;
            else if (word != u"NONE")
                fail("nieznana krawędź ramki \"" + word.toStdString() + "\"");
        }
        s.frameWidth = number("frameWidth", s.frameWidth, 0, 20);
        // A line already took its colour from "color", so a frameColor attribute on it is ignored.
        if (o.kind != ObjectKind::Line) s.frameColor = colour("frameColor", s.frameColor);

        // Has to run before readElementText, which moves the reader off the start element and its
        // attributes.
        readFormat(o.format);
        std::string text;
        // The field attribute is a short form for a single expression and wins over the element's
        // content.
        if (o.kind == ObjectKind::CheckBox && has("field")) text = "[" + attr("field") + "]";
        // Read even when the content isn't used, because this also moves the reader to the
        // object's end element. A child element is turned into a reader error, reported by the
        // check that follows.
        const QString content = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError()) fail(xmlError("") + " (obiekt może zawierać tylko tekst)");
        if (text.empty()) text = content.toStdString();
        // Text inside a line or rectangle is read but not kept.
        if (o.kind == ObjectKind::Text || o.kind == ObjectKind::CheckBox) {
            try {
                o.setText(text);
            } catch (const TemplateError& e) {
                // An expression error doesn't know where it is in the file, so it is thrown again
                // with the position and the object's name. The reader has passed the text by now,
                // so the position is that of the object's end.
                fail(std::string(e.what()) + (o.name.empty() ? "" : " w obiekcie \"" + o.name + "\""));
            }
        }
        return o;
    }

    void readFormat(ValueFormat& f) {
        const std::string spec = attr("format");
        // Taken before the early return, so hideZeros works without a format.
        f.hideZeros = flag("hideZeros", false);
        if (spec.empty()) return;
        // Only the first colon separates, so a date pattern may contain colons: "date:hh:mm" gives
        // the pattern hh:mm.
        const auto colon = spec.find(':');
        const std::string kind = upper(spec.substr(0, colon));
        const std::string arg = colon == std::string::npos ? std::string() : spec.substr(colon + 1);
        if (kind == "DATE") {
            f.kind = ValueFormat::Kind::Date;
            if (!arg.empty()) f.datePattern = arg;
        } else if (kind == "NUMBER") {
            f.kind = ValueFormat::Kind::Number;
            bool ok = true;
            if (!arg.empty()) f.decimals = QString::fromStdString(arg).toInt(&ok);
            // Without an argument ok stays true and the preset number of decimals is kept;
            // "number:11" and "number:x" are refused.
            if (!ok || f.decimals < 0 || f.decimals > 10) fail("format number:N wymaga liczby miejsc 0..10");
        } else if (kind == "BOOL") {
            f.kind = ValueFormat::Kind::Boolean;
            if (!arg.empty()) {
                const auto bar = arg.find('|');
                if (bar == std::string::npos) fail("format bool:TAK|NIE wymaga dwóch tekstów");
                // Either text may be empty: "bool:X|" gives X for true and nothing for false.
                f.trueText = arg.substr(0, bar);
                f.falseText = arg.substr(bar + 1);
            }
        } else {
            fail("nieznany format \"" + spec + "\"");
        }
    }

    QXmlStreamReader m_xml;
    std::string m_source;
};

}  // namespace

// Splits a text into parts in reading order: "Str. [Page]/[TotalPages]" gives a literal, the page,
// the literal "/" and the page total. Neighbouring plain characters form one literal, and an empty
// text gives no parts.
std::vector<TextPart> parseTextExpressions(const std::string& text) {
    std::vector<TextPart> parts;
    std::string literal;
    auto flush = [&] {
        if (!literal.empty()) parts.push_back({TextPart::Kind::Literal, std::move(literal), {}, {}});
        // A moved-from string has no specified content, so it is cleared before it collects the
        // next literal.
        literal.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '[') {
            literal += text[i++];
            continue;
        }
        // A doubled bracket stands for one plain "[" and joins the literal being collected.
        if (i + 1 < text.size() && text[i + 1] == '[') {
            literal += '[';
            i += 2;
            continue;
        }
        bool quoted = false;
        std::size_t j = i + 1;
        for (; j < text.size(); ++j) {
            // Inside quotes a closing bracket belongs to the field name, so D."a]b" in brackets is
            // read as one expression.
            if (text[j] == '"') quoted = !quoted;
            if (text[j] == ']' && !quoted) break;
        }
        // A quote left open ends here too, as it hides the closing bracket from the search.
        if (j >= text.size()) throw TemplateError("niezamknięte wyrażenie \"" + text.substr(i) + "\"");
        flush();
        parts.push_back(parseExpression(text.substr(i + 1, j - i - 1)));
        i = j + 1;
    }
    flush();
    return parts;
}

void ReportObject::setText(const std::string& t) {
    // Parsed before text is assigned, so a bad expression leaves both the old text and the old
    // parts in place.
    parts = parseTextExpressions(t);
    text = t;
}

namespace {
// Visits the four page bands first, then each master band followed by its own sub-bands. This
// order, not the order in the XML, decides which of two equal names the find methods return.
template <typename F>
void forEachBand(ReportTemplate& r, F f) {
    for (auto& page : r.pages) {
        for (Band* b : {page->pageHeader.get(), page->pageFooter.get(), page->reportTitle.get(),
                        page->reportSummary.get()})
            if (b) f(*b);
        for (auto& m : page->masterBands) {
            f(*m);
            for (Band* b : {m->header.get(), m->footer.get(), m->groupHeader.get(), m->groupFooter.get()})
                if (b) f(*b);
        }
    }
}
}  // namespace

// Returns the first match or nullptr; objects without a name never match. The pointer leads into
// the band's object list, so it must not be kept when objects are added or removed.
ReportObject* ReportTemplate::findObject(const std::string& wanted) {
    ReportObject* found = nullptr;
    forEachBand(*this, [&](Band& b) {
        for (auto& o : b.objects)
            if (!found && !o.name.empty() && sameName(o.name, wanted)) found = &o;
    });
    return found;
}

// Same rules as findObject, but bands are held by unique_ptr, so the pointer stays good for as
// long as the template keeps that band.
Band* ReportTemplate::findBand(const std::string& wanted) {
    Band* found = nullptr;
    forEachBand(*this, [&](Band& b) {
        if (!found && !b.name.empty() && sameName(b.name, wanted)) found = &b;
    });
    return found;
}

std::unique_ptr<ReportTemplate> parseTemplate(const std::string& xml, const std::string& sourceName) {
    return Parser(xml, sourceName).run();
}

std::unique_ptr<ReportTemplate> loadTemplate(const std::string& path) {
    std::string bytes;
    try {
        bytes = readInputFile(pathFromUtf8(path), inputLimit::Template);
    } catch (const InputFileError& e) {
        // A read failure becomes a TemplateError, so callers handle an unreadable and a malformed
        // template alike. The second text is the reason alone.
        throw TemplateError("Nie można odczytać szablonu \"" + path + "\": " + e.what(), e.what());
    }
    return parseTemplate(bytes, path);
}

// Ignores case for ASCII letters only: "mv1" equals "MV1", but "ż" and "Ż" differ. Two empty names
// are equal, which is why the find methods skip nameless entries.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// With several fields of the same name the first one counts; -1 means there is none.
int RowTable::fieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        if (sameName(m_fields[i].name, name)) return static_cast<int>(i);
    return -1;
}

}  // namespace kv::report
