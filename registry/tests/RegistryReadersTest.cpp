// The JSON readers and the request builders, without a server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "framework/core/Codepage.h"
#include "framework/core/IniFile.h"
#include "registry/TdmIRZ_PLUS.h"
#include "standin/testsupport/RegistryData.h"

using nlohmann::json;
using namespace kv::registry;

namespace {

// A value counts when it is a scalar, whatever it holds: the empty string, 0 and false all give
// true. Null, an object, an array and an absent key all give false, so a caller cannot tell a null
// member from a missing one by this check.
TEST(RegistryHasValue, ScalarsCountNullsAndContainersDoNot) {
    const json o = json::parse(R"({"s":"","z":0,"f":false,"n":null,"o":{},"a":[]})");
    struct Case {
        const char* key;
        bool expected;
    } cases[] = {{"s", true},  {"z", true},  {"f", true},       {"n", false},
                 {"o", false}, {"a", false}, {"missing", false}};
    for (const Case& c : cases) EXPECT_EQ(TdmIRZ_PLUS::HasValue(o, c.key), c.expected) << c.key;
    // The form without a key is asked about a value directly, and a null there gets the same
    // answer as the null member "n" above.
    EXPECT_FALSE(TdmIRZ_PLUS::HasValue(nullptr));
}

// An activity that carries only its two numbers still gives one entry. Members absent from the
// JSON leave their fields at the initial values: empty text, NoDate, 0.0, false and empty lists,
// never an error.
TEST(RegistryHerdReader, BareActivityKeepsInitialValues) {
    kv::registry::TStadoList list;
    TdmIRZ_PLUS::Get_StadaClasses(
        json::parse(R"({"numerProducenta":"012345678","numerDzialalnosci":"012345678-001"})"), list);
    // A fatal check, because the reference taken next needs an element to refer to; the field
    // checks after it can fail one by one without ending the test.
    ASSERT_EQ(list.size(), 1u);
    const kv::registry::TStadoClass& s = list[0];
    EXPECT_EQ(s.numerProducenta, "012345678");
    EXPECT_EQ(s.numerDzialalnosci, "012345678-001");
    EXPECT_TRUE(s.stanDzialalnosci.empty());
    EXPECT_EQ(s.dataZarejestrowania, kv::NoDate);
    EXPECT_EQ(s.dzierzawaDoDaty, kv::NoDate);
    EXPECT_EQ(s.adresDzialalnosciPozycjaX, 0.0);
    EXPECT_FALSE(s.czyDzierzawaRzezni);
    EXPECT_TRUE(s.listaBudynkow.empty() && s.listaPastwisk.empty() &&
                s.listaOsobOpiekujacychSieZwierzetami.empty() && s.listaDzialekEwidencyjnych.empty() &&
                s.stanDzialalnosciDlaGatunku.empty() && s.przydzieloneIdentyfikatory.empty() &&
                s.zwierzetaWDzialalnosci.empty() && s.listaSystemowUtrzymywaniaZwierzat.empty() &&
                s.listaDeklarowanychGatunkow.empty());
}

// For text fields a null member and a missing member end the same way, as empty text, and the
// activity is still added to the list.
TEST(RegistryHerdReader, NullProducerNumberGivesEmptyText) {
    kv::registry::TStadoList list;
    TdmIRZ_PLUS::Get_StadaClasses(json::parse(R"({"numerProducenta":null})"), list);
    EXPECT_EQ(list.at(0).numerProducenta, "");
    EXPECT_EQ(list.at(0).numerDzialalnosci, "");
}

// One activity exercises the conversions together: text cut to its limit, numbers given as text
// and text given as numbers, yes/no fields, nested lists, and list members that are no arrays at
// all.
TEST(RegistryHerdReader, ConversionsCutsAndSubLists) {
    const std::string opis250(250, 'o');
    std::string polish;  // 210 two-byte characters: the cut counts characters, not bytes
    for (int i = 0; i < 210; ++i) polish += "ł";
    // In nlohmann brace syntax a list made up only of pairs that begin with a string becomes an
    // object. The members meant as arrays are therefore wrapped in json::array, while the last
    // member below becomes the object {"not":"an array"} on purpose.
    json a = {
        {"numerProducenta", "1"},
        {"numerDzialalnosci", "1-001"},
        {"typDzialalnosci", {{"kod", std::string(40, 'k')}, {"opis", opis250}}},
        {"rodzajDzialalnosci", {{"kod", 12}, {"opis", polish}}},
        {"stanDzialalnosci", {{"kod", "SDZA"}, {"opis", nullptr}}},
        {"dataZarejestrowania", "2024-03-05"},
        {"czyDzierzawaRzezni", 1},
        {"adresDzialalnosciPozycjaX", "21.5"},
        {"telefonKomorkowy", 600100200},
        {"listaBudynkow", json::array({{{"lp", 1}, {"budynekPozycjaX", 12.6}, {"budynekPozycjaY", "7.4"}}})},
        // A yes/no field: a Boolean as sent, a count true when it is not 0.
        {"przydzieloneIdentyfikatory", json::array({{{"liczbaDuplikatow", 0}},
                                                    {{"liczbaDuplikatow", 3}},
                                                    {{"liczbaDuplikatow", true}},
                                                    {{"liczbaDuplikatow", 0.4}}})},
        {"listaPastwisk",
         json::array(
             {{{"lp", 1}, {"opisPastwiska", "Łąka"}, {"listaPunktowPolozenia", json::array()}},
              {{"lp", 2},
               {"listaPunktowPolozenia", json::array({{{"lp", 1},
                                                       {"numerObrebuEwidencyjnego", "0007"},
                                                       {"numerArkuszaMapy", "3"},
                                                       {"numerPunktuPolozenia", "P-9"},
                                                       {"nazwaObrebuEwidencyjnego", "Wola"},
                                                       {"numerDzialkiEwidencyjnej", "12/4"}},
                                                      {{"lp", 2}, {"numerPunktuPolozenia", "P-10"}}})}}})},
        {"listaOsobOpiekujacychSieZwierzetami", nullptr},
        {"listaDzialekEwidencyjnych", {{"not", "an array"}}},
    };
    kv::registry::TStadoList list;
    TdmIRZ_PLUS::Get_StadaClasses(a, list);
    const kv::registry::TStadoClass& s = list.at(0);
    // The code and its description have separate limits: 40 characters of kod are cut to 30, and
    // 250 characters of opis to 200. Text over the limit is shortened without an error.
    EXPECT_EQ(s.typDzialalnosci.kod, std::string(30, 'k'));
    EXPECT_EQ(s.typDzialalnosci.opis, std::string(200, 'o'));
    // A number sent where text is expected is written out as text, so 12 becomes "12"; the phone
    // number below takes the same path.
    EXPECT_EQ(s.rodzajDzialalnosci.kod, "12");
    EXPECT_EQ(s.rodzajDzialalnosci.opis.size(), 400u);  // 200 characters of two bytes
    EXPECT_EQ(s.stanDzialalnosci.kod, "SDZA");
    EXPECT_EQ(s.stanDzialalnosci.opis, "");
    EXPECT_EQ(s.dataZarejestrowania, kv::EncodeDate(2024, 3, 5));
    EXPECT_TRUE(s.czyDzierzawaRzezni);
    EXPECT_DOUBLE_EQ(s.adresDzialalnosciPozycjaX, 21.5);
    EXPECT_EQ(s.telefonKomorkowy, "600100200");
    ASSERT_EQ(s.listaBudynkow.size(), 1u);
    // Whole-number fields take fractions and round them to the nearest integer, from a JSON number
    // or from numeric text alike: 12.6 gives 13 and "7.4" gives 7. Plain truncation would give 12
    // for the first.
    EXPECT_EQ(s.listaBudynkow[0].budynekPozycjaX, 13);
    EXPECT_EQ(s.listaBudynkow[0].budynekPozycjaY, 7);
    ASSERT_EQ(s.przydzieloneIdentyfikatory.size(), 4u);
    EXPECT_FALSE(s.przydzieloneIdentyfikatory[0].liczbaDuplikatow);
    EXPECT_TRUE(s.przydzieloneIdentyfikatory[1].liczbaDuplikatow);
    EXPECT_TRUE(s.przydzieloneIdentyfikatory[2].liczbaDuplikatow);
    // The comparison with 0 is made on the value as sent. Rounding 0.4 to an integer first would
    // give 0 and turn this answer into false.
    EXPECT_TRUE(s.przydzieloneIdentyfikatory[3].liczbaDuplikatow);
    ASSERT_EQ(s.listaPastwisk.size(), 2u);
    EXPECT_TRUE(s.listaPastwisk[0].listaPunktowPolozenia.empty());
    EXPECT_EQ(s.listaPastwisk[0].opisPastwiska, "Łąka");
    ASSERT_EQ(s.listaPastwisk[1].listaPunktowPolozenia.size(), 2u);
    const auto& p = s.listaPastwisk[1].listaPunktowPolozenia[0];
    EXPECT_EQ(p.numerObrebuEwidencyjnego, "3");
    EXPECT_EQ(p.numerArkuszaMapy, "P-9");
    EXPECT_EQ(p.nazwaObrebuEwidencyjnego, "Wola");
    EXPECT_EQ(p.numerDzialkiEwidencyjnej, "12/4");
    const auto& q = s.listaPastwisk[1].listaPunktowPolozenia[1];
    EXPECT_EQ(q.numerObrebuEwidencyjnego, "");
    EXPECT_EQ(q.numerArkuszaMapy, "");
    // A null in place of a list, and an object in place of an array, both read as an empty list
    // instead of raising a conversion error.
    EXPECT_TRUE(s.listaOsobOpiekujacychSieZwierzetami.empty());
    EXPECT_TRUE(s.listaDzialekEwidencyjnych.empty());
}

// A value that has content but does not fit its field must raise ConversionError, carrying the
// member name and the value as text. The cases cover an impossible month, a number for a date, a
// Boolean for a number, a decimal comma, numbers too large for the integer field, hexadecimal
// notation, and a word for a yes/no field. 1e12 is reported as 1000000000000.0 because the parser
// holds it as a floating-point number.
TEST(RegistryConversion, UnconvertibleValuesNameMemberAndValue) {
    struct Case {
        const char* object;
        const char* member;
        const char* value;
    } cases[] = {
        {R"({"dataUrodzenia":"2024-13-45"})", "dataUrodzenia", "2024-13-45"},
        {R"({"dataUrodzenia":20240305})", "dataUrodzenia", "20240305"},
        {R"({"lp":"abc"})", "lp", "abc"},
        {R"({"lp":true})", "lp", "true"},
        {R"({"masaCialaZwierzecia":"12,5"})", "masaCialaZwierzecia", "12,5"},
        {R"({"lp":1e12})", "lp", "1000000000000.0"},
        {R"({"lp":18446744073709551615})", "lp", "18446744073709551615"},
        {R"({"lp":"0x1A"})", "lp", "0x1A"},
        {R"({"masaTuszy":"0x1p4"})", "masaTuszy", "0x1p4"},
        {R"({"czyMatka":"tak"})", "czyMatka", "tak"},
    };
    for (const Case& c : cases) {
        try {
            TdmIRZ_PLUS::ZZI_Get_InfoClass(json::parse(c.object));
            // Reached only when the reader accepted the value. An exception of another type is not
            // caught here: it leaves the test body, so GoogleTest fails the test and the remaining
            // cases do not run.
            ADD_FAILURE() << c.object;
        } catch (const kv::ConversionError& e) {
            EXPECT_EQ(e.member(), c.member) << c.object;
            EXPECT_EQ(e.value(), c.value) << c.object;
        }
    }
}

TEST(RegistryAnimalReader, IdentifiersDatesMeansAndDefaults) {
    // Two JSON members feed the same field. When both hold a value,
    // numerIdentyfikacyjnyRejestrowanegoZwierzecia wins, so the result is PL2; when that member is
    // null, as in the next call, the PL1 from the other member must stay and not be overwritten
    // with empty text.
    auto both = TdmIRZ_PLUS::ZZI_Get_InfoClass(json::parse(
        R"({"numerIdentyfikacyjnyZwierzecia":"PL1","numerIdentyfikacyjnyRejestrowanegoZwierzecia":"PL2"})"));
    EXPECT_EQ(both.numerIdentyfikacyjnyZwierzecia, "PL2");
    auto first = TdmIRZ_PLUS::ZZI_Get_InfoClass(json::parse(
        R"({"numerIdentyfikacyjnyZwierzecia":"PL1","numerIdentyfikacyjnyRejestrowanegoZwierzecia":null})"));
    EXPECT_EQ(first.numerIdentyfikacyjnyZwierzecia, "PL1");

    auto z = TdmIRZ_PLUS::ZZI_Get_InfoClass(json::parse(R"({
        "lp": 4, "plec": {"kod": "XX", "opis": "Samica"}, "kierunekUzytkownia": {"kod": "MLOP"},
        "czyMatka": true, "masaTuszy": 310.5, "dataPrzybyciaDoDzialalnosci": "2024-03-05T10:20:30",
        "srodkiIdentyfikacji": [
            {"rodzajSrodkaIdentyfikacji": {"kod": "KL"}, "numerDuplikatu": 0},
            {"rodzajSrodkaIdentyfikacji": {"kod": "KE"}, "lokalizacjaTranspondera": "ucho", "dataObowiazywaniaOd": "2024-01-02"},
            {"numerDuplikatu": "2"}]})"));
    EXPECT_EQ(z.lp, 4);
    EXPECT_EQ(z.plec.kod, "XX");
    EXPECT_EQ(z.kierunekUzytkownia.kod, "MLOP");
    EXPECT_EQ(z.kierunekUzytkownia.opis, "");
    EXPECT_TRUE(z.czyMatka);
    EXPECT_EQ(z.dataUrodzenia, kv::NoDate);
    EXPECT_EQ(z.masaCialaZwierzecia, 0.0);
    EXPECT_DOUBLE_EQ(z.masaTuszy, 310.5);
    // A timestamp is the sum of its encoded date and encoded time. The comparison tolerates the
    // last few bits, since the reader may reach the same sum by other floating-point steps.
    EXPECT_DOUBLE_EQ(z.dataPrzybyciaDoDzialalnosci,
                     kv::EncodeDate(2024, 3, 5) + kv::EncodeTime(10, 20, 30, 0));
    EXPECT_EQ(z.wiek, 0);
    ASSERT_EQ(z.srodkiIdentyfikacji.size(), 3u);
    EXPECT_EQ(z.srodkiIdentyfikacji[0].rodzajSrodkaIdentyfikacji.kod, "KL");
    EXPECT_EQ(z.srodkiIdentyfikacji[1].lokalizacjaTranspondera, "ucho");
    EXPECT_EQ(z.srodkiIdentyfikacji[1].dataObowiazywaniaOd, kv::EncodeDate(2024, 1, 2));
    // Numeric text is accepted for an integer field, so "2" becomes 2. The entries keep the order
    // of the JSON array, which is what the indexes here rely on.
    EXPECT_EQ(z.srodkiIdentyfikacji[2].numerDuplikatu, 2);
    EXPECT_EQ(z.srodkiIdentyfikacji[0].dataObowiazywaniaOd, kv::NoDate);

    kv::registry::TZZIInfoList list;
    // The parsed array is a temporary, but it is itself the range expression, so the language
    // keeps it alive for the whole loop. Each call adds one animal to the end of the list.
    for (const json& e : json::parse(R"([{"lp":1},{"lp":2}])")) TdmIRZ_PLUS::ZZI_Get_InfoClasses(e, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].lp, 2);
}

