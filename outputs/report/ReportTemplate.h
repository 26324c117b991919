#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/Errors.h"

namespace kv::report {

// A template that cannot be read or used; the message names the file, the line and what is
// wrong, in the user's language.
class TemplateError : public KvError {
  public:
    explicit TemplateError(const std::string& message) : KvError(message), m_reason(message) {}
    TemplateError(const std::string& message, std::string reason)
        : KvError(message), m_reason(std::move(reason)) {}
    // What is wrong, without the file's name (the line and column where there are some).
    const std::string& reason() const { return m_reason; }

  private:
    std::string m_reason;
};

// Colours are 0xAARRGGBB; 0 means none.
using Rgba = std::uint32_t;

enum class HAlign : std::uint8_t { Left, Center, Right };
enum class VAlign : std::uint8_t { Top, Center, Bottom };

// Frame sides as bits.
enum FrameSide : std::uint8_t {
    FrameNone = 0,
    FrameLeft = 1,
    FrameTop = 2,
    FrameRight = 4,
    FrameBottom = 8,
    FrameAll = 15
};

// Everything about how an item looks; shared by all items an object produces.
struct ItemStyle {
    std::string fontFamily = "DejaVu Sans";
    double fontSize = 9.0;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Rgba color = 0xFF000000;
    Rgba fill = 0;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Center;
    bool wordWrap = false;
    std::uint8_t frame = FrameNone;
    double frameWidth = 0.2;  // mm
    Rgba frameColor = 0xFF000000;

    bool operator==(const ItemStyle&) const = default;
};

// How field values are written into a text.
struct ValueFormat {
    enum class Kind : std::uint8_t { Plain, Date, Number, Boolean };
    Kind kind = Kind::Plain;
    std::string datePattern = "dd.MM.yyyy";
    int decimals = 0;
    std::string trueText = "Tak";
    std::string falseText = "Nie";
    bool hideZeros = false;
};

// One bracketed expression of a text, or a stretch of literal text.
struct TextPart {
    enum class Kind : std::uint8_t { Literal, Field, Page, TotalPages, Date, Line, Count, Sum };
    Kind kind = Kind::Literal;
    std::string text;     // the literal
    std::string dataSet;  // Field and Sum
    std::string field;
};

enum class ObjectKind : std::uint8_t { Text, Line, Rect, CheckBox };

struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    std::string name;
    double left = 0, top = 0, width = 0, height = 0;  // mm within the band; a line runs corner to corner
    bool visible = true;
    ItemStyle style;
    ValueFormat format;
    // The text as written in the template and as set by the program; parts are re-read from it.
    std::string text;
    std::vector<TextPart> parts;
    // CheckBox: ticked when this evaluates to a true value ("1", "Tak", "true", a non-zero number).
    double lineWidth = 0.2;
    // Set by the program, not by templates: a text of a row whose field `highlightField` of data
    // set `highlightDataSet` is true takes these colours (fill and text), as a grid marks rows.
    std::string highlightDataSet, highlightField;
    Rgba highlightFill = 0;
    Rgba highlightColor = 0;

    // Replaces the text and its expressions; throws TemplateError for a bad expression.
    void setText(const std::string& text);
};

enum class BandKind : std::uint8_t {
    ReportTitle,
    ReportSummary,
    PageHeader,
    PageFooter,
    MasterData,
    Header,       // before the rows of its master band
    Footer,       // after them, with the band's totals
    GroupHeader,  // at each change of the master band's group field
    GroupFooter,  // after each group, with the group's totals
};

struct Band {
    BandKind kind = BandKind::MasterData;
    std::string name;
    double height = 0;  // mm
    bool startNewPage = false;
    bool reprintOnNewPage = false;  // Header and GroupHeader: repeated at the top of a new page
    bool stretch = false;           // grows to fit word-wrapped texts
    bool visible = true;
    std::vector<ReportObject> objects;

    // MasterData only.
    std::string dataSet;
    bool printIfEmpty = false;
    std::string filterField;  // rows whose value of this field is true (or equals filterValue)
    std::string filterValue;
    bool filterNegate = false;
    std::string groupField;
    std::unique_ptr<Band> header, footer, groupHeader, groupFooter;
};

struct ReportPage {
    std::string name;
    double width = 210, height = 297;  // mm, after the orientation is applied
    bool landscape = false;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    std::unique_ptr<Band> pageHeader, pageFooter, reportTitle, reportSummary;
    std::vector<std::unique_ptr<Band>> masterBands;  // in template order
};

struct ReportTemplate {
    std::string name;
    std::vector<std::unique_ptr<ReportPage>> pages;

    // A band or object by name (case-blind); nullptr when there is none.
    ReportObject* findObject(const std::string& name);
    Band* findBand(const std::string& name);
};

// Reads a template; throws TemplateError (the message names `sourceName`, the line and column).
std::unique_ptr<ReportTemplate> parseTemplate(const std::string& xml, const std::string& sourceName);
// Reads a template file; throws TemplateError when it cannot be read or parsed.
std::unique_ptr<ReportTemplate> loadTemplate(const std::string& path);

// Splits a text into literals and bracketed expressions; "[[" stands for a literal "[".
// Throws TemplateError naming the expression.
std::vector<TextPart> parseTextExpressions(const std::string& text);

}  // namespace kv::report
