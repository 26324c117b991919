#pragma once

// A large answer kept as it came over the wire (gzip or deflate) and inflated only while it is
// read: a herd's animal list is megabytes of JSON, a tenth of that packed.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

namespace kv::registry {

// The nesting of arrays and objects of a JSON text fed in pieces, as AnswerNestingWithin
// counts it (strings and their escapes skipped, nothing parsed).
class NestingScan {
  public:
    explicit NestingScan(int limit) : m_limit(limit) {}
    // False once the text went deeper than the limit.
    bool feed(std::string_view text);
    bool within() const { return !m_exceeded; }

  private:
    int m_limit;
    int m_depth = 0;
    bool m_inString = false, m_escaped = false, m_exceeded = false;
};

class PackedAnswer {
  public:
    enum class Coding : std::uint8_t { Plain, Gzip, Deflate, RawDeflate };
    // The start of the text kept at hand: what the raw-answer log and the messages show.
    static constexpr std::size_t HeadBytes = 64 * 1024 + 8;

    PackedAnswer() = default;
    // A text kept as it is.
    explicit PackedAnswer(std::string text);

    bool empty() const { return m_size == 0; }
    // Of the text.
    std::size_t size() const { return m_size; }
    // What is held: the packed bytes, or the text.
    std::size_t heldBytes() const { return m_bytes.size(); }
    Coding coding() const { return m_coding; }
    // The text's first HeadBytes (all of it when shorter).
    std::string_view head() const;
    // Whether the text holds the error envelope's mark anywhere, as IsErrorEnvelope asks.
    bool errorEnvelope() const { return m_errorMark; }
    // The whole text (tests, and callers of small answers).
    std::string text() const;

    // The text inflated piece by piece; an input iterator for the JSON parser. Bytes that fail to
    // inflate end the text there (the transport has checked them as they came).
    class Stream;
    class Chars {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = const char&;

        // The piece at hand is the iterator's own, so that the parser's step is a pointer's.
        Chars() = default;
        explicit Chars(Stream* stream);
        reference operator*() const { return *m_pos; }
        Chars& operator++() {
            if (++m_pos == m_limit) next();
            return *this;
        }
        bool operator==(const Chars& other) const { return atEnd() == other.atEnd(); }
        bool operator!=(const Chars& other) const { return !(*this == other); }

      private:
        bool atEnd() const { return m_pos == m_limit; }
        void next();
        Stream* m_stream = nullptr;
        const char* m_pos = nullptr;
        const char* m_limit = nullptr;
    };

    class Reader {
      public:
        explicit Reader(const PackedAnswer& answer);
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        Chars begin() { return Chars(m_stream.get()); }
        Chars end() { return Chars(); }

      private:
        std::unique_ptr<Stream> m_stream;
    };

  private:
    friend class AnswerUnpacker;
    std::string m_bytes;
    std::string m_head;  // of a packed text; a plain one is its own head
    std::size_t m_size = 0;
    Coding m_coding = Coding::Plain;
    bool m_errorMark = false;
};

// Takes an answer's body as it arrives with its Content-Encoding: the bytes are kept packed and
// inflated at once only to count the text, check its nesting and keep its head.
class AnswerUnpacker {
  public:
    // `encoding`: the header's value, empty when none came.
    explicit AnswerUnpacker(std::string_view encoding, int nestingLimit);
    ~AnswerUnpacker();
    AnswerUnpacker(const AnswerUnpacker&) = delete;
    AnswerUnpacker& operator=(const AnswerUnpacker&) = delete;

    void reserve(std::size_t bytes) { m_answer.m_bytes.reserve(bytes); }
    // False once the bytes cannot be read (an unknown coding, a broken stream): nothing more is
    // kept or inflated. With `text`, the inflated text is appended there instead of being kept
    // packed (an error status's body, which is read whole).
    bool feed(std::string_view bytes, std::string* text = nullptr);
    // The body ended whole: a packed stream reached its end.
    bool complete() const;
    bool failed() const { return m_failed; }
    // Of the text so far.
    std::size_t size() const { return m_answer.m_size; }
    std::size_t heldBytes() const { return m_answer.m_bytes.size(); }
    bool nestingWithin() const { return m_nesting.within(); }
    // The Content-Encoding as the user is told it.
    const std::string& encoding() const { return m_encoding; }
    PackedAnswer take();

  private:
    struct Inflater;
    void scan(std::string_view text);

    std::string m_encoding;
    PackedAnswer m_answer;
    std::unique_ptr<Inflater> m_inflater;  // none for a plain text
    NestingScan m_nesting;
    int m_markMatched = 0;  // of the error envelope's mark, at the end of what came
    bool m_failed = false;
    bool m_ended = false;
};

}  // namespace kv::registry