TEST(RegistryDocumentReaders, DatesWithTimeAndErrors) {
    kv::registry::TDokumInfOgolneList docs;
    TdmIRZ_PLUS::Get_Dokumenty_InfOgolne(
        json::parse(R"({"numerDokumentu":"D/1","statusDokumentu":"7","dataUtworzenia":"2024-03-05T10:20:30",
                        "dataModyfikacji":null})"),
        docs);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].statusDokumentu, "7");
    EXPECT_DOUBLE_EQ(docs[0].dataUtworzenia, kv::EncodeDate(2024, 3, 5) + kv::EncodeTime(10, 20, 30, 0));
    EXPECT_EQ(docs[0].dataModyfikacji, kv::NoDate);
    EXPECT_EQ(docs[0].dataZlozeniaDokumentu, kv::NoDate);
    // Text that is no date is an error, unlike the null and missing dates above, which give
    // NoDate. The test checks only that the call throws, not what docs holds afterwards.
    EXPECT_THROW(TdmIRZ_PLUS::Get_Dokumenty_InfOgolne(json::parse(R"({"dataUtworzenia":"5 marca"})"), docs),
                 kv::ConversionError);

    kv::registry::TBladList errors;
    // Each call adds one entry to the same list, and an entry with a null code is kept with empty
    // text, so its message is not lost.
    TdmIRZ_PLUS::Get_Bledy(json::parse(R"({"kodBledu":"E1"})"), errors);
    TdmIRZ_PLUS::Get_Bledy(json::parse(R"({"kodBledu":null,"komunikat":"Zły numer"})"), errors);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].kodBledu, "E1");
    EXPECT_EQ(errors[0].komunikat, "");
    EXPECT_EQ(errors[1].kodBledu, "");
    EXPECT_EQ(errors[1].komunikat, "Zły numer");
}

