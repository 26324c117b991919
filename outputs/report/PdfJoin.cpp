/*
 * Joins PDF files that share one fixed layout into a single file by copying their objects under
 * new numbers. Each part is first cut into objects by its cross-reference table, and the page
 * lists are then merged into the first part's page tree. A new cross-reference table and trailer
 * close the result. A part that departs from the expected layout makes the whole join return
 * nullopt, so no partial file comes out.
 */
#include "outputs/report/PdfJoin.h"

#include <QByteArrayView>
#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>

namespace kv::report {

namespace {

// Each part must use these numbers for these objects; the trailer written at the end relies on
// them as well.
constexpr int kInfo = 1, kCatalog = 2, kPages = 3;

// Both members are views into the caller's bytes, so the source array must outlive the Part.
struct Part {
    QByteArrayView header;                  // from the start to the first object
    std::map<int, QByteArrayView> objects;  // by number, "N 0 obj" ... "endobj\n"
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isRegular(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_' ||
           c == '-' || c == '+';
}

// Skips leading blanks and leaves `at` just past the digits. Reading stops after 12 digits, which
// keeps the value far from overflow; no digit at all gives nullopt.
std::optional<long long> number(QByteArrayView s, qsizetype& at) {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\n' || s[at] == '\r')) ++at;
    const qsizetype start = at;
    long long v = 0;
    while (at < s.size() && isDigit(s[at]) && at - start < 12) v = v * 10 + (s[at++] - '0');
    if (at == start) return std::nullopt;
    return v;
}

// Each object runs up to the next one (or the cross-reference table), so nothing inside a stream
// is ever read.
std::optional<Part> parse(const QByteArray& pdf) {
    const QByteArrayView all(pdf);
    const qsizetype sx = pdf.lastIndexOf("startxref");
    if (sx < 0) return std::nullopt;
    qsizetype at = sx + 9;
    const auto xref = number(all, at);
    if (!xref || *xref <= 0 || *xref >= pdf.size() || !all.sliced(*xref).startsWith("xref"))
        return std::nullopt;
    at = *xref + 4;
    const auto first = number(all, at);
    const auto count = number(all, at);
    // At least four entries means objects 1 to 3 exist, so starts is not empty when front() is
    // read below.
    if (!first || *first != 0 || !count || *count < 4) return std::nullopt;
    while (at < pdf.size() && (pdf[at] == '\n' || pdf[at] == '\r' || pdf[at] == ' ')) ++at;
    std::vector<std::pair<long long, int>> starts;  // offset, object
    // Entries are exactly 20 bytes: a 10-digit offset, a space, a 5-digit generation, a space,
    // then the type at index 17. Entry 0 heads the free list and is skipped; a free entry
    // elsewhere refuses the file.
    for (int n = 0; n < *count; ++n, at += 20) {
        if (at + 20 > pdf.size()) return std::nullopt;
        const QByteArrayView entry = all.sliced(at, 20);
        if (n == 0) continue;
        qsizetype e = 0;
        const auto offset = number(entry, e);
        if (entry[17] != 'n' || !offset || *offset <= 0 || *offset >= *xref) return std::nullopt;
        starts.emplace_back(*offset, n);
    }
    // Sorted by offset, since an object's end is the start of the next one in the file, whatever
    // its number. Two equal offsets give an empty slice, which fails the number check below.
    std::sort(starts.begin(), starts.end());
    Part part;
    part.header = all.first(starts.front().first);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const long long from = starts[i].first;
        const long long to = i + 1 < starts.size() ? starts[i + 1].first : *xref;
        const QByteArrayView object = all.sliced(from, to - from);
        qsizetype o = 0;
        const auto n = number(object, o);
        if (!n || *n != starts[i].second || !object.sliced(o).startsWith(" 0 obj")) return std::nullopt;
        part.objects[starts[i].second] = object;
    }
    for (int n : {kInfo, kCatalog, kPages})
        if (!part.objects.count(n)) return std::nullopt;
    if (!part.objects[kPages].contains("/Type /Pages") || !part.objects[kCatalog].contains("/Type /Catalog"))
        return std::nullopt;
    return part;
}

// Copies `text` with every reference "N 0 R" renumbered by `map`; false when one has no new
// number.
template <typename Map>
bool renumbered(QByteArrayView text, const Map& map, QByteArray& out) {
    // With 6 added to each number, "/F1 12 0 R" becomes "/F1 18 0 R": the 1 follows a regular
    // character and is copied as part of the name. In "1 0 RG" the R runs on into a longer word,
    // so that is not a reference either.
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isDigit(text[i]) || (i > 0 && isRegular(text[i - 1]))) {
            out.append(text[i++]);
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && isDigit(text[end])) ++end;
        const QByteArrayView digits = text.sliced(i, end - i);
        const bool ref =
            text.sliced(end).startsWith(" 0 R") && (end + 4 == text.size() || !isRegular(text[end + 4]));
        if (!ref) {
            out.append(digits);
            i = end;
            continue;
        }
        const auto to = map(digits.toInt());
        if (!to) return false;
        out.append(QByteArray::number(*to));
        out.append(" 0 R");
        i = end + 4;
    }
    return true;
}

