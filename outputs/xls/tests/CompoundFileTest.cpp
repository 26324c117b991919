#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>

#include "outputs/xls/CompoundFile.h"
#include "outputs/xls/XlsWorkbook.h"
#include "outputs/xls/tests/XlsReadBack.h"

namespace kv {
namespace {

using test::compoundFileProblems;
using test::TempFolder;

std::string pattern(size_t size, unsigned seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xFF);
    return s;
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Layout {
    const char* what;
    std::vector<size_t> sizes;  // one stream per size
};

void PrintTo(const Layout& layout, std::ostream* os) {
    *os << layout.what;
}

// Sizes on both sides of the mini-stream cutoff and of the sector sizes, several streams sharing
// the mini stream, and one stream large enough that the FAT outgrows the header's 109 entries.
const Layout kLayouts[] = {
    {"one large stream", {4096}},
    {"one sector and a byte", {4097}},
    {"mini stream", {1}},
    {"mini sector boundaries", {63, 64, 65}},
    {"just under the cutoff", {4095}},
    {"empty stream", {0}},
    {"mixed", {0, 10, 4095, 4096, 700, 20000, 3}},
    {"many streams, directory over several sectors", {100, 5000, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {"FAT continued in DIFAT sectors", {8 * 1024 * 1024 + 17, 200}},
};

class CompoundFileLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(CompoundFileLayouts, ReadBackByOlefileWithEveryByteInPlace) {
    TempFolder dir;
    std::vector<std::string> contents;
    std::vector<xls::CompoundStream> streams;
    std::vector<std::pair<std::string, std::filesystem::path>> expected;
    const auto& sizes = GetParam().sizes;
    contents.reserve(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        contents.push_back(pattern(sizes[i], static_cast<unsigned>(i)));
        const std::string name = "Strumien" + std::to_string(i);
        xls::CompoundStream s{std::u16string(name.begin(), name.end()), {}};
        // The pieces of a stream need not line up with its sectors.
        const std::string_view all = contents.back();
        for (size_t at = 0; at < all.size(); at += 777) s.parts.push_back(all.substr(at, 777));
        streams.push_back(std::move(s));
        const auto content = dir.path() / (name + ".bin");
        writeFile(content, contents.back());
        expected.emplace_back(name, content);
    }
    const auto file = dir.path() / "doc.cfb";
    {
        std::ofstream out(file, std::ios::binary);
        xls::writeCompoundFile(out, streams);
        ASSERT_TRUE(out.good());
    }
    EXPECT_EQ(compoundFileProblems(file, expected), std::vector<std::string>{}) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Sizes, CompoundFileLayouts, ::testing::ValuesIn(kLayouts));

uint32_t at32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// The header fields Excel checks and olefile does not: sector counts and the free ends of the
// header's FAT list, and the end-of-chain markers where there is no mini FAT or DIFAT.
TEST(CompoundFile, HeaderOfAWorkbookSizedFile) {
    const std::string data = pattern(10000, 1);
    std::ostringstream out;
    xls::writeCompoundFile(out, {xls::CompoundStream{u"Workbook", {data}}});
    const std::string f = out.str();
    ASSERT_EQ(f.size() % 512, 0u);
    EXPECT_EQ(f.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    EXPECT_EQ(at32(f, 44), 1u);           // one FAT sector
    EXPECT_EQ(at32(f, 56), 4096u);        // mini stream cutoff
    EXPECT_EQ(at32(f, 60), 0xFFFFFFFEu);  // no mini FAT
    EXPECT_EQ(at32(f, 64), 0u);
    EXPECT_EQ(at32(f, 68), 0xFFFFFFFEu);  // no DIFAT sectors
    EXPECT_EQ(at32(f, 72), 0u);
    EXPECT_EQ(at32(f, 76), 0u);  // the FAT is sector 0
    for (size_t i = 1; i < 109; ++i) EXPECT_EQ(at32(f, 76 + 4 * i), 0xFFFFFFFFu) << i;
    // Header, FAT, directory and 20 sectors of data.
    EXPECT_EQ(f.size(), 512u * (1 + 1 + 1 + 20));
}

// A workbook of one cell (its stream padded to the cutoff) and one of many rows, each in the
// container as both independent readers see it.
TEST(CompoundFile, WorkbooksReadBackByOlefileAndXlrd) {
    TempFolder dir;
    for (const int rows : {1, 4000}) {
        xls::XlsWorkbook wb;
        xls::XlsSheet& sheet = wb.addSheet("Ogółem");
        for (int r = 0; r < rows; ++r) {
            sheet.setText(r, 0, "Zwierzę " + std::to_string(r));
            sheet.setNumber(r, 1, r);
        }
        const auto file = dir.path() / ("wb" + std::to_string(rows) + ".xls");
        wb.save(file);
        EXPECT_EQ(compoundFileProblems(file, {{"Workbook", {}}}), std::vector<std::string>{}) << rows;
        const auto book = test::readWorkbook(file);
        ASSERT_FALSE(book.is_null());
        ASSERT_EQ(book["sheets"][0]["rows"].size(), static_cast<size_t>(rows));
        EXPECT_EQ(book["sheets"][0]["rows"][rows - 1][0]["v"], "Zwierzę " + std::to_string(rows - 1));
    }
}

TEST(CompoundFile, RepeatedOrBadNamesAreRefused) {
    std::ostringstream out;
    EXPECT_THROW(xls::writeCompoundFile(
                     out, {xls::CompoundStream{u"Workbook", {}}, xls::CompoundStream{u"WORKBOOK", {}}}),
                 std::invalid_argument);
    EXPECT_THROW(xls::writeCompoundFile(out, {xls::CompoundStream{u"a/b", {}}}), std::invalid_argument);
    EXPECT_THROW(xls::writeCompoundFile(out, {xls::CompoundStream{std::u16string(32, u'x'), {}}}),
                 std::invalid_argument);
}

}  // namespace
}  // namespace kv
