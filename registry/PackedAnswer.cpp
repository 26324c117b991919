/*
 * Takes in an HTTP answer piece by piece, checks it as it arrives and keeps it in its compressed
 * form, to be inflated again when someone reads it. AnswerUnpacker inflates each piece once for
 * scanning: the unpacked size, the opening characters, the nesting depth and the error mark are
 * all gathered there, so they are known without another pass. take() then hands over the
 * PackedAnswer, and each Reader inflates its bytes from the start through a Stream, one buffer at
 * a time. A Stream points into the answer's own bytes, so the answer must outlive its readers and
 * stay unchanged meanwhile.
 */
#include "registry/PackedAnswer.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kv::registry {

namespace {

constexpr std::string_view ErrorMark = "\tERR\t";
constexpr std::size_t PieceBytes = 64 * 1024;

// zlib takes the wrapper from this number: 15 is the largest window with a zlib header, adding 16
// expects a gzip header instead, and a negative value means no header at all.
int windowBits(PackedAnswer::Coding coding) {
    switch (coding) {
        case PackedAnswer::Coding::Gzip:
            return 15 + 16;
        case PackedAnswer::Coding::RawDeflate:
            return -15;
        default:
            return 15;
    }
}

// A z_stream that ends with its owner.
struct ZStream {
    z_stream z{};
    bool open = false;

    ZStream() = default;
    // Not copyable, since two copies would both call inflateEnd on the same inflate state.
    ZStream(const ZStream&) = delete;
    ZStream& operator=(const ZStream&) = delete;
    ~ZStream() { close(); }

    // Can be called again on a used stream, which is how the unpacker changes coding midway. It
    // zeroes the z_stream, so the input must be set after it, not before.
    bool start(PackedAnswer::Coding coding) {
        close();
        z = z_stream{};
        open = inflateInit2(&z, windowBits(coding)) == Z_OK;
        return open;
    }
    void close() {
        if (open) inflateEnd(&z);
        open = false;
    }
};

Bytef* zInput(std::string_view bytes) {
    // zlib's next_in is not const in its older headers; it only reads through it.
    return reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
}

}  // namespace

// Depth and string state carry over between calls, so a text may be cut anywhere, even after a
// backslash. Brackets inside strings don't count. With a limit of 2, "[[[" fails at the third
// bracket, and each later call returns false too.
bool NestingScan::feed(std::string_view text) {
    if (m_exceeded) return false;
    for (char c : text) {
        if (m_inString) {
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"')
                m_inString = false;
        } else if (c == '"') {
            m_inString = true;
        } else if (c == '[' || c == '{') {
            if (++m_depth > m_limit) {
                m_exceeded = true;
                return false;
            }
        } else if ((c == ']' || c == '}') && m_depth > 0) {
            // A closing bracket at depth 0 is ignored, so the depth never goes negative.
            --m_depth;
        }
    }
    return true;
}

// The size and the mark are taken from m_bytes after the move, so m_bytes must be declared before
// both in the class. The mark counts wherever it stands in the text.
PackedAnswer::PackedAnswer(std::string text)
    : m_bytes(std::move(text)),
      m_size(m_bytes.size()),
      m_errorMark(m_bytes.find(ErrorMark) != std::string::npos) {}

std::string_view PackedAnswer::head() const {
    if (m_coding == Coding::Plain) return std::string_view(m_bytes).substr(0, HeadBytes);
    return m_head;
}

// For a packed answer each call inflates everything again; m_size is the unpacked length, so the
// string is allocated once.
std::string PackedAnswer::text() const {
    if (m_coding == Coding::Plain) return m_bytes;
    std::string out;
    out.reserve(m_size);
    Reader reader(*this);
    for (Chars c = reader.begin(), end = reader.end(); c != end; ++c) out += *c;
    return out;
}