// The page objects listed in a page tree.
std::optional<std::vector<int>> kids(QByteArrayView pages) {
    const qsizetype k = pages.indexOf("/Kids");
    const qsizetype open = k < 0 ? -1 : pages.indexOf('[', k);
    const qsizetype close = open < 0 ? -1 : pages.indexOf(']', open);
    if (close < 0) return std::nullopt;
    std::vector<int> out;
    qsizetype at = open + 1;
    while (true) {
        const auto n = number(pages, at);
        // The closing bracket is not a digit, so it ends the list; an empty list gives an empty
        // vector.
        if (!n) break;
        const auto gen = number(pages, at);
        while (at < close && pages[at] == ' ') ++at;
        if (!gen || *gen != 0 || at >= close || pages[at] != 'R') return std::nullopt;
        ++at;
        out.push_back(static_cast<int>(*n));
    }
    return out;
}

}  // namespace

std::optional<QByteArray> joinPdfParts(const std::vector<QByteArray>& parts) {
    if (parts.empty()) return std::nullopt;
    std::vector<Part> parsed;
    for (const auto& p : parts) {
        auto part = parse(p);
        if (!part) return std::nullopt;
        parsed.push_back(std::move(*part));
    }

    QByteArray out;
    out.reserve(std::accumulate(parts.begin(), parts.end(), qsizetype(0),
                                [](qsizetype s, const QByteArray& p) { return s + p.size(); }));
    out.append(parsed.front().header);
    std::vector<std::pair<int, qsizetype>> offsets;  // object, where it starts
    std::vector<int> allKids;
    // The next free object number.
    int next = parsed.front().objects.rbegin()->first + 1;
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        const Part& part = parsed[i];
        // If the first part ends at object 9, next is 10 and base is 6: the second part's object 4
        // becomes 10 and its object 8 becomes 14, leaving next at 15.
        const int base = i == 0 ? 0 : next - 4;  // the part's objects from 4 on follow the last
        auto map = [&](int n) -> std::optional<int> {
            // References to any part's page tree lead to the one merged tree. Later parts lose
            // their own Info and Catalog, so a reference to either refuses the join, as does one
            // to an absent object.
            if (n == kPages) return kPages;
            if (n < 4 && i > 0) return std::nullopt;
            if (!part.objects.count(n)) return std::nullopt;
            return n + base;
        };
        const auto pageKids = kids(part.objects.at(kPages));
        if (!pageKids) return std::nullopt;
        for (int k : *pageKids) {
            const auto to = map(k);
            if (!to || k < 4) return std::nullopt;
            allKids.push_back(*to);
        }
        for (const auto& [n, object] : part.objects) {
            // The page tree is written last, once the pages of all parts are known.
            if (n == kPages || (i > 0 && n < 4)) continue;
            // The offset is noted before the object's first byte is appended, as the
            // cross-reference table needs it.
            offsets.emplace_back(n + base, out.size());
            // A stream's data is copied as it is; only its dictionary is renumbered.
            const qsizetype stream = object.indexOf(">>\nstream");
            const QByteArrayView head = stream < 0 ? object : object.first(stream);
            out.append(QByteArray::number(n + base));
            qsizetype afterNumber = 0;
            number(head, afterNumber);
            if (n == kInfo) {
                out.append(head.sliced(afterNumber));  // text, no references
            } else if (!renumbered(head.sliced(afterNumber), map, out)) {
                return std::nullopt;
            }
            if (stream >= 0) out.append(object.sliced(stream));
        }
        if (i > 0) next = base + part.objects.rbegin()->first + 1;
    }

    // The first part's page tree with every part's pages.
    const QByteArrayView pages = parsed.front().objects.at(kPages);
    // The kids() call on the first part has already proved that the list and both brackets exist.
    const qsizetype open = pages.indexOf('[', pages.indexOf("/Kids"));
    const qsizetype close = pages.indexOf(']', open);
    const qsizetype count = pages.indexOf("/Count ");
    // The copying below assumes that the count follows the list; a missing count is -1 and is
    // refused here too.
    if (count < close) return std::nullopt;
    qsizetype countEnd = count + 7;
    if (!number(pages, countEnd)) return std::nullopt;
    offsets.emplace_back(kPages, out.size());
    out.append(pages.first(open + 1));
    out.append('\n');
    for (int k : allKids) out.append(QByteArray::number(k) + " 0 R\n");
    // Copies from the closing bracket through "/Count ", then the new total replaces the old
    // digits.
    out.append(pages.sliced(close, count + 7 - close));
    out.append(QByteArray::number(static_cast<qsizetype>(allKids.size())));
    out.append(pages.sliced(countEnd));

    // The table is positional, so entries must go out by object number, not in the order written.
    std::sort(offsets.begin(), offsets.end());
    // Numbers 1 to next - 1 must each have one object, or the entries would not line up with their
    // numbers.
    if (static_cast<int>(offsets.size()) != next - 1) return std::nullopt;
    const qsizetype xref = out.size();
    out.append("xref\n0 " + QByteArray::number(next) + "\n0000000000 65535 f \n");
    char entry[32];
    for (const auto& o : offsets) {
        // Gives the same 20-byte entry that parse expects, so a joined file keeps the layout of
        // its parts.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(o.second));
        out.append(entry);
    }
    out.append("trailer\n<<\n/Size " + QByteArray::number(next) +
               " \n/Info 1 0 R\n/Root 2 0 R\n>>\nstartxref\n" + QByteArray::number(xref) + " \n%%EOF\n");
    return out;
}

}  // namespace kv::report