TEST(RegistryAnswerHelpers, EnvelopeAndKomunikat) {
    EXPECT_TRUE(kv::registry::IsErrorEnvelope("\tERR\t"));
    EXPECT_FALSE(kv::registry::IsErrorEnvelope("{}"));
    // Only the first tab and ERR are removed; the second tab stays at the front of the text. JSON
    // counts a tab as white space, so the remainder can still be parsed as it is.
    EXPECT_EQ(kv::registry::ErrorEnvelopeText("\tERR\t{\"a\":1}"), "\t{\"a\":1}");
    // A null komunikat and an absent one both give nullopt, so a caller needs a single test for
    // "no message".
    EXPECT_EQ(kv::registry::AnswerKomunikat(json::parse(R"({"komunikat":null})")), std::nullopt);
    EXPECT_EQ(kv::registry::AnswerKomunikat(json::parse(R"({"x":1})")), std::nullopt);
    EXPECT_EQ(kv::registry::AnswerKomunikat(json::parse(R"({"komunikat":"Brak"})")), "Brak");
    std::string stream;
    kv::registry::WriteUTF8(stream, "");
    EXPECT_TRUE(stream.empty());
    kv::registry::WriteUTF8(stream, "żółw");
    // The seven expected bytes are two each for ż, ó and ł and one for w. Nothing else is written,
    // neither a byte order mark nor a length in front, and empty text leaves the stream empty.
    EXPECT_EQ(stream, "\xC5\xBC\xC3\xB3\xC5\x82w");
}

