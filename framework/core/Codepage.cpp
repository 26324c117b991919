#include "Codepage.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <stdexcept>

namespace kv {
namespace {

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle openIconv(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv_open ") + from + " -> " + to);
    return IconvHandle(cd);
}

// Length of the UTF-8 character at p, or 1 when the bytes there are not a well-formed one.
size_t utf8SequenceLength(const char* p, size_t left) {
    const auto lead = static_cast<unsigned char>(p[0]);
    size_t n = 1;
    if ((lead & 0xE0) == 0xC0)
        n = 2;
    else if ((lead & 0xF0) == 0xE0)
        n = 3;
    else if ((lead & 0xF8) == 0xF0)
        n = 4;
    if (n > left) return 1;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
    return n;
}

// Converts with iconv, replacing what cannot be converted: `replace` is given the unconvertible
// or invalid input at hand, appends what stands for it and returns how many bytes it took.
template <typename Replace>
std::string convert(const char* to, const char* from, std::string_view in, Replace replace) {
    IconvHandle cd = openIconv(to, from);
    std::string out;
    out.reserve(in.size() + in.size() / 4 + 8);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[4096];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        const size_t rc = iconv(static_cast<iconv_t>(cd.get()), &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (a truncated sequence at the end): skip and replace.
            size_t n = replace(src, srcLeft, out);
            if (n > srcLeft) n = srcLeft;
            src += n;
            srcLeft -= n;
            iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

}  // namespace

// The five bytes code page 1250 leaves undefined. As Windows does, each reads as the C1 control
// character of the same number and is written back as that byte, so that any file's bytes
// survive a read and a write (a key name of such bytes can be read back by its listed name).
bool isUndefinedCp1250(unsigned char c) {
    return c == 0x81 || c == 0x83 || c == 0x88 || c == 0x90 || c == 0x98;
}

std::string utf8ToCp1250(std::string_view utf8) {
    if (isAscii(utf8)) return std::string(utf8);
    return convert("CP1250", "UTF-8", utf8, [](const char* p, size_t left, std::string& out) {
        const size_t n = utf8SequenceLength(p, left);
        const auto b0 = static_cast<unsigned char>(p[0]);
        if (n == 2 && b0 == 0xC2 && isUndefinedCp1250(static_cast<unsigned char>(p[1])))
            out.push_back(p[1]);
        else
            out.push_back('?');
        return n;
    });
}

std::string cp1250ToUtf8(std::string_view cp1250) {
    if (isAscii(cp1250)) return std::string(cp1250);
    return convert("UTF-8", "CP1250", cp1250, [](const char* p, size_t, std::string& out) {
        const auto c = static_cast<unsigned char>(*p);
        if (isUndefinedCp1250(c)) {
            out.push_back('\xC2');
            out.push_back(static_cast<char>(c));
        } else {
            out.append("\xEF\xBF\xBD");
        }
        return size_t{1};
    });
}

}  // namespace kv
