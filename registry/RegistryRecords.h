#pragma once

// Records the registry's JSON answers are read into. Fields carry the registry's key names
// and keep the order of the registry's documents; every record owns its sub-lists (plain
// value vectors), so dropping a record drops everything read into it.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/DateTime.h"

namespace kv::registry {

// A dictionary value of the registry; both texts are cut to their lengths when stored.
struct TKodOpisRec {
    static constexpr std::size_t KodLength = 30;
    static constexpr std::size_t OpisLength = 200;

    std::string kod;   // at most 30 characters
    std::string opis;  // at most 200 characters

    bool empty() const { return kod.empty() && opis.empty(); }
    bool operator==(const TKodOpisRec&) const = default;
};

// ---- Herds (activities) ----

class TStadoBudynekClass {
  public:
    std::int32_t lp = 0;
    std::int32_t budynekPozycjaX = 0;
    std::int32_t budynekPozycjaY = 0;
};

class TStadoDeklarowanyGatunkowClass {
  public:
    std::int32_t lp = 0;
    TKodOpisRec gatunek;
};

class TStadoSystemuUtrzymywaniaZwierzatClass {
  public:
    std::int32_t lp = 0;
    TDateTime dataZakonczeniaZaprzestaniaDzialalnosci = NoDate;
    TKodOpisRec gatunek;
    TKodOpisRec systemUtrzymaniaZwierzat;
    TKodOpisRec technologiaProdukcji;
};

class TStadoZwierzeciaWDzialalnosciClass {
  public:
    TKodOpisRec gatunek;
    TKodOpisRec statusGatunku;
    std::int32_t liczbaZwierzat = 0;
    std::int32_t liczbaNieprawidlowosci = 0;
    bool zablokowaneZwierzeta = false;
};

class TStadoPrzydzieloneIdentyfikatoryClass {
  public:
    TKodOpisRec gatunek;
    std::int32_t liczbaIdentyfikatorowPrzydzielonych = 0;
    std::int32_t liczbaIdentyfikatorowWykorzystanych = 0;
    bool liczbaDuplikatow = false;  // true when the registry counts any duplicate
};

class TStadoStanDzialalnosciDlaGatunkuClass {
  public:
    std::int32_t lp = 0;
    TKodOpisRec gatunek;
    TKodOpisRec stanDzialalnosciDlaGatunku;
    std::string opisStanu;
    TKodOpisRec przyczynaZmiany;
    TDateTime dataOd = NoDate;
    TDateTime dataDo = NoDate;
};

class TStadoDzialkaEwidencyjnaClass {
  public:
    std::int32_t lp = 0;
    TKodOpisRec wojewodztwo;
    TKodOpisRec powiat;
    TKodOpisRec gmina;
    std::string numerObrebuEwidencyjnego;
    std::string nazwaObrebuEwidencyjnego;
    std::string numerArkuszaMapy;
    std::string numerDzialkiEwidencyjnej;
};

// A location point of a pasture. The registry sends no plot sheet or precinct number for a
// point; the two texts in those places carry "numerArkuszaMapy" (when the point has a
// precinct number) and "numerPunktuPolozenia" (when it has a sheet number).
class TStadoPastwiskoPunktPolozeniaClass {
  public:
    std::int32_t lp = 0;
    std::int32_t pozycjaX = 0;
    std::int32_t pozycjaY = 0;
    TKodOpisRec wojewodztwo;
    TKodOpisRec powiat;
    TKodOpisRec gmina;
    std::string numerObrebuEwidencyjnego;
    std::string nazwaObrebuEwidencyjnego;
    std::string numerArkuszaMapy;
    std::string numerDzialkiEwidencyjnej;
};

class TStadoPastwiskoClass {
  public:
    std::int32_t lp = 0;
    std::string opisPastwiska;
    std::vector<TStadoPastwiskoPunktPolozeniaClass> listaPunktowPolozenia;
};

class TStadoOsobaOpiekujacSieZwierzetamiClass {
  public:
    std::int32_t lp = 0;
    TKodOpisRec typOsoby;
    std::string pesel;
    std::string nip;
    std::string regon;
    TKodOpisRec kraj;
    TKodOpisRec wojewodztwo;
    TKodOpisRec powiat;
    TKodOpisRec gmina;
    TKodOpisRec miejscowosc;
    TKodOpisRec ulica;
    std::string posesja;
    std::string lokal;
    std::string kodPocztowy;
    std::string poczta;
    bool zgodaNaKomunikacjeElektroniczna = false;
    std::string numerTelefonu;
    bool producentJestWlascicielem = false;
    std::string numerWlascicielaLubProducentaEP;
    std::string nazwiskoNazwa;
    std::string imieNazwaSkrocona;
    std::string numerPaszportuLubInnegoDokumentu;
    std::string adresEmail;
};

// One herd: the registry's activity ("dzialalnosc").
class TStadoClass {
  public:
    std::string numerProducenta;
    std::string numerDzialalnosci;  // producer number, "-" and the herd code
    TKodOpisRec typDzialalnosci;
    TKodOpisRec rodzajDzialalnosci;
    TKodOpisRec stanDzialalnosci;  // kod "SDZA": an active herd
    TDateTime dataObowiazywaniaOdStan = NoDate;
    TDateTime dataObowiazywaniaDoStan = NoDate;
    std::string stanOpis;
    TDateTime dataZarejestrowania = NoDate;
    TDateTime dataWyrejestrowania = NoDate;
    std::string weterynaryjnyNumerIdentyfikacyjny;
    TDateTime dataWydaniaDecyzji = NoDate;
    bool czyDzierzawaRzezni = false;
    std::string numerRzezniDzierzawa;
    TDateTime dzierzawaOdDaty = NoDate;
    TDateTime dzierzawaDoDaty = NoDate;
    bool zalacznikZDecyzjaPLW = false;
    TKodOpisRec przyczynaZmianyStanu;
    TKodOpisRec adresDzialalnosciWojewodztwo;
    TKodOpisRec adresDzialalnosciPowiat;
    TKodOpisRec adresDzialalnosciGmina;
    TKodOpisRec adresDzialalnosciMiejscowosc;
    TKodOpisRec adresDzialalnosciUlica;
    std::string adresDzialalnosciNrDomu;
    std::string adresDzialalnosciNrLokalu;
    std::string adresDzialalnosciKodPocztowy;
    std::string adresDzialalnosciPoczta;
    std::string telefonStacjonarny;
    std::string telefonKomorkowy;
    std::string adresEmail;
    double adresDzialalnosciPozycjaX = 0.0;
    double adresDzialalnosciPozycjaY = 0.0;
    std::vector<TStadoBudynekClass> listaBudynkow;
    std::vector<TStadoDeklarowanyGatunkowClass> listaDeklarowanychGatunkow;
    std::vector<TStadoSystemuUtrzymywaniaZwierzatClass> listaSystemowUtrzymywaniaZwierzat;
    std::vector<TStadoZwierzeciaWDzialalnosciClass> zwierzetaWDzialalnosci;
    std::vector<TStadoPrzydzieloneIdentyfikatoryClass> przydzieloneIdentyfikatory;
    std::vector<TStadoStanDzialalnosciDlaGatunkuClass> stanDzialalnosciDlaGatunku;
    std::vector<TStadoDzialkaEwidencyjnaClass> listaDzialekEwidencyjnych;
    std::vector<TStadoPastwiskoClass> listaPastwisk;
    std::vector<TStadoOsobaOpiekujacSieZwierzetamiClass> listaOsobOpiekujacychSieZwierzetami;
};

using TStadoList = std::vector<TStadoClass>;

// ---- Animals ----

class TZZIInfoSrodekIdentyfikacjiClass {
  public:
    TKodOpisRec rodzajSrodkaIdentyfikacji;
    std::string lokalizacjaTranspondera;
    std::int32_t numerDuplikatu = 0;
    TDateTime dataObowiazywaniaOd = NoDate;
};

class TZZIInfoClass {
  public:
    std::int32_t lp = 0;
    // "numerIdentyfikacyjnyRejestrowanegoZwierzecia" wins over "numerIdentyfikacyjnyZwierzecia".
    std::string numerIdentyfikacyjnyZwierzecia;
    TDateTime dataUrodzenia = NoDate;
    TDateTime dataPrzybyciaDoDzialalnosci = NoDate;
    TDateTime dataWyrejestrowania = NoDate;
    TKodOpisRec gatunek;
    TKodOpisRec podgatunek;
    TKodOpisRec kodRasy;
    TKodOpisRec plec;  // kod "XX": a female
    TKodOpisRec statusZwierzecia;
    TKodOpisRec typUzytkowy;
    TKodOpisRec aktualnyStatusEpizootyczny;
    TKodOpisRec rodzajDawczyni;
    TKodOpisRec rodzajDawcy;
    TKodOpisRec kierunekUzytkownia;  // the registry's own spelling of the key
    TKodOpisRec historiaZdarzen;
    std::string numerDzialalnosci;
    std::string poprzedniNumerIdentyfikacyjny;
    std::string numerIdentyfikacyjnyMatki;
    std::string numerIdentyfikacyjnyDawczyni;
    std::string numerIdentyfikacyjnyDawcy;
    std::string stanLancuchaPrzemieszczen;
    std::string sposobOznakowania;
    bool czyMatka = false;
    double masaCialaZwierzecia = 0.0;
    double masaTuszy = 0.0;
    std::int32_t wiek = 0;  // age in whole months, set by the herd read-out, never read from JSON
    std::vector<TZZIInfoSrodekIdentyfikacjiClass> srodkiIdentyfikacji;
};

using TZZIInfoList = std::vector<TZZIInfoClass>;

// ---- Documents and submission errors ----

class TDokumInfOgolneClass {
  public:
    std::string numerDokumentu;
    std::string typDokumentu;
    TDateTime dataZlozeniaDokumentu = NoDate;  // date and time of day
    TDateTime dataUtworzenia = NoDate;
    TDateTime dataModyfikacji = NoDate;
    std::string statusDokumentu;  // "1" ... "18"
    std::string numerKancelaryjny;
    std::string komorkaOrganizacyjna;
};

using TDokumInfOgolneList = std::vector<TDokumInfOgolneClass>;

class TBladClass {
  public:
    std::string kodBledu;
    std::string komunikat;
};

using TBladList = std::vector<TBladClass>;

}  // namespace kv::registry