// Depth counts open objects and arrays together: {"a":[1,{"b":[]}]} goes object, array, object,
// array, which is 4, so it passes a limit of 4 and fails 3. Brackets inside strings do not count.
// An escaped quote does not end a string, but a quote after an escaped backslash does, so the
// three arrays in that case count on top of the object and reach 4. Stray closing brackets and
// text that is not JSON are no failure here.
TEST(RegistryAnswerHelpers, NestingIsCountedOutsideStringsOnly) {
    struct Case {
        std::string text;
        int limit;
        bool within;
    } cases[] = {
        {"{}", 1, true},
        {"{\"a\":[1,{\"b\":[]}]}", 4, true},
        {"{\"a\":[1,{\"b\":[]}]}", 3, false},
        {"{\"a\":\"[[[[[[\"}", 1, true},
        {"{\"a\":\"\\\"[[[[\"}", 1, true},
        {"{\"a\":\"\\\\\",\"b\":[[[]]]}", 3, false},
        {"]]]]{[", 2, true},
        {std::string(80000, '[') + std::string(80000, ']'), kv::registry::MaxAnswerDepth, false},
        {"not json at all", 0, true},
    };
    // The message shows only the first 40 characters, because one of the cases is 160000
    // characters long.
    for (const Case& c : cases)
        EXPECT_EQ(kv::registry::AnswerNestingWithin(c.text, c.limit), c.within) << c.text.substr(0, 40);
}

