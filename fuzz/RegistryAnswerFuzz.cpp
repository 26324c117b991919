// One registry answer read the way its caller reads it. Which answer is chosen at build time
// (KV_FUZZ_ANSWER_*): the herd list, the animal list of a herd, one animal's details, the
// document list and the answer to a usage-change document.
//
// A ConversionError (a value of the wrong kind) is an expected outcome the callers report; any
// other way out, a broken invariant of the records or a sanitizer report is a finding.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "app/core/ResultTables.h"
#include "app/core/TechGroups.h"
#include "framework/core/DateTime.h"
#include "framework/core/Errors.h"
#include "fuzz/FuzzSupport.h"
#include "registry/TdmIRZ_PLUS.h"

using nlohmann::json;

namespace {

std::size_t utf8Chars(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

[[maybe_unused]] void checkPair(const kv::registry::TKodOpisRec& p) {
    require(utf8Chars(p.kod) <= kv::registry::TKodOpisRec::KodLength, "kod longer than its field");
    require(utf8Chars(p.opis) <= kv::registry::TKodOpisRec::OpisLength, "opis longer than its field");
    // The cut never splits a character: the JSON writer (the result file) throws on broken UTF-8.
    (void)json(p.kod).dump();
    (void)json(p.opis).dump();
}

// The envelope helpers see every answer first.
void envelope(const std::string& answer) {
    if (kv::registry::IsErrorEnvelope(answer)) (void)kv::registry::ErrorEnvelopeText(answer);
}

template <class Reader, class List>
void walk(const json& doc, const char* key, Reader read, List& list) {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_array()) return;
    for (const json& element : *it) read(element, list);
}

// The answer gzipped, as a server sends it.
[[maybe_unused]] std::string gzipped(const std::string& text) {
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    require(deflate(&z, Z_FINISH) == Z_STREAM_END, "deflate did not finish");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The list as the transport keeps it when it came gzipped, in pieces of a few hundred bytes.
[[maybe_unused]] kv::registry::PackedAnswer packedAsTheTransportKeepsIt(const std::string& answer) {
    kv::registry::AnswerUnpacker unpacker("gzip", kv::registry::MaxAnswerDepth);
    const std::string bytes = gzipped(answer);
    for (std::size_t at = 0; at < bytes.size(); at += 333)
        require(unpacker.feed(std::string_view(bytes).substr(at, 333)), "gzip of the answer refused");
    require(unpacker.complete(), "gzip of the answer not complete");
    require(unpacker.nestingWithin() == kv::registry::AnswerNestingWithin(answer), "packed nesting differs");
    kv::registry::PackedAnswer packed = unpacker.take();
    require(packed.size() == answer.size() && packed.text() == answer, "packed text differs");
    require(answer.starts_with(packed.head()), "packed head differs");
    require(packed.errorEnvelope() == kv::registry::IsErrorEnvelope(answer), "packed envelope differs");
    return packed;
}

// The download reads the herd and animal lists as the parser goes: the same records and the
// same first error as reading the whole tree, and the same document around the list; read
// from the answer kept gzipped, the same again.
template <class List, class Reader, class Id>
[[maybe_unused]] void streamedAsTree(const std::string& answer, const json& doc, const char* key, Reader read,
                                     Id id) {
    List fromTree, streamed;
    bool treeFailed = false;
    std::string treeError, streamError;
    try {
        walk(doc, key, read, fromTree);
    } catch (const kv::ConversionError& e) {
        treeFailed = true;
        treeError = e.what();
    }
    std::exception_ptr error;
    const json rest = kv::registry::ParseAnswerReadingList(
        answer, key, [&] { streamed.clear(); }, [&](const json& e) { read(e, streamed); }, error);
    require(rest.is_discarded() == doc.is_discarded(), "streamed parse differs in validity");
    List unpacked;
    std::exception_ptr unpackedError;
    const json unpackedRest = kv::registry::ParseAnswerReadingList(
        packedAsTheTransportKeepsIt(answer), key, [&] { unpacked.clear(); },
        [&](const json& e) { read(e, unpacked); }, unpackedError);
    // Documents deeper than the program lets through are compared by validity only: comparing
    // the trees recurses as deep as they go.
    require(unpackedRest.is_discarded() == rest.is_discarded() &&
                (rest.is_discarded() || !kv::registry::AnswerNestingWithin(answer) || unpackedRest == rest),
            "packed parse differs from the plain one");
    require(static_cast<bool>(unpackedError) == static_cast<bool>(error),
            "packed parse differs in its error");
    require(unpacked.size() == streamed.size(), "packed list differs in length");
    for (std::size_t i = 0; i < unpacked.size(); ++i)
        require(id(unpacked[i]) == id(streamed[i]), "packed record differs");
    if (!doc.is_object()) return;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const kv::ConversionError& e) {
            streamError = e.what();
        }
    }
    require(treeFailed == static_cast<bool>(error) && treeError == streamError, "streamed error differs");
    require(kv::registry::AnswerKomunikat(rest) == kv::registry::AnswerKomunikat(doc),
            "streamed komunikat differs");
    if (treeFailed) return;
    require(streamed.size() == fromTree.size(), "streamed list differs in length");
    for (std::size_t i = 0; i < streamed.size(); ++i)
        require(id(streamed[i]) == id(fromTree[i]), "streamed record differs");
}

