/*
 * Finds text on prepared pages and keeps a prepared report in a file. save builds the whole stream
 * in memory and hands it over in one piece; load reads the same fields back in the same order and
 * refuses the file when a count, page size, kind or index is out of range. Styles go before the
 * pages because load checks an item's style index against the styles already read. A change to the
 * fields must be made on the writing and the reading side together, with a new kVersion, since
 * load accepts exactly one version.
 */
#include "outputs/report/PreparedReport.h"

#include <QDataStream>
#include <QIODevice>
#include <QString>

#include "framework/core/AtomicFile.h"
#include "framework/core/Errors.h"
#include "framework/core/InputFile.h"
#include "framework/core/Utf8Path.h"

namespace kv::report {

namespace {

constexpr quint32 kMagic = 0x4B565250;  // "KVRP"
constexpr quint32 kVersion = 1;
// Sanity limits so that a damaged file cannot make us allocate without end.
constexpr quint32 kMaxCount = 50'000'000;

QByteArray bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}
std::string str(const QByteArray& b) {
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

void writeStyle(QDataStream& out, const ItemStyle& s) {
    out << bytes(s.fontFamily) << s.fontSize << s.bold << s.italic << s.underline << s.color << s.fill
        << quint8(s.align) << quint8(s.valign) << s.wordWrap << s.frame << s.frameWidth << s.frameColor;
}

// Alignments are checked before the cast, so the enums hold 0 to 2. The size test is a negated
// range, so a NaN, which fails both comparisons, is refused as well. On false the style may be
// half filled and must be dropped.
bool readStyle(QDataStream& in, ItemStyle& s) {
    QByteArray family;
    quint8 align = 0, valign = 0;
    in >> family >> s.fontSize >> s.bold >> s.italic >> s.underline >> s.color >> s.fill >> align >> valign >>
        s.wordWrap >> s.frame >> s.frameWidth >> s.frameColor;
    s.fontFamily = str(family);
    if (align > 2 || valign > 2 || !(s.fontSize > 0 && s.fontSize < 1000)) return false;
    s.align = static_cast<HAlign>(align);
    s.valign = static_cast<VAlign>(valign);
    return in.status() == QDataStream::Ok;
}

}  // namespace

std::optional<FindHit> PreparedReport::find(const std::string& text, std::optional<FindHit> after) const {
    if (text.empty()) return std::nullopt;
    const QString needle = QString::fromStdString(text);
    int page = 0, item = 0;
    if (after) {
        // The search resumes one item after the hit: page 2, item 4 goes on at page 2, item 5. A
        // default FindHit (-1, -1) starts at page 0, item 0, as no hit does.
        page = std::max(0, after->page);
        item = after->item + 1;
    }
    for (; page < pageCount(); ++page, item = 0) {
        const auto& items = pages[page].items;
        for (; item < static_cast<int>(items.size()); ++item) {
            const auto& it = items[item];
            if (it.kind != ObjectKind::Text || it.text.empty()) continue;
            if (QString::fromStdString(it.text).contains(needle, Qt::CaseInsensitive))
                return FindHit{page, item};
        }
    }
    return std::nullopt;
}

void PreparedReport::save(const std::string& path) const {
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Fixes how the stream encodes its values, floats as doubles included; load must set the same
    // version to read them back.
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << kVersion << bytes(name) << quint32(styles.size());
    for (const auto& s : styles) writeStyle(out, s);
    out << quint32(pages.size());
    for (const auto& p : pages) {
        out << p.width << p.height << quint32(p.items.size());
        for (const auto& it : p.items)
            out << quint8(it.kind) << it.checked << it.style << it.x << it.y << it.w << it.h << it.lineWidth
                << bytes(it.text);
    }
    if (out.status() != QDataStream::Ok) throw IoError("Nie można zapisać raportu \"" + path + "\"", path);
    writeFileAtomically(pathFromUtf8(path),
                        std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
}

PreparedReport PreparedReport::load(const std::string& path) {
    const std::string bytes = readInputFile(pathFromUtf8(path), inputLimit::SavedReport);
    // Shares the memory of bytes without copying it, so that string has to outlive data and the
    // stream reading it.
    const QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_0);
    auto damaged = [&]() -> IoError {
        return IoError("Plik \"" + path + "\" nie jest zapisanym raportem albo jest uszkodzony", path);
    };
    quint32 magic = 0, version = 0, count = 0;
    in >> magic >> version;
    if (magic != kMagic || version != kVersion) throw damaged();
    PreparedReport r;
    QByteArray name;
    in >> name >> count;
    r.name = str(name);
    if (in.status() != QDataStream::Ok || count > 65535) throw damaged();
    r.styles.resize(count);
    for (auto& s : r.styles)
        if (!readStyle(in, s)) throw damaged();
    in >> count;
    if (in.status() != QDataStream::Ok || count > kMaxCount) throw damaged();
    for (quint32 p = 0; p < count; ++p) {
        PreparedPage page;
        quint32 items = 0;
        in >> page.width >> page.height >> items;
        if (in.status() != QDataStream::Ok || items > kMaxCount || !(page.width > 0 && page.width < 10000) ||
            !(page.height > 0 && page.height < 10000))
            throw damaged();
        // Reserves for at most 100000 items whatever the count says. A larger page grows as items
        // are really read, so a false count runs into the end of the data before it takes much
        // memory.
        page.items.reserve(std::min<quint32>(items, 100000));
        for (quint32 i = 0; i < items; ++i) {
            PreparedItem it;
            quint8 kind = 0;
            QByteArray text;
            in >> kind >> it.checked >> it.style >> it.x >> it.y >> it.w >> it.h >> it.lineWidth >> text;
            // From here on the item's index lies inside styles; a file with no styles can
            // therefore hold no items.
            if (in.status() != QDataStream::Ok || kind > 3 || it.style >= r.styles.size()) throw damaged();
            it.kind = static_cast<ObjectKind>(kind);
            it.text = str(text);
            page.items.push_back(std::move(it));
        }
        r.pages.push_back(std::move(page));
    }
    return r;
}

}  // namespace kv::report