TEST(RegistryAnswerHelpers, DeepValuesAreAConversionErrorNotACrash) {
    // The parser itself walks without recursion; writing a value back as text must not recurse
    // past the limit either.
    const json deep =
        json::parse("{\"komunikat\":" + std::string(80000, '[') + std::string(80000, ']') + "}");
    try {
        (void)kv::registry::AnswerKomunikat(deep);
        ADD_FAILURE() << "no error";
    } catch (const kv::ConversionError& e) {
        // The error names the member that held the deep value, and its text must state the limit
        // of 256 levels.
        EXPECT_EQ(e.member(), "komunikat");
        EXPECT_NE(std::string(e.what()).find("zagnieżdżenie głębsze niż 256 poziomów"), std::string::npos);
    }
    // The constant document is indexed with a key it surely has; nlohmann's constant operator[]
    // does not allow for a missing one. The member name is passed along with the value, since the
    // value alone does not tell where it came from.
    EXPECT_THROW((void)kv::registry::AnswerValueText(deep["komunikat"], "numerDokumentu"),
                 kv::ConversionError);
    const json shallow = json::parse("{\"komunikat\":[[1,\"a\"],{\"b\":null}]}");
    // A container within the limit is returned as compact JSON text, while a plain string, as in
    // the next check, comes back without quotes.
    EXPECT_EQ(kv::registry::AnswerKomunikat(shallow), "[[1,\"a\"],{\"b\":null}]");
    EXPECT_EQ(kv::registry::AnswerValueText(json("tekst")), "tekst");
}

