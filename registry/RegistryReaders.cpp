// The JSON readers of the client module: the presence rule and the value conversions.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

#include "framework/core/Utf8.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv::registry {

using nlohmann::json;

namespace {

// Gives a pointer into the object, valid only while the document lives and is not changed.
// Anything but an object gives null, so callers may pass any JSON value; a member that is present
// but holds JSON null still gives a pointer.
const json* member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// How deep arrays and objects nest under the value, walked without recursion.
int nestingOf(const json& v, int limit) {
    struct Level {
        const json* node;
        int depth;
    };
    // A stack of its own instead of recursion, so that a hostile depth cannot exhaust the call
    // stack. For [[1]] the outer array counts 1, the inner 2 and the number nothing, so the result
    // is 2; a scalar gives 0 and an empty array 1.
    std::vector<Level> pending{{&v, 0}};
    int deepest = 0;
    while (!pending.empty()) {
        Level l = pending.back();
        pending.pop_back();
        if (!l.node->is_structured()) continue;
        const int depth = l.depth + 1;
        deepest = std::max(deepest, depth);
        // The walk ends at the first level past the limit: the result is then limit + 1, not the
        // true depth, which is enough for a caller that only compares.
        if (deepest > limit) return deepest;
        for (const json& child : *l.node) pending.push_back({&child, depth});
    }
    return deepest;
}

// A string comes back without quotes, everything else as compact JSON text. Reader's text methods
// let no array or object through to here, so the depth check matters for the error path and for
// the callers that hand over a raw member.
std::string valueText(const json& v, std::string_view key) {
    if (v.is_string()) return v.get<std::string>();
    // The writer recurses once per level; a value nested deeper is refused, not written.
    if (v.is_structured() && nestingOf(v, MaxAnswerDepth) > MaxAnswerDepth)
        throw ConversionError(std::string(key),
                              "(zagnieżdżenie głębsze niż " + std::to_string(MaxAnswerDepth) + " poziomów)");
    // With the replace handler, bytes that are not valid UTF-8 become the replacement character;
    // the default handler would throw in the middle of writing a message.
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Ends the reading of the whole record with the member's name and its offending value. A value
// nested too deep makes valueText throw first, but that is a ConversionError for the same key as
// well.
[[noreturn]] void fail(std::string_view key, const json& v) {
    throw ConversionError(std::string(key), valueText(v, key));
}

// A decimal number written as text, with a point whatever the locale (the windows run under
// the user's, whose separator may be a comma): blanks around it and a leading "+" are allowed,
// nothing else (no hexadecimal, no infinities).
bool parseNumberText(const std::string& text, double& out) {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
    // from_chars takes no leading plus, so it is skipped here: " +12.5 " reads as 12.5. It stays
    // in front of a minus, which makes "+-5" fail, and a lone "+" fails too.
    if (begin < end && *begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
    // Empty or blank text is no number. As an empty string counts as a value for HasValue, a
    // numeric member holding "" ends in a ConversionError and is not treated as missing.
    if (begin == end) return false;
    double d = 0;
    auto [stop, error] = std::from_chars(begin, end, d, std::chars_format::general);
    // The number must reach the end of the text: "12,5" stops at the comma and "0x10" at the x, so
    // both are refused. from_chars itself accepts "inf" and "nan", hence the test for a finite
    // result.
    if (error != std::errc() || stop != end || !std::isfinite(d)) return false;
    out = d;
    return true;
}

// Each reader leaves the field as it is when the member holds no value.
struct Reader {
    // Only a reference: the JSON element must outlive the Reader, which is why one is made per
    // element and never stored.
    const json& object;

    // Null stands for a missing member and equally for null, an array or an object, so to the
    // scalar readers below these all mean "leave the field alone".
    const json* value(std::string_view key) const {
        const json* v = member(object, key);
        return TdmIRZ_PLUS::HasValue(v) ? v : nullptr;
    }

    // An empty string is a value and overwrites the field. Numbers and booleans are accepted too
    // and stored as their JSON text, so 15 becomes "15".
    void text(std::string_view key, std::string& field) const {
        if (const json* v = value(key)) field = valueText(*v, key);
    }

    // Takes a JSON number or a number written as text; a boolean or unreadable text throws. The
    // field is assigned only after the conversion succeeded, so it never holds half a result.
    void real(std::string_view key, double& field) const {
        const json* v = value(key);
        if (!v) return;
        double d = 0;
        if (v->is_number())
            d = v->get<double>();
        else if (!v->is_string() || !parseNumberText(v->get<std::string>(), d))
            fail(key, *v);
        field = d;
    }

    void whole(std::string_view key, std::int32_t& field) const {
        const json* v = value(key);
        if (!v) return;
        double d = 0;
        // The unsigned case must come first, since is_number_integer is true for unsigned numbers
        // as well: read as a signed 64-bit value, 18446744073709551615 would turn into -1 and pass
        // the range check below.
        if (v->is_number_unsigned()) {
            if (v->get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                fail(key, *v);
            field = static_cast<std::int32_t>(v->get<std::uint64_t>());
            return;
        }
        if (v->is_number_integer()) {
            auto i = v->get<std::int64_t>();
            if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
                fail(key, *v);
            field = static_cast<std::int32_t>(i);
            return;
        }
        if (v->is_number())
            d = v->get<double>();
        else if (!v->is_string() || !parseNumberText(v->get<std::string>(), d))
            fail(key, *v);
        // Fractions are rounded, halves away from zero: 2.5 gives 3 and -2.5 gives -3. The range
        // is checked after rounding, so 2147483647.4 is accepted and 2147483647.5 is not, and
        // before the cast, which is undefined for a value that does not fit.
        d = std::round(d);
        if (d < std::numeric_limits<std::int32_t>::min() || d > std::numeric_limits<std::int32_t>::max())
            fail(key, *v);
        field = static_cast<std::int32_t>(d);
    }

    // Any number other than 0 means true. A string is refused, even "true" or "1", unlike in the
    // numeric readers, which accept numbers written as text.
    void yesNo(std::string_view key, bool& field) const {
        const json* v = value(key);
        if (!v) return;
        if (v->is_boolean())
            field = v->get<bool>();
        else if (v->is_number())
            field = v->get<double>() != 0.0;
        else
            fail(key, *v);
    }

    // Only a string that parseIsoDate understands is accepted; a number, a boolean or an
    // unreadable text throws instead of leaving the field without a date unnoticed.
    void date(std::string_view key, TDateTime& field) const {
        const json* v = value(key);
        if (!v) return;
        std::optional<TDateTime> d;
        if (v->is_string()) d = parseIsoDate(v->get<std::string>());
        if (!d) fail(key, *v);
        field = *d;
    }

    void pair(std::string_view key, TKodOpisRec& field) const {
        // Looked up with member, not value, because the presence rule refuses objects and would
        // hide every pair.
        const json* v = member(object, key);
        if (!v || !v->is_object()) return;
        Reader inner{*v};
        // Both halves start empty and replace the field together: {"kod":"PL"} sets kod and clears
        // opis. Only a missing member, or one that is not an object, leaves the field as it was.
        std::string kod, opis;
        inner.text("kod", kod);
        inner.text("opis", opis);
        // Longer texts are shortened to the record's lengths without an error.
        field.kod = utf8Left(kod, TKodOpisRec::KodLength);
        field.opis = utf8Left(opis, TKodOpisRec::OpisLength);
    }

    // Read without the presence test: missing or null give an empty text.
    void plainText(std::string_view key, std::string& field) const {
        const json* v = member(object, key);
        // Unlike text, this always assigns, so an old content of the field does not survive; an
        // array or object gives an empty text too.
        field = v && TdmIRZ_PLUS::HasValue(v) ? valueText(*v, key) : std::string();
    }

    template <class List, class ElementReader>
    void list(std::string_view key, List& dest, ElementReader read) const {
        // A missing member or one that is not an array adds nothing. Elements are appended to what
        // dest already holds, and an exception from read passes through, with the elements before
        // it left in dest.
        const json* v = member(object, key);
        if (!v || !v->is_array()) return;
        for (const json& element : *v) read(element, dest);
    }
};

}  // namespace

bool TdmIRZ_PLUS::HasValue(const json* node) {
    // The presence rule itself: "", 0 and false are values, while a missing member, null, arrays
    // and objects are not. The readers' choice between keeping a default and converting rests on
    // it.
    return node && (node->is_string() || node->is_number() || node->is_boolean());
}

bool TdmIRZ_PLUS::HasValue(const json& object, std::string_view key) {
    return HasValue(member(object, key));
}

// Builds one herd from one element of the answer. Each nested list is filled by the function named
// in its r.list call, which has the same shape as this one: an element and the list to append to.
// A member that does not convert throws from any depth, and since the herd is appended last, the
// list then stays as it was.
void TdmIRZ_PLUS::Get_StadaClasses(const json& element, TStadoList& list) {
    Reader r{element};
    TStadoClass s;
    r.plainText("numerProducenta", s.numerProducenta);
    r.plainText("numerDzialalnosci", s.numerDzialalnosci);
    r.pair("typDzialalnosci", s.typDzialalnosci);
    r.pair("rodzajDzialalnosci", s.rodzajDzialalnosci);
    r.pair("stanDzialalnosci", s.stanDzialalnosci);
    r.date("dataObowiazywaniaOdStan", s.dataObowiazywaniaOdStan);
    r.date("dataObowiazywaniaDoStan", s.dataObowiazywaniaDoStan);
    r.text("stanOpis", s.stanOpis);
    r.date("dataZarejestrowania", s.dataZarejestrowania);
    r.date("dataWyrejestrowania", s.dataWyrejestrowania);
    r.text("weterynaryjnyNumerIdentyfikacyjny", s.weterynaryjnyNumerIdentyfikacyjny);
    r.date("dataWydaniaDecyzji", s.dataWydaniaDecyzji);
    r.yesNo("czyDzierzawaRzezni", s.czyDzierzawaRzezni);
    r.text("numerRzezniDzierzawa", s.numerRzezniDzierzawa);
    r.date("dzierzawaOdDaty", s.dzierzawaOdDaty);
    r.date("dzierzawaDoDaty", s.dzierzawaDoDaty);
    r.yesNo("zalacznikZDecyzjaPLW", s.zalacznikZDecyzjaPLW);
    r.pair("przyczynaZmianyStanu", s.przyczynaZmianyStanu);
    r.pair("adresDzialalnosciWojewodztwo", s.adresDzialalnosciWojewodztwo);
    r.pair("adresDzialalnosciPowiat", s.adresDzialalnosciPowiat);
    r.pair("adresDzialalnosciGmina", s.adresDzialalnosciGmina);
    r.pair("adresDzialalnosciMiejscowosc", s.adresDzialalnosciMiejscowosc);
    r.pair("adresDzialalnosciUlica", s.adresDzialalnosciUlica);
    r.text("adresDzialalnosciNrDomu", s.adresDzialalnosciNrDomu);
    r.text("adresDzialalnosciNrLokalu", s.adresDzialalnosciNrLokalu);
    r.text("adresDzialalnosciKodPocztowy", s.adresDzialalnosciKodPocztowy);
    r.text("adresDzialalnosciPoczta", s.adresDzialalnosciPoczta);
    r.text("telefonStacjonarny", s.telefonStacjonarny);
    r.text("telefonKomorkowy", s.telefonKomorkowy);
    r.text("adresEmail", s.adresEmail);
    // The address coordinates keep their fractions, unlike those of buildings and pasture points,
    // which are read as whole numbers.
    r.real("adresDzialalnosciPozycjaX", s.adresDzialalnosciPozycjaX);
    r.real("adresDzialalnosciPozycjaY", s.adresDzialalnosciPozycjaY);
    // Filled straight into the herd being built, so one bad building refuses the whole herd and
    // not just that building.
    r.list("listaBudynkow", s.listaBudynkow, Get_Stada_DaneBudynku);
    r.list("listaDeklarowanychGatunkow", s.listaDeklarowanychGatunkow, Get_Stada_DaneDeklarowanychGatunkow);
    r.list("listaSystemowUtrzymywaniaZwierzat", s.listaSystemowUtrzymywaniaZwierzat,
           Get_Stada_DaneSystemowUtrzymywaniaZwierzat);
    r.list("zwierzetaWDzialalnosci", s.zwierzetaWDzialalnosci, Get_Stada_DaneZwierzetaWDzialalnosci);
    r.list("listaOsobOpiekujacychSieZwierzetami", s.listaOsobOpiekujacychSieZwierzetami,
           Get_Stada_DaneOsobyOpiekujacejSieZwierzetami);
    r.list("przydzieloneIdentyfikatory", s.przydzieloneIdentyfikatory,
           Get_Stada_DanePrzydzieloneIdentyfikatory);
    r.list("listaPastwisk", s.listaPastwisk, Get_Stada_Danepastwiska);
    r.list("stanDzialalnosciDlaGatunku", s.stanDzialalnosciDlaGatunku, Get_Stada_StanyDzialalnosciDlaGatunku);
    r.list("listaDzialekEwidencyjnych", s.listaDzialekEwidencyjnych, Get_Stada_DaneDzialkiEwidencyjnej);
    // Must stay the last step: s is moved from here, and an earlier append would leave a partly
    // read herd in the list after an exception.
    list.push_back(std::move(s));
}

// Positions are read as whole numbers, so a fraction such as 100.6 is rounded to 101, and one
// outside the 32-bit range throws.
void TdmIRZ_PLUS::Get_Stada_DaneBudynku(const json& element, std::vector<TStadoBudynekClass>& list) {
    Reader r{element};
    TStadoBudynekClass b;
    r.whole("lp", b.lp);
    r.whole("budynekPozycjaX", b.budynekPozycjaX);
    r.whole("budynekPozycjaY", b.budynekPozycjaY);
    list.push_back(std::move(b));
}

// An element that is not an object still adds an entry with its default fields, because every
// lookup in it finds nothing; the other element readers here behave the same way.
void TdmIRZ_PLUS::Get_Stada_DaneDeklarowanychGatunkow(const json& element,
                                                      std::vector<TStadoDeklarowanyGatunkowClass>& list) {
    Reader r{element};
    TStadoDeklarowanyGatunkowClass g;
    r.whole("lp", g.lp);
    r.pair("gatunek", g.gatunek);
    list.push_back(std::move(g));
}

void TdmIRZ_PLUS::Get_Stada_DaneSystemowUtrzymywaniaZwierzat(
    const json& element, std::vector<TStadoSystemuUtrzymywaniaZwierzatClass>& list) {
    Reader r{element};
    TStadoSystemuUtrzymywaniaZwierzatClass s;
    r.whole("lp", s.lp);
    r.date("dataZakonczeniaZaprzestaniaDzialalnosci", s.dataZakonczeniaZaprzestaniaDzialalnosci);
    r.pair("gatunek", s.gatunek);
    r.pair("systemUtrzymaniaZwierzat", s.systemUtrzymaniaZwierzat);
    r.pair("technologiaProdukcji", s.technologiaProdukcji);
    list.push_back(std::move(s));
}

// The counts may come as numbers or as text, "12" and 12 giving the same, while
// zablokowaneZwierzeta has to be a boolean or a number.
void TdmIRZ_PLUS::Get_Stada_DaneZwierzetaWDzialalnosci(
    const json& element, std::vector<TStadoZwierzeciaWDzialalnosciClass>& list) {
    Reader r{element};
    TStadoZwierzeciaWDzialalnosciClass z;
    r.pair("gatunek", z.gatunek);
    r.pair("statusGatunku", z.statusGatunku);
    r.whole("liczbaZwierzat", z.liczbaZwierzat);
    r.whole("liczbaNieprawidlowosci", z.liczbaNieprawidlowosci);
    r.yesNo("zablokowaneZwierzeta", z.zablokowaneZwierzeta);
    list.push_back(std::move(z));
}

// The identifying numbers and the postal code are kept as text, so leading zeros survive when the
// registry sends them as strings.
void TdmIRZ_PLUS::Get_Stada_DaneOsobyOpiekujacejSieZwierzetami(
    const json& element, std::vector<TStadoOsobaOpiekujacSieZwierzetamiClass>& list) {
    Reader r{element};
    TStadoOsobaOpiekujacSieZwierzetamiClass o;
    r.whole("lp", o.lp);
    r.pair("typOsoby", o.typOsoby);
    r.text("pesel", o.pesel);
    r.text("nip", o.nip);
    r.text("regon", o.regon);
    r.pair("kraj", o.kraj);
    r.pair("wojewodztwo", o.wojewodztwo);
    r.pair("powiat", o.powiat);
    r.pair("gmina", o.gmina);
    r.pair("miejscowosc", o.miejscowosc);
    r.pair("ulica", o.ulica);
    r.text("posesja", o.posesja);
    r.text("lokal", o.lokal);
    r.text("kodPocztowy", o.kodPocztowy);
    r.text("poczta", o.poczta);
    r.yesNo("zgodaNaKomunikacjeElektroniczna", o.zgodaNaKomunikacjeElektroniczna);
    r.text("numerTelefonu", o.numerTelefonu);
    r.yesNo("producentJestWlascicielem", o.producentJestWlascicielem);
    r.text("numerWlascicielaLubProducentaEP", o.numerWlascicielaLubProducentaEP);
    r.text("nazwiskoNazwa", o.nazwiskoNazwa);
    r.text("imieNazwaSkrocona", o.imieNazwaSkrocona);
    r.text("numerPaszportuLubInnegoDokumentu", o.numerPaszportuLubInnegoDokumentu);
    r.text("adresEmail", o.adresEmail);
    list.push_back(std::move(o));
}

void TdmIRZ_PLUS::Get_Stada_DanePrzydzieloneIdentyfikatory(
    const json& element, std::vector<TStadoPrzydzieloneIdentyfikatoryClass>& list) {
    Reader r{element};
    TStadoPrzydzieloneIdentyfikatoryClass p;
    r.pair("gatunek", p.gatunek);
    r.whole("liczbaIdentyfikatorowPrzydzielonych", p.liczbaIdentyfikatorowPrzydzielonych);
    r.whole("liczbaIdentyfikatorowWykorzystanych", p.liczbaIdentyfikatorowWykorzystanych);
    // A yes/no field: the registry's count of duplicates counts as true when it is not 0.
    r.yesNo("liczbaDuplikatow", p.liczbaDuplikatow);
    list.push_back(std::move(p));
}

void TdmIRZ_PLUS::Get_Stada_Danepastwiska(const json& element, std::vector<TStadoPastwiskoClass>& list) {
    Reader r{element};
    TStadoPastwiskoClass p;
    r.whole("lp", p.lp);
    r.text("opisPastwiska", p.opisPastwiska);
    // The second level of nesting: the points go into this pasture's own list, and a point that
    // fails to convert stops the pasture, and with it the herd, from being appended.
    r.list("listaPunktowPolozenia", p.listaPunktowPolozenia, Get_Stada_DanePunktuPolozenia);
    list.push_back(std::move(p));
}

void TdmIRZ_PLUS::Get_Stada_DanePunktuPolozenia(const json& element,
                                                std::vector<TStadoPastwiskoPunktPolozeniaClass>& list) {
    Reader r{element};
    TStadoPastwiskoPunktPolozeniaClass p;
    r.whole("lp", p.lp);
    r.whole("pozycjaX", p.pozycjaX);
    r.whole("pozycjaY", p.pozycjaY);
    r.pair("wojewodztwo", p.wojewodztwo);
    r.pair("powiat", p.powiat);
    r.pair("gmina", p.gmina);
    // A point has no precinct or sheet number of its own: the first of these two texts carries
    // the sheet number when a precinct number is given, the second the point's own number when
    // a sheet number is given.
    if (r.value("numerObrebuEwidencyjnego")) r.text("numerArkuszaMapy", p.numerObrebuEwidencyjnego);
    r.text("nazwaObrebuEwidencyjnego", p.nazwaObrebuEwidencyjnego);
    if (r.value("numerArkuszaMapy")) r.text("numerPunktuPolozenia", p.numerArkuszaMapy);
    r.text("numerDzialkiEwidencyjnej", p.numerDzialkiEwidencyjnej);
    list.push_back(std::move(p));
}

void TdmIRZ_PLUS::Get_Stada_StanyDzialalnosciDlaGatunku(
    const json& element, std::vector<TStadoStanDzialalnosciDlaGatunkuClass>& list) {
    Reader r{element};
    TStadoStanDzialalnosciDlaGatunkuClass s;
    r.whole("lp", s.lp);
    r.pair("gatunek", s.gatunek);
    r.pair("stanDzialalnosciDlaGatunku", s.stanDzialalnosciDlaGatunku);
    r.text("opisStanu", s.opisStanu);
    r.pair("przyczynaZmiany", s.przyczynaZmiany);
    r.date("dataOd", s.dataOd);
    r.date("dataDo", s.dataDo);
    list.push_back(std::move(s));
}

// The precinct, sheet and parcel texts are each read under their own name and independently of one
// another, unlike in the point reader above.
void TdmIRZ_PLUS::Get_Stada_DaneDzialkiEwidencyjnej(const json& element,
                                                    std::vector<TStadoDzialkaEwidencyjnaClass>& list) {
    Reader r{element};
    TStadoDzialkaEwidencyjnaClass d;
    r.whole("lp", d.lp);
    r.pair("wojewodztwo", d.wojewodztwo);
    r.pair("powiat", d.powiat);
    r.pair("gmina", d.gmina);
    r.text("numerObrebuEwidencyjnego", d.numerObrebuEwidencyjnego);
    r.text("nazwaObrebuEwidencyjnego", d.nazwaObrebuEwidencyjnego);
    r.text("numerArkuszaMapy", d.numerArkuszaMapy);
    r.text("numerDzialkiEwidencyjnej", d.numerDzialkiEwidencyjnej);
    list.push_back(std::move(d));
}

// Reads one animal and returns it by value, so it serves a single answer as well as the elements
// of a list (ZZI_Get_InfoClasses). Missing members keep the defaults of TZZIInfoClass; one that
// does not convert throws and no animal is returned.
TZZIInfoClass TdmIRZ_PLUS::ZZI_Get_InfoClass(const json& object) {
    Reader r{object};
    TZZIInfoClass z;
    r.text("numerIdentyfikacyjnyZwierzecia", z.numerIdentyfikacyjnyZwierzecia);
    // Two names feed the same field. When both are present this later one wins, and when it is
    // absent the number read above stays, so the order of the two lines matters.
    r.text("numerIdentyfikacyjnyRejestrowanegoZwierzecia", z.numerIdentyfikacyjnyZwierzecia);
    r.whole("lp", z.lp);
    r.date("dataUrodzenia", z.dataUrodzenia);
    r.date("dataPrzybyciaDoDzialalnosci", z.dataPrzybyciaDoDzialalnosci);
    r.date("dataWyrejestrowania", z.dataWyrejestrowania);
    r.text("numerDzialalnosci", z.numerDzialalnosci);
    r.text("poprzedniNumerIdentyfikacyjny", z.poprzedniNumerIdentyfikacyjny);
    r.text("numerIdentyfikacyjnyMatki", z.numerIdentyfikacyjnyMatki);
    r.text("numerIdentyfikacyjnyDawczyni", z.numerIdentyfikacyjnyDawczyni);
    r.text("numerIdentyfikacyjnyDawcy", z.numerIdentyfikacyjnyDawcy);
    r.text("stanLancuchaPrzemieszczen", z.stanLancuchaPrzemieszczen);
    r.text("sposobOznakowania", z.sposobOznakowania);
    r.yesNo("czyMatka", z.czyMatka);
    r.real("masaCialaZwierzecia", z.masaCialaZwierzecia);
    r.real("masaTuszy", z.masaTuszy);
    r.pair("gatunek", z.gatunek);
    r.pair("podgatunek", z.podgatunek);
    r.pair("kodRasy", z.kodRasy);
    r.pair("plec", z.plec);
    r.pair("statusZwierzecia", z.statusZwierzecia);
    r.pair("typUzytkowy", z.typUzytkowy);
    r.pair("aktualnyStatusEpizootyczny", z.aktualnyStatusEpizootyczny);
    r.pair("rodzajDawczyni", z.rodzajDawczyni);
    r.pair("rodzajDawcy", z.rodzajDawcy);
    r.pair("kierunekUzytkownia", z.kierunekUzytkownia);
    r.pair("historiaZdarzen", z.historiaZdarzen);
    r.list("srodkiIdentyfikacji", z.srodkiIdentyfikacji, ZZI_Get_Info_SrodkiIdentyfikacji);
    return z;
}

// Reads the one flag without building a whole animal, so an unreadable date elsewhere in the
// object cannot make it fail. Missing or null gives false; a string still throws.
bool TdmIRZ_PLUS::ZZI_Get_CzyMatka(const json& object) {
    bool czyMatka = false;
    Reader{object}.yesNo("czyMatka", czyMatka);
    return czyMatka;
}

// A parser callback that keeps the tree small: refusing a key makes the parser drop that member
// together with its value. Only keys of the outermost object are judged, so what lies inside a
// kept member stays whole. The two names kept are those that ZZI_Get_CzyMatka and AnswerKomunikat
// look up.
bool TdmIRZ_PLUS::ZZI_DetailsMembersOnly(int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1) return parsed == "czyMatka" || parsed == "komunikat";
    return true;
}

// Gives ZZI_Get_InfoClass the shape of an element reader. The animal is complete before it is
// appended, so a throw leaves the list unchanged.
void TdmIRZ_PLUS::ZZI_Get_InfoClasses(const json& element, TZZIInfoList& list) {
    list.push_back(ZZI_Get_InfoClass(element));
}

void TdmIRZ_PLUS::ZZI_Get_Info_SrodkiIdentyfikacji(const json& element,
                                                   std::vector<TZZIInfoSrodekIdentyfikacjiClass>& list) {
    Reader r{element};
    TZZIInfoSrodekIdentyfikacjiClass s;
    r.pair("rodzajSrodkaIdentyfikacji", s.rodzajSrodkaIdentyfikacji);
    r.text("lokalizacjaTranspondera", s.lokalizacjaTranspondera);
    r.whole("numerDuplikatu", s.numerDuplikatu);
    r.date("dataObowiazywaniaOd", s.dataObowiazywaniaOd);
    list.push_back(std::move(s));
}

// Both texts are read with plainText, so an entry with a null or missing code is still listed,
// with an empty text. No conversion here can fail, and an error report is not lost over its own
// form.
void TdmIRZ_PLUS::Get_Bledy(const json& element, TBladList& list) {
    Reader r{element};
    TBladClass b;
    r.plainText("kodBledu", b.kodBledu);
    r.plainText("komunikat", b.komunikat);
    list.push_back(std::move(b));
}

// The three dates must be readable when present: one bad date throws and the document is not
// appended, while a missing one keeps its default.
void TdmIRZ_PLUS::Get_Dokumenty_InfOgolne(const json& element, TDokumInfOgolneList& list) {
    Reader r{element};
    TDokumInfOgolneClass d;
    r.text("numerDokumentu", d.numerDokumentu);
    r.text("typDokumentu", d.typDokumentu);
    r.date("dataZlozeniaDokumentu", d.dataZlozeniaDokumentu);
    r.date("dataUtworzenia", d.dataUtworzenia);
    r.date("dataModyfikacji", d.dataModyfikacji);
    r.text("statusDokumentu", d.statusDokumentu);
    r.text("numerKancelaryjny", d.numerKancelaryjny);
    r.text("komorkaOrganizacyjna", d.komorkaOrganizacyjna);
    list.push_back(std::move(d));
}

// The mark is looked for anywhere, not only at the start. It cannot occur in valid JSON, where a
// tab inside a string has to be escaped and a bare ERR is no token.
bool IsErrorEnvelope(const std::string& answer) {
    return answer.find("\tERR\t") != std::string::npos;
}

// Cuts by position without looking for the mark, so it makes sense only after IsErrorEnvelope said
// yes. A text of four characters or fewer gives an empty one.
std::string ErrorEnvelopeText(const std::string& answer) {
    return answer.size() > 4 ? answer.substr(4) : std::string();
}

// No value means that the member is missing or null, or that the answer is no object; an empty
// string is still returned as a text. An array or object is written out as JSON, and throws
// ConversionError when nested too deep.
std::optional<std::string> AnswerKomunikat(const json& answer) {
    const json* v = member(answer, "komunikat");
    if (!v || v->is_null()) return std::nullopt;
    return valueText(*v, "komunikat");
}

// Opens valueText to callers outside this file; the member's name is used only in the exception
// for a value nested too deep.
std::string AnswerValueText(const json& value, std::string_view member) {
    return valueText(value, member);
}

namespace {

// `parse(callback)` runs the parser over the answer's text.
template <class Parse>
json parseReadingList(Parse parse, std::string_view list, const std::function<void()>& restart,
                      const std::function<void(const json&)>& read, std::exception_ptr& error) {
    // Depth as the parser's callback counts it: 0 the document, 1 its members, 2 the list's
    // elements.
    bool inList = false;
    // Whether the last key seen in the outermost object was the list's. It is remembered because
    // the parser reports a key and the start of its value as separate events.
    bool listKey = false;
    // Hands each element of the list to read as soon as it is complete and then drops it from the
    // tree, so that a long list is never held as JSON in full. The other members are built as
    // usual and come back in the result.
    auto callback = [&](int depth, json::parse_event_t event, json& parsed) {
        using Event = json::parse_event_t;
        if (depth == 1) {
            if (event == Event::key) {
                listKey = parsed.is_string() && parsed.get_ref<const std::string&>() == list;
                // A repeated key starts the list over, as the last of equal names wins in a JSON
                // object: for {"l":[1],"l":[2]} read gets 1, restart is called, then read gets 2.
                // The error of the discarded list goes with it. restart also runs at the first
                // occurrence, even when the value turns out to be no array.
                if (listKey) {
                    inList = false;
                    error = nullptr;
                    restart();
                }
            } else if (event == Event::array_start) {
                // Only an array right under the list's key opens the list; an object or a scalar
                // there leaves inList false, and read is not called.
                inList = listKey;
            } else if (event == Event::array_end || event == Event::object_end || event == Event::value) {
                inList = false;
            }
            return true;
        }
        // Events deeper than 2 are let through, so the inner parts of an element are all in place
        // when its own end event arrives.
        if (depth != 2 || !inList) return true;
        // Start events must be let through as well: refusing one would discard the element before
        // it was built.
        if (event != Event::object_end && event != Event::array_end && event != Event::value) return true;
        // After the first failure the remaining elements are dropped unread, but the parse goes
        // on, so the members behind the list still reach the caller.
        if (!error) {
            try {
                read(parsed);
            } catch (...) {
                // The exception is put aside instead of flying out through the parser, which would
                // lose the rest of the answer. It is the caller's to look at and rethrow.
                error = std::current_exception();
            }
        }
        // False removes the finished element from its array, so the list appears empty in the
        // returned document, however many elements were read.
        return false;
    };
    // Cleared before the parse, so that an error left from an earlier call is not taken for one of
    // this answer.
    error = nullptr;
    return parse(json::parser_callback_t(callback));
}

}  // namespace

json ParseAnswerReadingList(const std::string& answer, std::string_view list,
                            const std::function<void()>& restart,
                            const std::function<void(const json&)>& read, std::exception_ptr& error) {
    // The last argument turns the parser's exceptions off: broken JSON gives a discarded value,
    // which the caller must test for. Elements before the break may already have gone to read by
    // then.
    return parseReadingList(
        [&](json::parser_callback_t callback) { return json::parse(answer, callback, false); }, list, restart,
        read, error);
}

json ParseAnswerReadingList(const PackedAnswer& answer, std::string_view list,
                            const std::function<void()>& restart,
                            const std::function<void(const json&)>& read, std::exception_ptr& error) {
    return parseReadingList(
        [&](json::parser_callback_t callback) {
            // Owns the stream that both the iterator and the inflating depend on, so it has to
            // live until parse returns. Where the bytes fail to inflate the text simply ends, and
            // a document cut short that way comes back as a discarded value.
            PackedAnswer::Reader reader(answer);
            return json::parse(reader.begin(), reader.end(), callback, false);
        },
        list, restart, read, error);
}

bool AnswerNestingWithin(std::string_view text, int limit) {
    // A fresh scan fed with the whole text at once; AnswerUnpacker keeps a NestingScan of its own
    // for a text that arrives in pieces. As it works on raw text, it can be asked before anything
    // is parsed.
    NestingScan scan(limit);
    return scan.feed(text);
}

void WriteUTF8(std::string& stream, std::string_view text) {
    // The bytes are appended as they are, neither converted nor checked, so the text has to be
    // UTF-8 already.
    stream.append(text);
}

}  // namespace kv::registry
