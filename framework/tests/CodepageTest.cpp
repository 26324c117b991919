/*
 * Checks the conversion between UTF-8 and Windows code page 1250 in both directions, first against
 * hand-written byte pairs and then, where iconv is available, against iconv as a reference.
 * IconvReference runs the library conversion and calls a replacement callback when it stops at
 * input it cannot convert; iconvToCp1250 and iconvToUtf8 supply the callbacks that decide what
 * goes in instead. The comparisons cover single bytes, nearly the whole Unicode range and
 * malformed sequences. A reference object has to pass ok() before it converts anything.
 */
#include <gtest/gtest.h>

#include <random>

#include "framework/core/Codepage.h"

#if KV_HAVE_ICONV
#include <iconv.h>

#include <cerrno>
#endif

namespace kv {
namespace {

struct CodepageCase {
    const char* utf8;
    const char* cp1250;
};

// The Polish letters and a few neighbours whose code page positions differ from Latin-1.
const CodepageCase kLetters[] = {
    {"ąćęłńóśźż", "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF"},
    {"ĄĆĘŁŃÓŚŹŻ", "\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF"},
    {"Zażółć gęślą jaźń", "Za\xBF\xF3\xB3\xE6 g\xEA\x9C\x6C\xB9 ja\x9F\xF1"},
    {"€ – „cudzysłów”", "\x80 \x96 \x84\x63udzys\xB3\xF3w\x94"},
    {"plain ASCII 123", "plain ASCII 123"},
    {"", ""},
};

class CodepageRoundTrip : public ::testing::TestWithParam<CodepageCase> {};

TEST_P(CodepageRoundTrip, ConvertsBothWays) {
    EXPECT_EQ(utf8ToCp1250(GetParam().utf8), GetParam().cp1250);
    EXPECT_EQ(cp1250ToUtf8(GetParam().cp1250), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Letters, CodepageRoundTrip, ::testing::ValuesIn(kLetters));

TEST(Codepage, CharacterOutsideTheCodePageBecomesQuestionMark) {
    EXPECT_EQ(utf8ToCp1250("a\xF0\x9F\x90\x84z"), "a?z");  // a cow emoji
    EXPECT_EQ(utf8ToCp1250("日本"), "??");
    // Language tags are invisible and left out (a flag's tag sequence leaves only its "?").
    EXPECT_EQ(utf8ToCp1250("a\xF3\xA0\x80\x81\xF3\xA0\x81\xBFz"), "az");
}

TEST(Codepage, InvalidUtf8IsReplacedNotDropped) {
    EXPECT_EQ(utf8ToCp1250("a\xFFz"), "a?z");
    EXPECT_EQ(utf8ToCp1250("ł\xC5"), "\xB3?");  // a sequence cut at the end
}

TEST(Codepage, EveryByteSurvivesAReadAndAWrite) {
    // The five undefined bytes read as the C1 controls of the same number, as on Windows.
    EXPECT_EQ(cp1250ToUtf8("a\x81z"), "a\xC2\x81z");
    EXPECT_EQ(cp1250ToUtf8("\x98"), "\xC2\x98");
    std::string all;
    for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
    // This holds for all 255 values only if no two bytes read as the same character and the C1
    // controls of the undefined bytes map back, as 0x81 to U+0081 to 0x81.
    EXPECT_EQ(utf8ToCp1250(cp1250ToUtf8(all)), all);
    // Other C1 controls have no place in the code page.
    EXPECT_EQ(utf8ToCp1250("\xC2\x85"), "?");
}

TEST(Codepage, LongTextCrossesTheConversionBuffer) {
    std::string utf8;
    for (int i = 0; i < 5000; ++i) utf8 += "żółw ";
    const std::string cp = utf8ToCp1250(utf8);
    // A round adds five characters: 8 bytes in UTF-8, as three letters take two each, but 5 in the
    // code page, so 40000 bytes shrink to 25000.
    EXPECT_EQ(cp.size(), 5000u * 5u);
    EXPECT_EQ(cp1250ToUtf8(cp), utf8);
}

#if KV_HAVE_ICONV
// The conversion as it was done with the C library's iconv before the program carried its own
// table: what iconv cannot convert is replaced the same way. The table must give the same bytes.
class IconvReference {
  public:
    IconvReference(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~IconvReference() {
        if (ok()) iconv_close(m_cd);
    }
    IconvReference(const IconvReference&) = delete;
    IconvReference& operator=(const IconvReference&) = delete;
    // iconv_open reports failure as (iconv_t)-1, not as null, hence the cast; the destructor must
    // not close that value.
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts in chunks of up to 4096 output bytes. iconv moves src and srcLeft past what it
    // consumed, so after bad input src points at the offending sequence. replace(src, srcLeft,
    // out) then appends the substitute and returns how many input bytes to skip; it must return at
    // least 1, or the loop would not end.
    template <typename Replace>
    std::string convert(std::string_view in, Replace replace) {
        std::string out;
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buf[4096];
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            const size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, static_cast<size_t>(dst - buf));
            if (rc == static_cast<size_t>(-1)) {
                // E2BIG means the output buffer is full, not that the input is bad: the text so
                // far is already saved and the loop goes on with an empty buffer.
                if (errno == E2BIG) continue;
                size_t n = replace(src, srcLeft, out);
                if (n > srcLeft) n = srcLeft;
                src += n;
                srcLeft -= n;
                // Null buffers put the descriptor back in its initial state after the error.
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

  private:
    iconv_t m_cd;
};

bool undefinedByte(unsigned char c) {
    return c == 0x81 || c == 0x83 || c == 0x88 || c == 0x90 || c == 0x98;
}

// Length of the sequence that starts at p, judged by its bit pattern alone, so overlong forms and
// surrogates count whole: C0 80 gives 2 and thus one "?". A cut or broken sequence gives 1, as E2
// 82 does with two bytes left where three are needed. left must be at least 1, since p[0] is read
// unchecked.
size_t shapeLength(const char* p, size_t left) {
    const auto lead = static_cast<unsigned char>(p[0]);
    size_t n = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
    if (n > left) return 1;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
    return n;
}

std::string iconvToCp1250(IconvReference& cd, std::string_view utf8) {
    return cd.convert(utf8, [](const char* p, size_t left, std::string& out) {
        const size_t n = shapeLength(p, left);
        // U+0080 to U+00BF are encoded as C2 plus the code itself, so for an undefined byte the
        // second byte is already the answer: C2 81 gives 0x81.
        if (n == 2 && static_cast<unsigned char>(p[0]) == 0xC2 &&
            undefinedByte(static_cast<unsigned char>(p[1])))
            out.push_back(p[1]);
        else
            out.push_back('?');
        return n;
    });
}

std::string iconvToUtf8(IconvReference& cd, std::string_view cp1250) {
    return cd.convert(cp1250, [](const char* p, size_t, std::string& out) {
        const auto c = static_cast<unsigned char>(*p);
        // The reverse of the rule in iconvToCp1250: 0x81 becomes C2 81. Another refused byte would
        // become U+FFFD. One input byte is one character, so the skip is 1.
        if (undefinedByte(c)) {
            out.push_back('\xC2');
            out.push_back(static_cast<char>(c));
        } else {
            out.append("\xEF\xBF\xBD");
        }
        return size_t{1};
    });
}

// Surrogates are not refused here; the caller leaves them out. Example: U+0142 is below 0x800,
// giving 0xC0 | 5 = C5 and 0x80 | 2 = 82.
std::string encodeUtf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        s += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
        s += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    } else {
        s += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return s;
}

TEST(CodepageAgainstIconv, EveryByteReadsAsIconvReadIt) {
    IconvReference cd("UTF-8", "CP1250");
    ASSERT_TRUE(cd.ok());
    for (int c = 0; c < 256; ++c) {
        const std::string byte(1, static_cast<char>(c));
        EXPECT_EQ(cp1250ToUtf8(byte), iconvToUtf8(cd, byte)) << "byte " << c;
    }
}

TEST(CodepageAgainstIconv, EveryCodePointIsWrittenAsIconvWroteIt) {
    IconvReference cd("CP1250", "UTF-8");
    ASSERT_TRUE(cd.ok());
    int differences = 0;
    for (char32_t c = 1; c <= 0x10FFFF && differences < 20; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        // The letters on both sides show whether a conversion swallows or adds neighbouring
        // characters.
        const std::string in = "a" + encodeUtf8(c) + "z";
        const std::string expected = iconvToCp1250(cd, in);
        if (utf8ToCp1250(in) != expected) {
            ++differences;
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned long>(c);
        }
    }
}

// Malformed input: overlong forms, surrogates, sequences cut short or running past U+10FFFF,
// stray continuation bytes, each among valid letters.
TEST(CodepageAgainstIconv, MalformedUtf8IsReplacedAsIconvReplacedIt) {
    IconvReference cd("CP1250", "UTF-8");
    ASSERT_TRUE(cd.ok());
    const char* const cases[] = {
        "\xC0\x80",
        "\xC1\xBF",
        "\xE0\x80\x80",
        "\xE0\x84\x85",
        "\xED\xA0\x80",
        "\xED\xBF\xBF",
        "\xF0\x80\x80\x80",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xF8\x88\x80\x80\x80",
        "\xFC\x84\x80\x80\x80\x80",
        "\x80",
        "\xBF\xBF",
        "\xE2\x82",
        "\xE2\x82z",
        "\xC5",
        "\xC5\xC5\x82",
        "\xFE\xFF",
        "\xEF\xBB\xBF",
        "\xC2\x81\xC2\x85\xC2\xA0",
    };
    for (const char* c : cases) {
        const std::string in = std::string("ż") + c + "ł";
        EXPECT_EQ(utf8ToCp1250(in), iconvToCp1250(cd, in)) << testing::PrintToString(in);
    }
    // Random strings built from the bytes that make or break sequences.
    std::mt19937 rng(1250);
    const unsigned char alphabet[] = {'a',  0x80, 0x81, 0x84, 0xA0, 0xBF, 0xC2, 0xC4, 0xC5,
                                      0xE2, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF8, 0xFF, 0x00};
    // The fixed seed makes a failure repeatable. Lengths run from 0 to 11, and NUL can occur
    // inside these strings, which the C-string cases above cannot hold.
    for (int i = 0; i < 20000; ++i) {
        std::string in(rng() % 12, '\0');
        for (char& ch : in) ch = static_cast<char>(alphabet[rng() % sizeof alphabet]);
        ASSERT_EQ(utf8ToCp1250(in), iconvToCp1250(cd, in)) << testing::PrintToString(in);
    }
}
#endif

}  // namespace
}  // namespace kv