// The list read as the parser goes gives what reading the whole tree gives: the same animals
// from the same member (the last of two), the same first error, the same rest of the document.
TEST(RegistryAnswerHelpers, ListReadWhileParsingMatchesTheTree) {
    // Beyond the plain list, the cases cover elements that are no objects, a list of the same name
    // nested deeper, a repeated member whose last value is an array or an object, bad values at
    // different positions, an error in a list that a later one replaces, an array at the root, and
    // text that is cut off or has extra characters after its end.
    const std::string cases[] = {
        R"({"listaZwierzeta":[{"numerIdentyfikacyjnyZwierzecia":"PL1"},{"numerIdentyfikacyjnyZwierzecia":"PL2","lp":3}]})",
        R"({"komunikat":null,"listaZwierzeta":[1,[2,{"a":[]}],"x",null,{}],"inne":{"listaZwierzeta":[{}]}})",
        R"({"listaZwierzeta":[{"numerIdentyfikacyjnyZwierzecia":"PL1"}],"listaZwierzeta":[{"numerIdentyfikacyjnyZwierzecia":"PL9"}]})",
        R"({"listaZwierzeta":[{"numerIdentyfikacyjnyZwierzecia":"PL1"}],"listaZwierzeta":{"a":[{"lp":1}]}})",
        R"({"listaZwierzeta":[{"lp":"x"},{"lp":1},{"czyMatka":"tak"}],"komunikat":"Brak"})",
        R"({"listaZwierzeta":[{"lp":1},{"dataUrodzenia":"2020-13-01"},{"lp":[1]}]})",
        R"({"listaZwierzeta":[{"lp":"x"}],"listaZwierzeta":[{"lp":2}]})",
        R"([{"listaZwierzeta":[{"lp":1}]}])",
        R"({"listaZwierzeta":[{"lp":1},)",
        R"({"listaZwierzeta":[{"lp":1}]} x)",
        "",
    };
    // An exception_ptr can be inspected only by rethrowing it. No error becomes empty text, so the
    // two outcomes can be compared as strings.
    auto errorText = [](const std::exception_ptr& e) -> std::string {
        if (!e) return "";
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            return x.what();
        }
    };
    for (const std::string& text : cases) {
        // With exceptions switched off, invalid text gives a discarded value instead of a throw,
        // so the broken cases can run through the same loop.
        const json tree = json::parse(text, nullptr, false);
        kv::registry::TZZIInfoList fromTree;
        std::exception_ptr treeError;
        // The tree is constant, so contains has to be asked before the member is indexed.
        if (tree.is_object() && tree.contains("listaZwierzeta") && tree["listaZwierzeta"].is_array()) {
            try {
                // The first element that fails ends this loop. With a bad lp in the first element
                // and a bad czyMatka in the third, the expected error is therefore the one about
                // lp.
                for (const json& e : tree["listaZwierzeta"]) TdmIRZ_PLUS::ZZI_Get_InfoClasses(e, fromTree);
            } catch (...) {
                treeError = std::current_exception();
            }
        }
        kv::registry::TZZIInfoList streamed;
        std::exception_ptr streamError;
        // The first callback empties what was collected, and it has to run for a repeated member
        // even if the new value is an object, or animals of the earlier list would remain. An
        // element that fails does not stop the parsing: its error is handed back in streamError
        // and the rest of the document is still returned. An error from a list that is later
        // replaced must be dropped with it.
        const json rest = kv::registry::ParseAnswerReadingList(
            text, "listaZwierzeta", [&] { streamed.clear(); },
            [&](const json& e) { TdmIRZ_PLUS::ZZI_Get_InfoClasses(e, streamed); }, streamError);
        ASSERT_EQ(rest.is_discarded(), tree.is_discarded()) << text;
        // For invalid text only the discarded state is compared; animals collected before the
        // parser met the fault are left unchecked.
        if (tree.is_discarded()) continue;
        EXPECT_EQ(rest.is_object(), tree.is_object()) << text;
        EXPECT_EQ(errorText(streamError), errorText(treeError)) << text;
        // After an error the number of animals read is not compared, only the error text above.
        if (!treeError) {
            ASSERT_EQ(streamed.size(), fromTree.size()) << text;
            for (std::size_t i = 0; i < streamed.size(); ++i) {
                EXPECT_EQ(streamed[i].numerIdentyfikacyjnyZwierzecia,
                          fromTree[i].numerIdentyfikacyjnyZwierzecia);
                EXPECT_EQ(streamed[i].lp, fromTree[i].lp) << text;
            }
        }
        if (!tree.is_object()) continue;
        // The rest of the document as the tree has it; the list itself stands empty.
        json expected = tree;
        // Indexing a non-constant object inserts a null for a missing key; here each case that is
        // an object has the member. A last value that is not an array must appear in the rest
        // unchanged.
        if (expected["listaZwierzeta"].is_array()) expected["listaZwierzeta"] = json::array();
        EXPECT_EQ(rest, expected) << text;
        EXPECT_EQ(kv::registry::AnswerKomunikat(rest), kv::registry::AnswerKomunikat(tree)) << text;
    }
}

