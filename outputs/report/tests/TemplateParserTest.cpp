/*
 * Checks that the template parser builds the expected tree from good input and answers bad input
 * with TemplateError. The table of bad cases goes through one parameterised test that also looks
 * at the message, while further tests cover text expressions, lookup by name and a file that does
 * not exist. A last test damages a bundled template in many ways and accepts either a parse or a
 * TemplateError; any other exception fails it.
 */
#include <gtest/gtest.h>

#include "outputs/report/ReportTemplate.h"
#include "outputs/report/TemplateInstall.h"

using namespace kv::report;

namespace {

// Puts a body into a report with a single page. pageAttrs is appended right after the tag name, so
// it must begin with a blank, as in " margin='120'".
std::string wrap(const std::string& pageBody, const std::string& pageAttrs = "") {
    return "<report name=\"T\"><page" + pageAttrs + ">" + pageBody + "</page></report>";
}

struct BadCase {
    const char* what;
    std::string xml;
    const char* messagePart;
};

// GoogleTest finds this overload by argument type and prints the short case name instead of the
// bytes of the struct.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.what;
}

class BadTemplate : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadTemplate, IsRefusedWithAClearMessage) {
    const BadCase& c = GetParam();
    try {
        // The path is used for the message alone: the XML comes from the first argument and no
        // file is opened under this name.
        parseTemplate(c.xml, "/szablony/zly.fr3");
        // Reached only if the parser accepted the input; FAIL returns from the test and is not
        // caught by the handler below.
        FAIL() << c.what << ": accepted";
    } catch (const TemplateError& e) {
        const std::string m = e.what();
        // The message must name the file as well as the cause, so that a user with several
        // templates knows which one to correct.
        EXPECT_NE(m.find("/szablony/zly.fr3"), std::string::npos) << m;
        EXPECT_NE(m.find(c.messagePart), std::string::npos) << c.what << ": " << m;
    }
}

// The first cases are no usable XML, the later ones are well formed but break a template rule.
// Each carries a piece of the message that tells its cause from the others, so a refusal for a
// different reason fails too.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadTemplate,
    ::testing::Values(
        BadCase{"empty file", "", "niepoprawny XML"},
        BadCase{"not XML", "this is not a template", "niepoprawny XML"},
        BadCase{"broken XML", "<report><page><pageHeader></page></report>", "niepoprawny XML"},
        BadCase{"wrong root", "<html/>", "<report>"}, BadCase{"no page", "<report/>", "żadnej strony"},
        BadCase{"unknown band", wrap("<band height='3'/>"), "nieznany element <band>"},
        BadCase{"master without data set", wrap("<masterData height='5'/>"), "dataSet"},
        BadCase{"height not a number", wrap("<reportTitle height='abc'/>"), "height=\"abc\""},
        BadCase{"impossible margins", wrap("", " margin='120'"), "marginesy"},
        BadCase{"unknown paper", wrap("", " paper='B17'"), "B17"},
        BadCase{"unclosed expression",
                wrap("<reportTitle height='5'><text name='T1'>[frxDBDataset1.\"Wiek\"</text></reportTitle>"),
                "niezamknięte"},
        BadCase{"unknown expression", wrap("<reportTitle height='5'><text>[Wiek + 1]</text></reportTitle>"),
                "Nieznane wyrażenie [Wiek + 1]"},
        BadCase{"bad colour", wrap("<reportTitle height='5'><text fill='red'>x</text></reportTitle>"),
                "kolorem"},
        BadCase{"two page headers", wrap("<pageHeader height='5'/><pageHeader height='5'/>"), "tylko raz"},
        BadCase{"header outside master", wrap("<reportTitle height='5'><header height='3'/></reportTitle>"),
                "nieznany element <header>"},
        BadCase{"element inside text", wrap("<reportTitle height='5'><text>a<b>b</b></text></reportTitle>"),
                "tylko tekst"},
        BadCase{"group band without groupBy",
                wrap("<masterData dataSet='frxDBDataset1' height='5'><groupHeader height='5'/></masterData>"),
                "groupBy"},
        BadCase{"bad format", wrap("<reportTitle height='5'><text format='money'>x</text></reportTitle>"),
                "nieznany format"}));

