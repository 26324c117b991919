/*
 * Plans an OLE2 compound file completely before writing a byte, then writes it front to back in
 * one pass. The streams are checked, the directory tree is built, the sectors are counted, and the
 * FAT and mini FAT are filled with the chains. Nothing is ever patched afterwards, so the order of
 * the writes at the end must match the sector numbers handed out before; a change to one needs the
 * same change to the other. The helpers build little-endian byte strings and tables of sector
 * numbers.
 */
#include "outputs/xls/CompoundFile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <stdexcept>

namespace kv::xls {
namespace {

constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kMiniStreamCutoff = 4096;
constexpr uint32_t kEntrySize = 128;
// A sector number takes 4 bytes, so one FAT sector describes 512 / 4 = 128 sectors.
constexpr uint32_t kIdsPerSector = kSectorSize / 4;
// The list starts at byte 76 of the header and fills it to the end: 76 + 109 * 4 = 512.
constexpr uint32_t kHeaderDifat = 109;

constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;

enum : uint8_t { kTypeStream = 2, kTypeRoot = 5 };
constexpr uint8_t kBlack = 1;

// Rounds up: 0 bytes need no sector, 64 bytes one mini sector, 65 bytes two. The sum is formed in
// 64 bits, so a size close to 4 GB does not wrap before the division.
uint32_t sectorsFor(uint64_t bytes, uint32_t sector) {
    return static_cast<uint32_t>((bytes + sector - 1) / sector);
}

// Shifting puts the low byte first whatever the byte order of the machine. The caller must see to
// it that the bytes lie within s.
void put16(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Sibling order of the directory: shorter names first, then by the upper-cased characters.
bool nameLess(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        // Only a to z are folded. "Book" and "BOOK" are therefore neither less than the other,
        // which writeCompoundFile takes for a repeated name.
        const auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return up(a[i]) < up(b[i]);
    }
    return false;
}

// A directory entry before it is turned into bytes. The three links are indexes into the entries
// vector; start is a FAT sector or, for a small stream, a mini sector. The defaults describe an
// empty stream without links.
struct Entry {
    std::u16string name;
    uint8_t type = kTypeStream;
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    uint32_t start = kEndOfChain;
    uint64_t size = 0;
};

// A balanced binary tree over the sorted entry ids from..to (exclusive); returns its root.
uint32_t balancedTree(std::vector<Entry>& entries, const std::vector<uint32_t>& sorted, size_t from,
                      size_t to) {
    // An empty range ends the recursion as a missing link. Three ids give the middle one as root
    // with a child on each side; two give the second as root with just a left child.
    if (from >= to) return kNoStream;
    const size_t mid = from + (to - from) / 2;
    Entry& e = entries[sorted[mid]];
    e.left = balancedTree(entries, sorted, from, mid);
    e.right = balancedTree(entries, sorted, mid + 1, to);
    return sorted[mid];
}

std::string directoryEntry(const Entry& e) {
    std::string d(kEntrySize, '\0');
    for (size_t i = 0; i < e.name.size(); ++i) put16(d, 2 * i, e.name[i]);
    // The length is in bytes and includes the closing zero, which the zero-filled string already
    // holds: "Root Entry" has 10 characters, so 2 * 11 = 22.
    put16(d, 64, static_cast<uint16_t>(2 * (e.name.size() + 1)));
    d[66] = static_cast<char>(e.type);
    d[67] = static_cast<char>(kBlack);
    put32(d, 68, e.left);
    put32(d, 72, e.right);
    put32(d, 76, e.child);
    // CLSID, state bits and both times stay zero.
    put32(d, 116, e.start);
    put32(d, 120, static_cast<uint32_t>(e.size));
    put32(d, 124, static_cast<uint32_t>(e.size >> 32));
    return d;
}

// Fills up the last directory sector. The links need kNoStream, because a zero would point at
// entry 0, the root.
std::string unusedEntry() {
    std::string d(kEntrySize, '\0');
    put32(d, 68, kNoStream);
    put32(d, 72, kNoStream);
    put32(d, 76, kNoStream);
    return d;
}

// Writes a chain of `count` consecutive sectors starting at `first` into the table.
void chain(std::vector<uint32_t>& table, uint32_t first, uint32_t count) {
    // Sector 5 with a count of 3 gives table[5] = 6, table[6] = 7 and table[7] = end of chain. A
    // count of 0 writes nothing, so callers need not test for absent parts.
    for (uint32_t i = 0; i < count; ++i) table[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
}

void writeTable(std::ostream& out, const std::vector<uint32_t>& table, uint32_t sectors) {
    // The 0xFF filling reads as kFreeSect in the slots past the table's end. The table must fit
    // into the given sectors, as put32 checks no bounds.
    std::string s(static_cast<size_t>(sectors) * kSectorSize, '\xFF');
    for (size_t i = 0; i < table.size(); ++i) put32(s, 4 * i, table[i]);
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

void writeParts(std::ostream& out, const CompoundStream& s) {
    for (std::string_view p : s.parts) out.write(p.data(), static_cast<std::streamsize>(p.size()));
}

void pad(std::ostream& out, uint64_t written, uint32_t unit) {
    static const std::array<char, kSectorSize> zeros{};
    // An exactly full unit gets no padding. The unit may not exceed kSectorSize, the length of the
    // zero array.
    if (const uint64_t r = written % unit; r != 0)
        out.write(zeros.data(), static_cast<std::streamsize>(unit - r));
}

}  // namespace

void writeCompoundFile(std::ostream& out, const std::vector<CompoundStream>& streams) {
    std::vector<uint64_t> sizes;
    for (const CompoundStream& s : streams) {
        // Thirty-one characters and the closing zero fill the 64-byte name field; one more would
        // run into the length field. This and the later test for repeats come before the first
        // write, so a refused call leaves the output untouched.
        if (s.name.empty() || s.name.size() > 31 || s.name.find_first_of(u"/\\:!") != std::u16string::npos)
            throw std::invalid_argument("compound file: bad stream name");
        uint64_t n = 0;
        for (std::string_view p : s.parts) n += p.size();
        if (n > 0xFFFFFFFFu) throw std::invalid_argument("compound file: stream too large");
        sizes.push_back(n);
    }

    // The directory: the root, then one entry per stream, siblings in a balanced tree.
    std::vector<Entry> entries(1 + streams.size());
    entries[0].name = u"Root Entry";
    entries[0].type = kTypeRoot;
    std::vector<uint32_t> sorted(streams.size());
    // Ids start at 1 because entry 0 is the root; stream i is entry i + 1 throughout.
    std::iota(sorted.begin(), sorted.end(), 1u);
    for (size_t i = 0; i < streams.size(); ++i) entries[i + 1].name = streams[i].name;
    std::sort(sorted.begin(), sorted.end(),
              [&](uint32_t a, uint32_t b) { return nameLess(entries[a].name, entries[b].name); });
    // Sorting makes equal names neighbours, so comparing each with the one before finds any
    // repeat.
    for (size_t i = 1; i < sorted.size(); ++i)
        if (!nameLess(entries[sorted[i - 1]].name, entries[sorted[i]].name))
            throw std::invalid_argument("compound file: repeated stream name");
    entries[0].child = balancedTree(entries, sorted, 0, sorted.size());

    // Small streams live in 64-byte sectors of the mini stream, the others in sectors of their own.
    uint32_t miniSectors = 0;
    uint32_t bigSectors = 0;
    for (uint64_t n : sizes) {
        if (n < kMiniStreamCutoff)
            miniSectors += sectorsFor(n, kMiniSectorSize);
        else
            bigSectors += sectorsFor(n, kSectorSize);
    }
    // Rounded twice: a single stream of 100 bytes takes 2 mini sectors, 128 bytes, and these take
    // one whole sector.
    const uint32_t miniStreamSectors = sectorsFor(uint64_t{miniSectors} * kMiniSectorSize, kSectorSize);
    const uint32_t miniFatSectors = sectorsFor(uint64_t{miniSectors} * 4, kSectorSize);
    const uint32_t dirSectors = sectorsFor(uint64_t{entries.size()} * kEntrySize, kSectorSize);
    const uint32_t dataSectors = dirSectors + miniFatSectors + miniStreamSectors + bigSectors;

    // The FAT covers every sector, its own and the DIFAT's included; past 109 FAT sectors the
    // header's list continues in DIFAT sectors of 127 entries and a link each.
    uint32_t fatSectors = 0, difatSectors = 0;
    // FAT and DIFAT sectors need FAT entries themselves, so the counts are worked out again until
    // they stand still. With 128 data sectors the first pass gives 1 FAT sector, the second sees
    // 129 and gives 2, the third sees 130 and confirms 2.
    for (;;) {
        const uint32_t f = sectorsFor(uint64_t{dataSectors} + fatSectors + difatSectors, kIdsPerSector);
        const uint32_t d = f > kHeaderDifat ? sectorsFor(f - kHeaderDifat, kIdsPerSector - 1) : 0;
        if (f == fatSectors && d == difatSectors) break;
        fatSectors = f;
        difatSectors = d;
    }

    // Sector order: FAT, DIFAT, directory, mini FAT, mini stream, then the large streams.
    const uint32_t firstDifat = fatSectors;
    const uint32_t firstDir = firstDifat + difatSectors;
    const uint32_t firstMiniFat = firstDir + dirSectors;
    const uint32_t firstMiniStream = firstMiniFat + miniFatSectors;
    // From here on next is the first sector not yet handed out. The total has to be taken before
    // the stream loop moves it.
    uint32_t next = firstMiniStream + miniStreamSectors;
    const uint32_t total = next + bigSectors;

    std::vector<uint32_t> fat(total, kFreeSect);
    for (uint32_t i = 0; i < fatSectors; ++i) fat[i] = kFatSect;
    for (uint32_t i = 0; i < difatSectors; ++i) fat[firstDifat + i] = kDifSect;
    chain(fat, firstDir, dirSectors);
    chain(fat, firstMiniFat, miniFatSectors);
    chain(fat, firstMiniStream, miniStreamSectors);

    std::vector<uint32_t> miniFat(miniSectors, kFreeSect);
    uint32_t nextMini = 0;
    for (size_t i = 0; i < streams.size(); ++i) {
        Entry& e = entries[i + 1];
        e.size = sizes[i];
        // An empty stream owns no sector, and both write loops at the end pass it by.
        if (sizes[i] == 0) {
            e.start = kEndOfChain;
        } else if (sizes[i] < kMiniStreamCutoff) {
            const uint32_t n = sectorsFor(sizes[i], kMiniSectorSize);
            // This start counts mini sectors, not file sectors. They are handed out in stream
            // order, the order in which the small streams are written later.
            e.start = nextMini;
            chain(miniFat, nextMini, n);
            nextMini += n;
        } else {
            const uint32_t n = sectorsFor(sizes[i], kSectorSize);
            e.start = next;
            chain(fat, next, n);
            next += n;
        }
    }
    if (miniSectors > 0) {
        // The root entry stands for the mini stream as a whole, its size counted in full mini
        // sectors. Without small streams it keeps the empty defaults.
        entries[0].start = firstMiniStream;
        entries[0].size = uint64_t{miniSectors} * kMiniSectorSize;
    }

    std::string header(kSectorSize, '\0');
    static const char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    header.replace(0, 8, kSignature, 8);
    put16(header, 24, 0x003E);  // minor version
    put16(header, 26, 0x0003);  // major version: 512-byte sectors
    put16(header, 28, 0xFFFE);  // little-endian
    put16(header, 30, 9);       // sector size 2^9
    put16(header, 32, 6);       // mini sector size 2^6
    put32(header, 44, fatSectors);
    put32(header, 48, firstDir);
    put32(header, 56, kMiniStreamCutoff);
    put32(header, 60, miniFatSectors ? firstMiniFat : kEndOfChain);
    put32(header, 64, miniFatSectors);
    put32(header, 68, difatSectors ? firstDifat : kEndOfChain);
    put32(header, 72, difatSectors);
    // The FAT comes first in the file, so its i-th sector is simply sector i. Numbering starts
    // behind the header: sector n begins at byte (n + 1) * 512.
    for (uint32_t i = 0; i < kHeaderDifat; ++i) put32(header, 76 + 4 * i, i < fatSectors ? i : kFreeSect);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));