void readAnswer(const std::string& answer) {
    envelope(answer);
    // The transport refuses an answer nested deeper than the limit; the readers below get the
    // rest, and must also survive a deep one parsed without that check.
    (void)kv::registry::AnswerNestingWithin(answer);
    const json doc = json::parse(answer, nullptr, false);
#if defined(KV_FUZZ_ANSWER_HERDS)
    streamedAsTree<kv::registry::TStadoList>(answer, doc, "dzialalnosc",
                                             kv::registry::TdmIRZ_PLUS::Get_StadaClasses,
                                             [](const kv::registry::TStadoClass& h) {
                                                 return h.numerDzialalnosci + "|" + h.stanDzialalnosci.kod;
                                             });
#elif defined(KV_FUZZ_ANSWER_ANIMALS)
    streamedAsTree<kv::registry::TZZIInfoList>(answer, doc, "listaZwierzeta",
                                               kv::registry::TdmIRZ_PLUS::ZZI_Get_InfoClasses,
                                               [](const kv::registry::TZZIInfoClass& a) {
                                                   return a.numerIdentyfikacyjnyZwierzecia + "|" + a.plec.kod;
                                               });
#endif
    if (!doc.is_object()) return;
    if (auto komunikat = kv::registry::AnswerKomunikat(doc)) {
        (void)komunikat->size();
#if !defined(KV_FUZZ_ANSWER_SUBMISSION)
        return;
#endif
    }

#if defined(KV_FUZZ_ANSWER_HERDS)
    kv::registry::TStadoList herds;
    walk(doc, "dzialalnosc", kv::registry::TdmIRZ_PLUS::Get_StadaClasses, herds);
    for (const auto& h : herds) {
        checkPair(h.stanDzialalnosci);
        checkPair(h.typDzialalnosci);
        (void)h.numerDzialalnosci.find('-');
    }
#elif defined(KV_FUZZ_ANSWER_ANIMALS)
    // The read-out of a herd: every animal gets its age, one row in the total and the herd's
    // table, and is counted into one group of each; the counts must add up to the rows.
    kv::registry::TZZIInfoList animals;
    walk(doc, "listaZwierzeta", kv::registry::TdmIRZ_PLUS::ZZI_Get_InfoClasses, animals);
    if (animals.empty()) return;
    kv::core::ResultTables tables;
    kv::core::TechGroups groups(tables);
    groups.PreFill_Tables({true, true, true}, kv::core::AgeThresholds{});
    const int slot = tables.takeSlot("001");
    kv::fuzz::QuietUser user;
    const kv::TDateTime welfare = *kv::parseIsoDate("2023-05-15");
    int rows = 0;
    for (auto& animal : animals) {
        checkPair(animal.plec);
        checkPair(animal.kierunekUzytkownia);
        animal.wiek = kv::core::MyMonthsBetween(welfare, animal.dataUrodzenia);
        bool added = tables.mdRZ_Add(tables.mdRZ00(), animal, animal.wiek, "001", false, user);
        if (added) added = tables.mdRZ_Add(tables.mdRZ(slot), animal, animal.wiek, "001", std::nullopt, user);
        if (added) {
            groups.classify(animal, slot, animals, welfare);
            ++rows;
        }
    }
    for (kv::core::MemTable* t : {&tables.mdGT00(), &tables.mdGT(slot)}) {
        const int field = t->requireField("Ilosc");
        int sum = 0;
        for (int r = 0; r < t->recordCount(); ++r)
            if (const kv::core::FieldValue v = t->cell(r, field); std::holds_alternative<int>(v))
                sum += std::get<int>(v);
        require(sum == rows, "group counts differ from the read-out rows");
    }
#elif defined(KV_FUZZ_ANSWER_ANIMAL)
    const kv::registry::TZZIInfoClass z = kv::registry::TdmIRZ_PLUS::ZZI_Get_InfoClass(doc);
    checkPair(z.plec);
    checkPair(z.gatunek);
    (void)kv::core::MyMonthsBetween(*kv::parseIsoDate("2023-05-15"), z.dataUrodzenia);
#elif defined(KV_FUZZ_ANSWER_DOCUMENTS)
    kv::registry::TDokumInfOgolneList list;
    walk(doc, "dokumenty", kv::registry::TdmIRZ_PLUS::Get_Dokumenty_InfOgolne, list);
    for (const auto& d : list)
        if (d.dataZlozeniaDokumentu != kv::NoDate) (void)kv::formatDate(d.dataZlozeniaDokumentu);
#elif defined(KV_FUZZ_ANSWER_SUBMISSION)
    kv::registry::TBladList bledy;
    walk(doc, "bledy", kv::registry::TdmIRZ_PLUS::Get_Bledy, bledy);
    std::string text;
    for (const auto& b : bledy) text += "KB: " + b.kodBledu + "->" + b.komunikat + "; ";
    (void)kv::registry::TdmIRZ_PLUS::HasValue(doc, "numerDokumentu");
#else
#error "choose an answer with KV_FUZZ_ANSWER_*"
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    try {
        readAnswer(answer);
    } catch (const kv::ConversionError&) {
        // A member of the wrong kind: the download reports it and ends.
    }
    return 0;
}