TEST(TemplateExpressions, SplitIntoLiteralsFieldsAndSpecials) {
    const auto parts = parseTextExpressions(
        "Stado: [frxDBDataset3.\"STADO\"] [[x] s. [PAGE]/[TOTALPAGES] [SUM(frxDBDataset29.\"Ilosc\")]");
    // The eight parts include the literals between expressions: part 4 is the "/" between the page
    // numbers and part 6 the blank before the sum.
    ASSERT_EQ(parts.size(), 8u);
    EXPECT_EQ(parts[0].text, "Stado: ");
    EXPECT_EQ(parts[1].kind, TextPart::Kind::Field);
    EXPECT_EQ(parts[1].dataSet, "frxDBDataset3");
    EXPECT_EQ(parts[1].field, "STADO");
    // A doubled opening bracket stands for one literal bracket, and the closing one needs no
    // doubling, so "[[x]" stays text and joins its neighbours in one part.
    EXPECT_EQ(parts[2].text, " [x] s. ");
    EXPECT_EQ(parts[3].kind, TextPart::Kind::Page);
    EXPECT_EQ(parts[5].kind, TextPart::Kind::TotalPages);
    EXPECT_EQ(parts[7].kind, TextPart::Kind::Sum);
    EXPECT_EQ(parts[7].field, "Ilosc");
}

TEST(TemplateLookup, FindsBandsAndObjectsByNameWithoutRegardToCase) {
    auto t = parseTemplate(
        wrap("<masterData name='MasterData1' dataSet='frxDBDataset1' height='5'>"
             "<header name='Header1' height='6' startNewPage='true'><text name='MV1'>Stado: </text></header>"
             "</masterData>",
             " paper='A4' orientation='landscape'"),
        "t");
    // Both spellings of the band name have to find the same band; names that do not exist give
    // null, not an exception.
    ASSERT_NE(t->findBand("header1"), nullptr);
    EXPECT_TRUE(t->findBand("Header1")->startNewPage);
    ASSERT_NE(t->findObject("mv1"), nullptr);
    EXPECT_EQ(t->findObject("MV2"), nullptr);
    EXPECT_EQ(t->findBand("Header2"), nullptr);
    // Landscape swaps the sides of A4, 210 by 297 mm, so the width becomes the longer one.
    EXPECT_DOUBLE_EQ(t->pages[0]->width, 297);
    EXPECT_DOUBLE_EQ(t->pages[0]->height, 210);
}

TEST(TemplateFile, MissingFileIsATemplateError) {
    // At this level an absent file is an exception; the prints tell the user about it with a
    // message instead.
    EXPECT_THROW(loadTemplate("/nonexistent/folder/Rozczytane zwierzęta.fr3"), TemplateError);
}

}  // namespace

namespace {

// Damaged copies of a real template: every one is either read or refused with TemplateError.
TEST(TemplateRobustness, CutAndScrambledTemplatesAreRefusedCleanly) {
    const std::string good = kv::report::bundledTemplate("Grupy technologiczne.fr3");
    ASSERT_FALSE(good.empty());
    int refused = 0;
    // Cuts at 0, 97, 194 and so on, which ends the text inside tags, attributes and expressions
    // alike.
    for (std::size_t cut = 0; cut < good.size(); cut += 97) {
        try {
            parseTemplate(good.substr(0, cut), "cut");
        } catch (const TemplateError&) {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
    // A constant start value gives the same damage on every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 300; ++round) {
        std::string bad = good;
        for (int k = 0; k < 5; ++k) {
            // Unsigned arithmetic wraps at 32 bits by definition. The state carries on from round
            // to round, so the rounds damage different places; the first step gives 3554416254.
            seed = seed * 1103515245u + 12345u;
            // The place comes from the whole number and the character from its upper half. The
            // literal has 13 characters, so the index 0 to 12 never reaches its closing null; the
            // first step gives 54236 % 13 = 0, which writes "<".
            bad[seed % bad.size()] = static_cast<char>("<>\"'=[]/ a9.\x01"[(seed >> 16) % 13]);
        }
        try {
            // No result is expected, because damage inside plain text can leave a valid template.
            parseTemplate(bad, "scrambled");
        } catch (const TemplateError&) {
        }
    }
}

}  // namespace
