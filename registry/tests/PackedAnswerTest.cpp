// Answers kept packed: what the transport learns of them as their bytes come in pieces, and the
// text they give back to the parser.

#include <gtest/gtest.h>
#include <zlib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "registry/PackedAnswer.h"
#include "registry/TdmIRZ_PLUS.h"

using kv::registry::AnswerUnpacker;
using kv::registry::PackedAnswer;
using json = nlohmann::json;

namespace {

// `text` as a server codes it: windowBits 15+16 gzip, 15 zlib ("deflate"), -15 raw deflate.
std::string packed(const std::string& text, int windowBits) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A herd's list of `animals`, with texts long enough to pass the kept head.
std::string listText(int animals) {
    json list = json::array();
    for (int i = 0; i < animals; ++i)
        list.push_back({{"numerIdentyfikacyjnyZwierzecia", "PL" + std::to_string(100000 + i)},
                        {"plec", {{"kod", i % 2 ? "XY" : "XX"}, {"opis", "Płeć zażółć"}}},
                        {"uwagi", std::string(static_cast<std::size_t>(i % 300), 'u')}});
    return json{{"komunikat", nullptr}, {"listaZwierzeta", list}}.dump();
}

PackedAnswer unpack(std::string_view encoding, const std::string& bytes, std::size_t piece, bool& complete) {
    AnswerUnpacker unpacker(encoding, kv::registry::MaxAnswerDepth);
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        unpacker.feed(std::string_view(bytes).substr(at, piece));
    complete = unpacker.complete();
    return unpacker.take();
}

std::vector<std::string> numbersRead(const PackedAnswer& answer) {
    std::vector<std::string> out;
    std::exception_ptr error;
    const json rest = kv::registry::ParseAnswerReadingList(
        answer, "listaZwierzeta", [&] { out.clear(); },
        [&](const json& a) { out.push_back(a["numerIdentyfikacyjnyZwierzecia"]); }, error);
    EXPECT_TRUE(rest.is_object());
    return out;
}

TEST(PackedAnswer, EveryCodingInAnyPiecesGivesTheTextBack) {
    const std::string text = listText(700);
    ASSERT_GT(text.size(), 2 * PackedAnswer::HeadBytes);
    const std::vector<std::string> numbers = numbersRead(PackedAnswer(text));
    ASSERT_EQ(numbers.size(), 700u);
    struct Case {
        const char* encoding;
        std::string bytes;
        PackedAnswer::Coding coding;
    };
    const Case cases[] = {
        {"gzip", packed(text, 15 + 16), PackedAnswer::Coding::Gzip},
        {" X-Gzip ", packed(text, 15 + 16), PackedAnswer::Coding::Gzip},
        {"deflate", packed(text, 15), PackedAnswer::Coding::Deflate},
        {"deflate", packed(text, -15), PackedAnswer::Coding::RawDeflate},
        {"", text, PackedAnswer::Coding::Plain},
        {"identity", text, PackedAnswer::Coding::Plain},
        // What follows the end of a stream is not part of the answer.
        {"gzip", packed(text, 15 + 16) + "trailing", PackedAnswer::Coding::Gzip},
    };
    for (const Case& c : cases) {
        for (std::size_t piece : {std::size_t(1), std::size_t(4093), c.bytes.size()}) {
            SCOPED_TRACE(std::string(c.encoding) + ", pieces of " + std::to_string(piece));
            bool complete = false;
            const PackedAnswer answer = unpack(c.encoding, c.bytes, piece, complete);
            EXPECT_TRUE(complete);
            EXPECT_EQ(answer.coding(), c.coding);
            EXPECT_EQ(answer.size(), text.size());
            EXPECT_EQ(answer.head(), std::string_view(text).substr(0, PackedAnswer::HeadBytes));
            EXPECT_FALSE(answer.errorEnvelope());
            if (c.coding != PackedAnswer::Coding::Plain) {
                EXPECT_LT(answer.heldBytes() * 5, text.size());
            }
            EXPECT_EQ(answer.text(), text);
            EXPECT_EQ(numbersRead(answer), numbers);
        }
    }
}

TEST(PackedAnswer, BytesThatCannotBeReadAreNoAnswer) {
    const std::string gzip = packed(listText(50), 15 + 16);
    std::string broken = gzip;
    for (std::size_t i = 20; i < 60; ++i) broken[i] = static_cast<char>(broken[i] ^ 0x5a);
    struct Case {
        const char* name;
        const char* encoding;
        std::string bytes;
        bool failed;  // known at once, before the body ends
    };
    const Case cases[] = {
        {"not gzip at all", "gzip", "to nie jest gzip, to zwykły tekst", true},
        {"a broken stream", "gzip", broken, true},
        {"cut short", "gzip", gzip.substr(0, gzip.size() / 2), false},
        {"a coding not asked for", "br", gzip, true},
        {"two codings", "gzip, gzip", gzip, true},
        {"neither zlib nor raw deflate", "deflate", "\xff\xff\xff\xff", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerUnpacker unpacker(c.encoding, kv::registry::MaxAnswerDepth);
        unpacker.feed(c.bytes);
        EXPECT_EQ(unpacker.failed(), c.failed);
        EXPECT_FALSE(unpacker.complete());
        // Nothing more is kept of an answer that cannot be read.
        const std::size_t held = unpacker.heldBytes();
        unpacker.feed(gzip);
        if (c.failed) {
            EXPECT_EQ(unpacker.heldBytes(), held);
        }
    }
}

TEST(PackedAnswer, NestingAndTheErrorMarkAreSeenAcrossPieces) {
    struct Case {
        std::string text;
        bool within;
        bool errorMark;
    };
    const Case cases[] = {
        {std::string(300, '[') + std::string(300, ']'), false, false},
        {std::string(256, '[') + std::string(256, ']'), true, false},
        {"{\"a\":\"" + std::string(300, '[') + "\"}", true, false},
        {"{}\t\tERR\tx", true, true},
        {"{}\tER\tERR", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        const std::string gzip = packed(c.text, 15 + 16);
        AnswerUnpacker unpacker("gzip", kv::registry::MaxAnswerDepth);
        for (char b : gzip) unpacker.feed(std::string_view(&b, 1));
        EXPECT_TRUE(unpacker.complete());
        EXPECT_EQ(unpacker.nestingWithin(), c.within);
        EXPECT_EQ(unpacker.nestingWithin(), kv::registry::AnswerNestingWithin(c.text));
        const PackedAnswer answer = unpacker.take();
        EXPECT_EQ(answer.errorEnvelope(), c.errorMark);
        EXPECT_EQ(answer.errorEnvelope(), kv::registry::IsErrorEnvelope(c.text));
        EXPECT_EQ(PackedAnswer(c.text).errorEnvelope(), c.errorMark);
    }
}

// An error status's body is read whole, inflated into the text the caller shows.
TEST(PackedAnswer, AnErrorStatusBodyIsInflatedIntoItsText) {
    const std::string body = "{\"komunikat\":\"" + std::string(100000, 'x') + "\"}";
    AnswerUnpacker unpacker("gzip", kv::registry::MaxAnswerDepth);
    std::string text;
    const std::string gzip = packed(body, 15 + 16);
    for (std::size_t at = 0; at < gzip.size(); at += 100) unpacker.feed(gzip.substr(at, 100), &text);
    EXPECT_TRUE(unpacker.complete());
    EXPECT_EQ(text, body);
}

}  // namespace