class PackedAnswer::Stream {
  public:
    explicit Stream(const PackedAnswer& answer) {
        if (answer.m_coding == Coding::Plain) {
            pos = answer.m_bytes.data();
            limit = pos + answer.m_bytes.size();
            return;
        }
        if (!m_z.start(answer.m_coding)) return;
        m_z.z.next_in = zInput(answer.m_bytes);
        m_z.z.avail_in = static_cast<uInt>(answer.m_bytes.size());
        m_buffer = std::make_unique<char[]>(PieceBytes);
        refill();
    }

    // The next piece of the text; false at its end.
    bool refill() {
        // A plain answer was handed out whole by the constructor and never opens m_z, so its first
        // refill already reports the end.
        pos = limit = nullptr;
        while (m_z.open) {
            m_z.z.next_out = reinterpret_cast<Bytef*>(m_buffer.get());
            m_z.z.avail_out = static_cast<uInt>(PieceBytes);
            const int result = inflate(&m_z.z, Z_NO_FLUSH);
            const std::size_t made = PieceBytes - m_z.z.avail_out;
            // The end of the stream, damaged data and input that stops short all close it here.
            // What this call still produced is delivered first; the next call finds it closed and
            // returns false.
            if (result != Z_OK) m_z.close();
            if (made > 0) {
                pos = m_buffer.get();
                limit = pos + made;
                return true;
            }
        }
        return false;
    }

    const char* pos = nullptr;
    const char* limit = nullptr;

  private:
    ZStream m_z;
    std::unique_ptr<char[]> m_buffer;
};

PackedAnswer::Chars::Chars(Stream* stream) : m_stream(stream), m_pos(stream->pos), m_limit(stream->limit) {}

// At the end both pointers become null, as refill() leaves them.
void PackedAnswer::Chars::next() {
    m_stream->refill();
    m_pos = m_stream->pos;
    m_limit = m_stream->limit;
}

PackedAnswer::Reader::Reader(const PackedAnswer& answer) : m_stream(std::make_unique<Stream>(answer)) {}

PackedAnswer::Reader::~Reader() = default;

struct AnswerUnpacker::Inflater {
    ZStream z;
    std::unique_ptr<char[]> piece = std::make_unique<char[]>(PieceBytes);
};

AnswerUnpacker::AnswerUnpacker(std::string_view encoding, int nestingLimit) : m_nesting(nestingLimit) {
    while (!encoding.empty() && std::isspace(static_cast<unsigned char>(encoding.front())))
        encoding.remove_prefix(1);
    while (!encoding.empty() && std::isspace(static_cast<unsigned char>(encoding.back())))
        encoding.remove_suffix(1);
    // Keeps the sender's spelling, cut to 64 characters; only the copy in `name` is lowercased for
    // comparing.
    m_encoding = std::string(encoding.substr(0, 64));
    std::string name = m_encoding;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    using Coding = PackedAnswer::Coding;
    // No inflater is made for plain text, and feed() and complete() recognise it by that.
    if (name.empty() || name == "identity") {
        m_answer.m_coding = Coding::Plain;
        return;
    }
    if (name == "gzip" || name == "x-gzip")
        m_answer.m_coding = Coding::Gzip;
    else if (name == "deflate")
        m_answer.m_coding = Coding::Deflate;
    else
        m_failed = true;  // none that was asked for
    if (m_failed) return;
    m_inflater = std::make_unique<Inflater>();
    m_failed = !m_inflater->z.start(m_answer.m_coding);
}

AnswerUnpacker::~AnswerUnpacker() = default;