// The animal query writes numerProducenta and gatunek even when empty, and adds the other
// parameters only when they hold text or a real date: NoDate leaves stanDanych out. The query
// order differs from the argument order. The details query writes both of its parameters in any
// case. Values are percent-encoded, so "PL 1&2" becomes PL%201%262 and a slash becomes %2F.
TEST(RegistryQueryStrings, OrderPresenceAndEncoding) {
    struct Case {
        std::string built;
        std::string expected;
    } cases[] = {
        {kv::registry::IRZPLUS_Path_ZZI_Get_Infos("012345678", "012345678-001", "", "BYD", "", "", "",
                                                  kv::EncodeDate(2024, 3, 5)),
         std::string(kv::test::AnimalsPath) + "?numerProducenta=012345678&gatunek=BYD"
                                              "&numerDzialalnosci=012345678-001&stanDanych=2024-03-05"},
        {kv::registry::IRZPLUS_Path_ZZI_Get_Infos("012345678", "", "", "", "", "", "", kv::NoDate),
         std::string(kv::test::AnimalsPath) + "?numerProducenta=012345678&gatunek="},
        {kv::registry::IRZPLUS_Path_ZZI_Get_Infos("1", "1-002", "PL9", "BYD", "XX", "HF", "ML", kv::NoDate),
         std::string(kv::test::AnimalsPath) +
             "?numerProducenta=1&gatunek=BYD"
             "&numerDzialalnosci=1-002&numerIdentyfikacyjnyRejestrowanegoZwierzecia=PL9&plec=XX&kodRasy=HF"
             "&typUzytkowy=ML"},
        {kv::registry::IRZPLUS_Path_ZZI_Get_Info("012345678", "PL 1&2"),
         std::string(kv::test::DetailsPath) +
             "?numerProducenta=012345678&numerIdentyfikacyjnyZwierzecia=PL%201%262"},
        {kv::registry::IRZPLUS_Path_ZZI_Get_Info("", ""),
         std::string(kv::test::DetailsPath) + "?numerProducenta=&numerIdentyfikacyjnyZwierzecia="},
        {kv::registry::IRZPLUS_Path_Get_Dokumenty("012345678", "", kv::NoDate, kv::NoDate),
         std::string(kv::test::DocumentsPath) + "?numerProducenta=012345678"},
        {kv::registry::IRZPLUS_Path_Get_Dokumenty("1", "ZTUKU/1/7", kv::EncodeDate(2024, 1, 2),
                                                  kv::EncodeDate(2024, 12, 31)),
         std::string(kv::test::DocumentsPath) + "?numerProducenta=1&numerDokumentu=ZTUKU%2F1%2F7"
                                                "&dataPrzyjeciaOd=2024-01-02&dataPrzyjeciaDo=2024-12-31"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);
}

// The bodies are compared as exact text, so the member order is part of the check. The default
// nlohmann::json sorts its keys and would not produce this order. Empty arguments leave their
// members out.
TEST(RegistryRequestBodies, HerdQueryAndUsageChange) {
    EXPECT_EQ(kv::registry::IRZPLUS_Body_SiedzibyStad("012345678", "", "", ""),
              R"({"numerProducenta":"012345678"})");
    EXPECT_EQ(
        kv::registry::IRZPLUS_Body_SiedzibyStad("1", "1-001", "SZ", "SDZA"),
        R"({"numerProducenta":"1","numerDzialalnosci":"1-001","typDzialalnosci":"SZ","stanDzialalnosci":"SDZA"})");

    const std::string head =
        R"({"numerProducenta":"1","zgloszenie":{"numerDzialalnosci":"1-001","gatunek":{"kod":"BYD"},)"
        R"("dataOkresleniaTypuIKierunkuUzytkowania":"2024-03-05","pozycje":[{"lp":"1","numerIdentyfikacyjnyZwierzecia":"PL1",)";
    // celZmiany follows from which of the two codes are given: both give ZTK, typ alone gives ZTU,
    // and kierunek alone or neither gives ZKU. An empty code drops its own member, but celZmiany
    // is written in each case.
    struct Case {
        const char* typ;
        const char* kierunek;
        std::string tail;
    } cases[] = {
        {"MI", "OP",
         R"("typUzytkowy":{"kod":"MI"},"kierunekUzytkowy":{"kod":"OP"},"celZmiany":{"kod":"ZTK"}}]}})"},
        {"MI", "", R"("typUzytkowy":{"kod":"MI"},"celZmiany":{"kod":"ZTU"}}]}})"},
        {"", "OP", R"("kierunekUzytkowy":{"kod":"OP"},"celZmiany":{"kod":"ZKU"}}]}})"},
        {"", "", R"("celZmiany":{"kod":"ZKU"}}]}})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::registry::IRZPLUS_Body_ZZI_Set_ZTUKU("1", "", "1-001", "BYD", "PL1", c.typ, c.kierunek,
                                                           kv::EncodeDate(2024, 3, 5)),
                  head + c.tail);
    // A filled second argument puts komorkaOrganizacyjna right after numerProducenta; the cases
    // above pass it empty and have no such member. The 49 characters reach exactly to the end of
    // K7.
    EXPECT_EQ(kv::registry::IRZPLUS_Body_ZZI_Set_ZTUKU("1", "K7", "1-001", "BYD", "PL1", "", "OP",
                                                       kv::EncodeDate(2024, 3, 5))
                  .substr(0, 49),
              R"({"numerProducenta":"1","komorkaOrganizacyjna":"K7)");
}

}  // namespace