    writeTable(out, fat, fatSectors);

    if (difatSectors) {
        std::vector<uint32_t> difat(static_cast<size_t>(difatSectors) * kIdsPerSector, kFreeSect);
        // The header already lists FAT sectors 0 to 108. With 110 of them, one DIFAT sector holds
        // the id 109, and its last slot ends the chain.
        uint32_t fatId = kHeaderDifat;
        for (uint32_t s = 0; s < difatSectors; ++s) {
            for (uint32_t k = 0; k + 1 < kIdsPerSector && fatId < fatSectors; ++k)
                difat[s * kIdsPerSector + k] = fatId++;
            difat[s * kIdsPerSector + kIdsPerSector - 1] =
                s + 1 < difatSectors ? firstDifat + s + 1 : kEndOfChain;
        }
        writeTable(out, difat, difatSectors);
    }

    std::string dir;
    // Entries must go out in index order, since the tree links are indexes. Four fit a sector, so
    // a root and two streams are followed by one unused entry.
    for (const Entry& e : entries) dir += directoryEntry(e);
    while (dir.size() < static_cast<size_t>(dirSectors) * kSectorSize) dir += unusedEntry();
    out.write(dir.data(), static_cast<std::streamsize>(dir.size()));

    if (miniFatSectors) writeTable(out, miniFat, miniFatSectors);

    uint64_t miniWritten = 0;
    for (size_t i = 0; i < streams.size(); ++i) {
        // Must pick the same streams in the same order as the loop that handed out the mini
        // sectors.
        if (sizes[i] == 0 || sizes[i] >= kMiniStreamCutoff) continue;
        writeParts(out, streams[i]);
        pad(out, sizes[i], kMiniSectorSize);
        miniWritten += uint64_t{sectorsFor(sizes[i], kMiniSectorSize)} * kMiniSectorSize;
    }
    // Three mini sectors are 192 bytes, so 320 zeros follow to reach the sector's end.
    pad(out, miniWritten, kSectorSize);

    for (size_t i = 0; i < streams.size(); ++i) {
        if (sizes[i] < kMiniStreamCutoff) continue;
        writeParts(out, streams[i]);
        pad(out, sizes[i], kSectorSize);
    }
}

}  // namespace kv::xls