// Sees unpacked text only, each stretch once and in order. The nesting result is not used here,
// because the scan itself remembers an excess.
void AnswerUnpacker::scan(std::string_view text) {
    m_answer.m_size += text.size();
    m_nesting.feed(text);
    if (m_answer.m_coding != PackedAnswer::Coding::Plain && m_answer.m_head.size() < PackedAnswer::HeadBytes)
        m_answer.m_head.append(text.substr(0, PackedAnswer::HeadBytes - m_answer.m_head.size()));
    // The mark may lie across two pieces; only its first character repeats within it. A JSON
    // text seldom holds a tab, so the search skips to the next one.
    const auto whole = static_cast<int>(ErrorMark.size());
    // m_markMatched survives between pieces: "\tER" at the end of one leaves 3, and "R\t" at the
    // start of the next makes it 5. At 5 the loop no longer runs, so a found mark stays found.
    for (std::size_t i = 0; i < text.size() && m_markMatched < whole;) {
        if (m_markMatched == 0) {
            const void* tab = std::memchr(text.data() + i, ErrorMark[0], text.size() - i);
            if (!tab) break;
            i = static_cast<std::size_t>(static_cast<const char*>(tab) - text.data()) + 1;
            m_markMatched = 1;
            continue;
        }
        const char c = text[i++];
        if (c == ErrorMark[static_cast<std::size_t>(m_markMatched)])
            ++m_markMatched;
        else
            m_markMatched = c == ErrorMark[0] ? 1 : 0;
    }
    m_answer.m_errorMark = m_markMatched == static_cast<int>(ErrorMark.size());
}

bool AnswerUnpacker::feed(std::string_view bytes, std::string* text) {
    if (m_failed) return false;
    if (bytes.empty() || m_ended) return true;
    const std::size_t before = m_answer.m_bytes.size();
    m_answer.m_bytes.append(bytes);
    if (!m_inflater) {
        scan(bytes);
        if (text) text->append(bytes);
        return true;
    }
    z_stream& z = m_inflater->z.z;
    // Set anew for each piece, since the append may have moved the buffer.
    z.next_in = zInput(std::string_view(m_answer.m_bytes).substr(before));
    z.avail_in = static_cast<uInt>(bytes.size());
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(m_inflater->piece.get());
        z.avail_out = static_cast<uInt>(PieceBytes);
        const int result = inflate(&z, Z_NO_FLUSH);
        // Nothing has come out yet, so scan() has counted nothing and the restart can go back to
        // the first stored byte, including earlier pieces. The changed coding also tells later
        // readers to inflate raw, and keeps this branch from being taken twice.
        if (result == Z_DATA_ERROR && m_answer.m_coding == PackedAnswer::Coding::Deflate &&
            z.total_out == 0) {
            // "deflate" without the zlib wrapper, as some servers send it: read again raw.
            m_answer.m_coding = PackedAnswer::Coding::RawDeflate;
            if (!m_inflater->z.start(m_answer.m_coding)) return !(m_failed = true);
            z.next_in = zInput(m_answer.m_bytes);
            z.avail_in = static_cast<uInt>(m_answer.m_bytes.size());
            continue;
        }
        // Z_BUF_ERROR only says that no progress was possible, as when the previous round used up
        // the input and filled the piece exactly.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            m_failed = true;
            m_inflater->z.close();
            return false;
        }
        const std::string_view made(m_inflater->piece.get(), PieceBytes - z.avail_out);
        scan(made);
        if (text) text->append(made);
        if (result == Z_STREAM_END) {
            // What follows the end of the stream is not read, as curl does not read it either.
            m_ended = true;
            // avail_in counts the unread tail: with 1000 bytes stored and 8 unread, 992 are kept.
            m_answer.m_bytes.resize(m_answer.m_bytes.size() - z.avail_in);
            m_inflater->z.close();
            break;
        }
        // Output left inside zlib comes out while the piece is full.
        if (made.empty() || (z.avail_in == 0 && z.avail_out != 0)) break;
    }
    return true;
}

// A packed answer cut off before its end marker is incomplete, but one without a single byte
// counts as complete, and plain text has no end to check.
bool AnswerUnpacker::complete() const {
    if (m_failed) return false;
    return !m_inflater || m_ended || m_answer.m_bytes.empty();
}

// Only the answer is reset, not the inflater or the match count, so an unpacker serves one answer.
PackedAnswer AnswerUnpacker::take() {
    PackedAnswer answer = std::move(m_answer);
    // The packed bytes stay for the whole herd's reading: no room to spare.
    answer.m_bytes.shrink_to_fit();
    m_answer = PackedAnswer();
    return answer;
}

}  // namespace kv::registry