namespace {

TEST(RegistrySettings, ReadFromTheProgramIni) {
    // The process number in the folder name keeps test runs going on at the same time from
    // overwriting each other's ini file.
    const auto folder =
        std::filesystem::temp_directory_path() / ("kv-registry-settings-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The defaults in the struct are the settings' own defaults, so a row lists only what differs;
    // 256 shifted left by 20 is 268435456 bytes. Unreadable numbers fall back to the default, as
    // with CallBudgetSeconds=x giving 60 seconds and ParallelRequests=dużo giving 8. A 0 is raised
    // to the minimum instead: 1 MB for the answer, 1 for the requests. An empty address or client
    // also takes its default, a trailing slash is cut from the identity address, and "tak" does
    // not switch AllowPlainLoopback on.
    struct Case {
        const char* ini;
        std::string identity, api, ca, client;
        int parallel;
        std::size_t maxAnswer = std::size_t(256) << 20;
        std::chrono::milliseconds budget = std::chrono::seconds(60);
        bool plainLoopback = false;
    } cases[] = {
        {"[IRZPLUS]\r\nMaxAnswerMB=16\r\nCallBudgetSeconds=15\r\nAllowPlainLoopback=1\r\n",
         "https://sso.arimr.gov.pl", "https://irz.arimr.gov.pl", "", "aplikacja-irzplus", 8,
         std::size_t(16) << 20, std::chrono::seconds(15), true},
        {"[IRZPLUS]\r\nMaxAnswerMB=0\r\nCallBudgetSeconds=x\r\nAllowPlainLoopback=tak\r\n",
         "https://sso.arimr.gov.pl", "https://irz.arimr.gov.pl", "", "aplikacja-irzplus", 8,
         std::size_t(1) << 20},
        {"", "https://sso.arimr.gov.pl", "https://irz.arimr.gov.pl", "", "aplikacja-irzplus", 8},
        {"[IRZPLUS]\r\nIdentityUrl=https://127.0.0.1:4431/\r\nApiUrl=https://127.0.0.1:4432\r\nCAFile=/tmp/"
         "ca.pem\r\n"
         "ClientId=inny\r\nParallelRequests=1\r\n",
         "https://127.0.0.1:4431", "https://127.0.0.1:4432", "/tmp/ca.pem", "inny", 1},
        {"[irzplus]\r\nApiUrl=\r\nClientId=\r\nParallelRequests=dużo\r\n", "https://sso.arimr.gov.pl",
         "https://irz.arimr.gov.pl", "", "aplikacja-irzplus", 8},
        {"[IRZPLUS]\r\nParallelRequests=0\r\n", "https://sso.arimr.gov.pl", "https://irz.arimr.gov.pl", "",
         "aplikacja-irzplus", 1},
    };
    for (const Case& c : cases) {
        const auto file = folder / "KV_DSB.ini";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before IniFile opens it. Opening it again replaces the previous case's text, and binary
        // mode keeps the line ends as written. The text is stored in code page 1250, which matters
        // for the ż in one of the values.
        std::ofstream(file, std::ios::binary) << kv::utf8ToCp1250(c.ini);
        kv::registry::RegistrySettings s = kv::registry::RegistrySettings::fromIni(kv::IniFile(file));
        EXPECT_EQ(s.identityUrl, c.identity) << c.ini;
        EXPECT_EQ(s.apiUrl, c.api) << c.ini;
        EXPECT_EQ(s.caFile, c.ca) << c.ini;
        EXPECT_EQ(s.clientId, c.client) << c.ini;
        EXPECT_EQ(s.parallelRequests, c.parallel) << c.ini;
        EXPECT_EQ(s.maxAnswerBytes, c.maxAnswer) << c.ini;
        EXPECT_EQ(s.callBudget, c.budget) << c.ini;
        EXPECT_EQ(s.allowPlainLoopback, c.plainLoopback) << c.ini;
    }
    // The checks in the loop are the non-fatal kind, so a failed comparison still lets the test
    // get here and remove its folder.
    std::filesystem::remove_all(folder);
}

}  // namespace
