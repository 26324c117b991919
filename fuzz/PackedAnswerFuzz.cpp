// A body kept packed as it came: any bytes under any of the codings the transport asks for,
// in pieces of any size. Whatever is taken whole must read back as the text it inflated to:
// the same size, head, error mark and nesting as the text itself, and the same parse.
//
// The first byte chooses the Content-Encoding and the size of the pieces; the rest is the body.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "registry/PackedAnswer.h"
#include "registry/TdmIRZ_PLUS.h"

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const encodings[] = {"gzip", "deflate",  "",     "x-gzip",
                                            "br",   "identity", "GZIP", "gzip, br"};
    const char* encoding = encodings[data[0] & 7];
    const std::size_t piece = 1 + (data[0] >> 3) * 97;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);

    kv::registry::AnswerUnpacker unpacker(encoding, kv::registry::MaxAnswerDepth);
    // What an error status's body inflates to, alongside.
    kv::registry::AnswerUnpacker errorBody(encoding, kv::registry::MaxAnswerDepth);
    std::string inflated;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        const std::string_view part = std::string_view(body).substr(at, piece);
        unpacker.feed(part);
        errorBody.feed(part, &inflated);
    }
    require(unpacker.failed() == errorBody.failed() && unpacker.size() == errorBody.size(),
            "the two ways of taking a body differ");
    require(unpacker.size() == inflated.size(), "counted size differs from the text");
    if (!unpacker.complete()) return 0;
    require(unpacker.nestingWithin() == kv::registry::AnswerNestingWithin(inflated), "nesting differs");
    const kv::registry::PackedAnswer answer = unpacker.take();
    require(answer.size() == inflated.size() && answer.text() == inflated, "read back otherwise");
    require(answer.head() == std::string_view(inflated).substr(0, kv::registry::PackedAnswer::HeadBytes),
            "head differs");
    require(answer.errorEnvelope() == kv::registry::IsErrorEnvelope(inflated), "error mark differs");
    if (!unpacker.nestingWithin()) return 0;  // refused by the transport
    std::size_t fromPacked = 0, fromText = 0;
    std::exception_ptr error;
    const nlohmann::json packedRest = kv::registry::ParseAnswerReadingList(
        answer, "listaZwierzeta", [&] { fromPacked = 0; }, [&](const nlohmann::json&) { ++fromPacked; },
        error);
    const nlohmann::json textRest = kv::registry::ParseAnswerReadingList(
        inflated, "listaZwierzeta", [&] { fromText = 0; }, [&](const nlohmann::json&) { ++fromText; }, error);
    require(packedRest.is_discarded() == textRest.is_discarded() && fromPacked == fromText,
            "packed parse differs from the text's");
    return 0;
}
