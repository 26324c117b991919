#include "app/download/HerdDownload.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "app/core/MemTable.h"
#include "app/core/ResultTables.h"
#include "app/core/TechGroups.h"
#include "framework/core/IniFile.h"
#include "framework/core/Utf8.h"
#include "registry/RegistryError.h"
#include "registry/RegistryMessages.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv::download {

using core::bornAfter;
using core::CalfAges;
using core::compareWithMaxima;
using core::exceededLogLine;
using core::herdCode;
using core::HerdSlotCount;
using core::MyMonthsBetween;
using core::PracticeSwitches;
using core::ResultTables;
using core::TechGroups;
using core::TStadaRec;
using registry::AnswerKomunikat;
using registry::ErrorEnvelopeText;
using registry::HerdPipeline;
using registry::IRZPLUS_API_Get_SiedzibyStad;
using registry::IRZPLUS_API_Get_Token;
using registry::IRZPLUS_Path_ZZI_Get_Infos;
using registry::IsErrorEnvelope;
using registry::ParseAnswerReadingList;
using registry::RegistryCancelled;
using registry::RegistryError;
using registry::RegistryUnavailable;
using registry::shownAnswer;
using registry::TdmIRZ_PLUS;
using registry::TStadoList;
using registry::TZZIInfoClass;
using registry::TZZIInfoList;
using registry::TZZIInfoSrodekIdentyfikacjiClass;

namespace {

const char* const ErrorTitle = "Błąd...";
const char* const Species = "BYD";
const char* const ActiveHerd = "SDZA";

TDateTime todayOf(const DownloadInput& input) {
    return isNoDate(input.today) ? Today() : input.today;
}

// A state date of none or of the future is today's.
TDateTime stateDateOf(const DownloadInput& input) {
    const TDateTime today = todayOf(input);
    return isNoDate(input.stateDate) || input.stateDate > today ? today : input.stateDate;
}

std::string listUrl(const TdmIRZ_PLUS& registry, const std::string& producer, const std::string& herd,
                    const std::string& gatunek, TDateTime stateDate) {
    return registry.apiUrl(IRZPLUS_Path_ZZI_Get_Infos(producer, herd, "", gatunek, "", "", "", stateDate));
}
// How much of an answer that is no JSON object is shown to the user.
constexpr std::size_t ShownAnswerChars = 200;
// The raw-answer log ("mLoaded") holds the start of each answer and a bounded whole, which is
// what a reader looks at there; a herd of thousands of animals answers with megabytes.
constexpr std::size_t LoadedAnswerLimit = 64 * 1024;
constexpr std::size_t LoadedLogLimit = 1024 * 1024;

using Command = DownloadView::Command;

// Every field of an animal's record in one order, for packing and unpacking.
template <class Animal, class Visit>
void eachField(Animal& a, Visit& visit) {
    visit(a.lp);
    visit(a.numerIdentyfikacyjnyZwierzecia);
    visit(a.dataUrodzenia);
    visit(a.dataPrzybyciaDoDzialalnosci);
    visit(a.dataWyrejestrowania);
    for (auto* pair : {&a.gatunek, &a.podgatunek, &a.kodRasy, &a.plec, &a.statusZwierzecia, &a.typUzytkowy,
                       &a.aktualnyStatusEpizootyczny, &a.rodzajDawczyni, &a.rodzajDawcy,
                       &a.kierunekUzytkownia, &a.historiaZdarzen}) {
        visit(pair->kod);
        visit(pair->opis);
    }
    visit(a.numerDzialalnosci);
    visit(a.poprzedniNumerIdentyfikacyjny);
    visit(a.numerIdentyfikacyjnyMatki);
    visit(a.numerIdentyfikacyjnyDawczyni);
    visit(a.numerIdentyfikacyjnyDawcy);
    visit(a.stanLancuchaPrzemieszczen);
    visit(a.sposobOznakowania);
    visit(a.czyMatka);
    visit(a.masaCialaZwierzecia);
    visit(a.masaTuszy);
    visit(a.wiek);
    visit(a.srodkiIdentyfikacji);
}

struct Packer {
    std::string& out;

    void size(std::size_t n) {
        // Seven bits a byte, the high bit saying that more follow.
        do {
            out.push_back(static_cast<char>((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
            n >>= 7;
        } while (n);
    }
    template <class T>
    void plain(const T& v) {
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void operator()(const std::string& v) {
        size(v.size());
        out.append(v);
    }
    void operator()(std::int32_t v) { plain(v); }
    void operator()(double v) { plain(v); }
    void operator()(bool v) { out.push_back(v ? '\1' : '\0'); }
    void operator()(const std::vector<TZZIInfoSrodekIdentyfikacjiClass>& list) {
        size(list.size());
        for (const auto& s : list) {
            (*this)(s.rodzajSrodkaIdentyfikacji.kod);
            (*this)(s.rodzajSrodkaIdentyfikacji.opis);
            (*this)(s.lokalizacjaTranspondera);
            (*this)(s.numerDuplikatu);
            (*this)(s.dataObowiazywaniaOd);
        }
    }
};

struct Unpacker {
    const char* at;

    std::size_t size() {
        std::size_t n = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = static_cast<unsigned char>(*at++);
            n |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) return n;
        }
    }
    template <class T>
    void plain(T& v) {
        std::memcpy(&v, at, sizeof v);
        at += sizeof v;
    }
    void operator()(std::string& v) {
        const std::size_t n = size();
        v.assign(at, n);
        at += n;
    }
    void operator()(std::int32_t& v) { plain(v); }
    void operator()(double& v) { plain(v); }
    void operator()(bool& v) { v = *at++ != 0; }
    void operator()(std::vector<TZZIInfoSrodekIdentyfikacjiClass>& list) {
        list.resize(size());
        for (auto& s : list) {
            (*this)(s.rodzajSrodkaIdentyfikacji.kod);
            (*this)(s.rodzajSrodkaIdentyfikacji.opis);
            (*this)(s.lokalizacjaTranspondera);
            (*this)(s.numerDuplikatu);
            (*this)(s.dataObowiazywaniaOd);
        }
    }
};

// Records are packed into chunks of this size (a larger record into one of its own).
constexpr std::size_t PackChunk = 64 * 1024;

}  // namespace

// Clears the busy flag however the command ends.
class HerdDownload::Busy {
  public:
    explicit Busy(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Busy() { m_flag = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

  private:
    bool& m_flag;
};

// Start_Loading for its lifetime, End_Loading on every way out.
class HerdDownload::Loading {
  public:
    Loading(HerdDownload& owner, const PracticeSwitches& switches) : m_owner(owner) {
        m_owner.Start_Loading(switches);
    }
    ~Loading() { m_owner.End_Loading(); }
    Loading(const Loading&) = delete;
    Loading& operator=(const Loading&) = delete;

  private:
    HerdDownload& m_owner;
};

HerdDownload::HerdDownload(ResultTables& tables, TechGroups& groups, TdmIRZ_PLUS& registry,
                           DownloadView& view, TestAccount testAccount)
    : m_tables(tables),
      m_groups(groups),
      m_registry(registry),
      m_view(view),
      m_testAccount(std::move(testAccount)) {}

const PracticeSwitches& HerdDownload::switches() const {
    return m_groups.switches();
}

void HerdDownload::showKept(const KeptState& kept) {
    m_loaded.clear();
    m_loadedBytes = 0;
    m_loadedFull = false;
    m_errors.clear();
    m_view.logsCleared();
    m_login = Credentials{};
    m_login.producer = kept.producer;
    m_stateDate = kept.stateDate;
    m_welfareDate = kept.welfareDate;
    m_today = kept.today;
    m_maksima = kept.maksima;
    m_groups.ShowKtoryDizevirez(kept.switches);
    m_unread = 0;
    m_dataLoaded = kept.dataLoaded;
    m_totalTabVisible = kept.dataLoaded;
    m_view.datesTaken(m_stateDate, m_welfareDate);
    for (const std::string& line : kept.errorLog) appendError(line);
}

int HerdDownload::slotsInUse() const {
    return m_tables.slotsInUse();
}

DownloadOutcome HerdDownload::run(const DownloadInput& input) {
    Busy busy(m_busy);
    m_login = Set_Login(input.login, input.password, input.producer, m_testAccount);

    if (m_login.producer.empty()) {
        error("Nie podanu mumeru producenta");
        return DownloadOutcome::NoProducer;
    }
    if (m_dataLoaded && !m_view.question("Pytanie", "Są wczytane dane. Będą one usunięte. Czy kontynuować?"))
        return DownloadOutcome::Declined;

    const PracticeSwitches& switches = input.switches;
    ClearData(switches);
    m_herdFailuresShown.clear();
    m_maksima = input.maksima;
    DownloadOutcome outcome = DownloadOutcome::Completed;
    {
        Loading loading(*this, switches);

        TStadoList herds;
        m_activeHerds = 0;
        m_unread = 0;
        m_tables.setSlotsInUse(0);
        m_gatunek = Species;
        m_herdNumber.clear();
        m_herdCode.clear();

        m_today = todayOf(input);
        m_stateDate = input.stateDate;
        if (!isNoDate(m_stateDate) && m_stateDate > m_today)
            // Nobody knows tomorrow's herd; the user is told which date was taken instead.
            appendError("Stan zwierząt na dzień " + formatDate(m_stateDate) +
                        " jest datą z przyszłości; przyjęto dzisiejszą datę " + formatDate(m_today));
        m_stateDate = stateDateOf(input);
        m_welfareDate = isNoDate(input.welfareDate) ? m_today : input.welfareDate;
        m_view.datesTaken(m_stateDate, m_welfareDate);
        m_bornAfterWelfare.clear();
        m_noBirthDate.clear();
        if (std::floor(m_welfareDate) < std::floor(m_stateDate)) {
            // Animals born between the two dates are in the herd but were not born at the
            // welfare date; they end up in no age group.
            appendWarning("Uwaga: data „Dizevirez na dzień” (" + formatDate(m_welfareDate) +
                          ") jest wcześniejsza niż „Stan zwierząt na dzień” (" + formatDate(m_stateDate) +
                          "). Zwierzęta urodzone po " + formatDate(m_welfareDate) +
                          " nie zostaną ujęte w grupach wiekowych.");
        }

        m_tables.setProducent(m_login.producer, m_stateDate, m_today, m_welfareDate, input.name);

        m_view.status("Autoryzacja");
        m_view.stepDone();
        if (!IRZPLUS_API_Get_Token(m_registry, m_view, m_login.login, m_login.password, m_registry.token())) {
            outcome = DownloadOutcome::NoToken;
        } else {
            m_view.loggedIn();
            // The herd list; once it is read, one step per active herd.
            m_view.stepsPlanned(2);
            m_view.status("Pobieranie listy stad");
            m_view.stepDone();
            std::string answer;
            try {
                IRZPLUS_API_Get_SiedzibyStad(m_registry, m_registry.token(), m_login.producer, "", "", "",
                                             answer);
            } catch (const RegistryCancelled&) {
                throw;
            } catch (const RegistryError&) {
                // The error itself goes to the exception dialog; the log says what is missing.
                appendError("Nie wczytano listy stad");
                ++m_unread;
                throw;
            }
            appendLoaded(answer);

            // The herds are read as the parser completes each.
            std::exception_ptr herdError;
            const nlohmann::json herdList = ParseAnswerReadingList(
                answer, "dzialalnosc", [&] { herds.clear(); },
                [&](const nlohmann::json& element) { TdmIRZ_PLUS::Get_StadaClasses(element, herds); },
                herdError);
            if (!herdList.is_object()) {
                error(invalidAnswerText(answer));
                outcome = DownloadOutcome::HerdListInvalid;
            } else if (auto komunikat = AnswerKomunikat(herdList)) {
                error("Serwer zwrócił komunikat: " + *komunikat);
                outcome = DownloadOutcome::HerdListRefused;
            } else {
                std::string().swap(answer);
                if (herdList.contains("dzialalnosc")) {
                    appendLoaded("dzialalnosc");
                    if (herdError) std::rethrow_exception(herdError);
                }
                for (const auto& herd : herds) {
                    if (herd.stanDzialalnosci.kod != ActiveHerd)
                        appendError("Nie aktywne stado: " + herd.numerDzialalnosci);
                    else
                        ++m_activeHerds;
                }
                m_view.stepsPlanned(m_activeHerds + 2);
                // One line-up of requests for all the active herds: the next herd's animals
                // are asked for while this herd's are still coming in.
                std::vector<std::string> listUrls;
                for (const auto& herd : herds)
                    if (herd.stanDzialalnosci.kod == ActiveHerd)
                        listUrls.push_back(listUrl(m_registry, m_login.producer, herd.numerDzialalnosci,
                                                   m_gatunek, m_stateDate));
                m_listsRead.assign(listUrls.size(), std::nullopt);
                // Each list is read on the line-up's own thread while the connections go on; its
                // animals' details are asked for from there.
                auto readAhead = [this](std::size_t index, const registry::PackedAnswer& listAnswer) {
                    ListRead& read = m_listsRead[index].emplace(readList(listAnswer, m_welfareDate));
                    if (!read.object || read.komunikat || read.error) return std::vector<std::string>();
                    return read.numbers;
                };
                {
                    HerdPipeline requests(m_registry, m_registry.token(), m_login.producer,
                                          std::move(listUrls), readAhead);
                    std::size_t list = 0;
                    std::size_t at = 0;
                    try {
                        for (; at < herds.size(); ++at) {
                            const auto& herd = herds[at];
                            m_herdNumber = herd.numerDzialalnosci;
                            m_herdCode = herdCode(m_herdNumber);
                            if (herd.stanDzialalnosci.kod == ActiveHerd) Read_Stado(requests, list++);
                        }
                    } catch (const RegistryCancelled&) {
                        throw;
                    } catch (const RegistryError&) {
                        herdsNotReached(herds, at + 1);
                        throw;
                    }
                }
                m_listsRead.clear();
                for (const auto& check : compareWithMaxima(m_tables.mdGT00(), m_maksima))
                    if (check.exceeded()) appendError(exceededLogLine(check));
            }
        }
    }
    if (m_totalTabVisible) m_view.resultReady();
    return outcome;
}

void HerdDownload::PackedAnimals::add(const TZZIInfoClass& animal) {
    thread_local std::string record;
    record.clear();
    Packer packer{record};
    eachField(animal, packer);
    if (m_chunks.empty() || m_chunks.back().size() + record.size() > m_chunks.back().capacity()) {
        m_chunks.emplace_back().reserve(std::max(PackChunk, record.size()));
    }
    std::string& chunk = m_chunks.back();
    m_at.push_back(
        {static_cast<std::uint32_t>(m_chunks.size() - 1), static_cast<std::uint32_t>(chunk.size())});
    chunk.append(record);
}

void HerdDownload::PackedAnimals::unpack(std::size_t index, TZZIInfoClass& into) const {
    const At at = m_at[index];
    Unpacker unpacker{m_chunks[at.chunk].data() + at.offset};
    eachField(into, unpacker);
}

HerdDownload::ListRead HerdDownload::readList(const registry::PackedAnswer& answer, TDateTime welfareDate) {
    ListRead read;
    read.calves = CalfAges(welfareDate);
    if (answer.empty() || answer.errorEnvelope()) return read;
    // The animals are read one by one as the parser completes each; the list never stands
    // as a tree.
    TZZIInfoList one;
    std::exception_ptr error;
    const auto parsed = ParseAnswerReadingList(
        answer, "listaZwierzeta",
        [&] {
            read.animals = PackedAnimals();
            read.numbers.clear();
            read.calves = CalfAges(welfareDate);
        },
        [&](const nlohmann::json& element) {
            one.clear();
            TdmIRZ_PLUS::ZZI_Get_InfoClasses(element, one);
            for (const TZZIInfoClass& animal : one) {
                read.animals.add(animal);
                read.numbers.push_back(animal.numerIdentyfikacyjnyZwierzecia);
                read.calves.add(animal);
            }
        },
        error);
    read.object = parsed.is_object();
    if (!read.object) return read;
    read.komunikat = AnswerKomunikat(parsed);
    if (read.komunikat) return read;
    read.listed = parsed.contains("listaZwierzeta");
    read.error = error;
    return read;
}

void HerdDownload::Read_Stado(HerdPipeline& requests, std::size_t list) {
    m_view.herdStarted(m_herdCode);
    m_view.status("Pobieranie danych");
    m_view.stepDone();

    registry::PackedAnswer answer;
    try {
        answer = requests.nextList();
    } catch (const RegistryCancelled&) {
        throw;
    } catch (const RegistryError& e) {
        herdNotRead(0, 0);
        // Without any answer, or with the registry away for a whole call, it is out of reach:
        // the download ends here.
        if (e.status() == 0 || dynamic_cast<const RegistryUnavailable*>(&e)) throw;
        herdFailure(e.what());
        return;
    }
    appendLoaded(answer.head(), answer.size());
    if (answer.errorEnvelope()) {
        herdFailure("Serwer zgłosił błąd: " + shownAnswer(ErrorEnvelopeText(std::string(answer.head()))));
        herdNotRead(0, 0);
        return;
    }
    // No message, as before, but the herd was not read.
    if (answer.empty()) {
        herdNotRead(0, 0);
        return;
    }

    // However the herd ends from here on, the grids of the last slot taken start at the top.
    struct Rewind {
        ResultTables& tables;
        ~Rewind() {
            const int slot = tables.slotsInUse();
            try {
                tables.mdRZ(slot).first();
                tables.mdGT(slot).first();
            } catch (const std::exception&) {
                // Only the grids' starting row is at stake; the error that ends the herd matters.
            }
        }
    } rewind{m_tables};

    // Read ahead where the line-up got to it, here otherwise.
    ListRead read = m_listsRead[list] ? std::move(*m_listsRead[list]) : readList(answer, m_welfareDate);
    m_listsRead[list].reset();
    if (!read.object) {
        herdFailure(invalidAnswerText(answer.head()));
        herdNotRead(0, 0);
        return;
    }
    // Read whole: the raw answer, megabytes for a large herd, is not kept through the herd.
    answer = registry::PackedAnswer();
    if (read.komunikat) {
        error("Serwer zwrócił komunikat: " + *read.komunikat);
        herdNotRead(0, 0);
        m_view.herdRefused(m_herdCode);
        return;
    }

    m_dataLoaded = true;
    const PackedAnimals animals = std::move(read.animals);
    if (read.listed) {
        appendLoaded("listaZwierzeta");
        if (read.error) std::rethrow_exception(read.error);
    }
    if (animals.empty()) {
        appendError("Brak zwierząt w stadzie: " + m_herdCode);
        return;
    }

    // Past the twentieth herd there is no slot: the herd counts into the total only.
    const int slot = m_tables.takeSlot(m_herdCode);
    if (slot == 0) appendError("Stado poza zakładkami (limit 20 stad): " + m_herdCode);
    m_totalTabVisible = true;
    m_view.status("Rozczytywanie danych");
    m_view.herdListed(slot, m_herdCode, static_cast<int>(animals.size()));

    // Answers are handed out in list order, so what follows sees them exactly as if each
    // were requested in turn; what was fetched beyond an early end is dropped with it.
    requests.details(std::move(read.numbers));
    TechGroups::CountBatch counting(m_groups);

    TZZIInfoClass animal;
    for (std::size_t i = 0; i < animals.size(); ++i) {
        animals.unpack(i, animal);
        m_view.status("Pobier. dod. inform.: " + animal.numerIdentyfikacyjnyZwierzecia);
        std::string detailsAnswer;
        try {
            detailsAnswer = requests.nextDetails();
        } catch (const RegistryCancelled&) {
            throw;
        } catch (const RegistryError& e) {
            herdNotRead(i, animals.size());
            if (e.status() == 0 || dynamic_cast<const RegistryUnavailable*>(&e)) throw;
            herdFailure(e.what());
            return;
        }
        if (!readAnimal(animal, read.calves, slot, detailsAnswer)) {
            herdNotRead(i, animals.size());
            return;
        }
    }
    m_view.herdRead();
}

bool HerdDownload::readAnimal(TZZIInfoClass& animal, const CalfAges& calves, int slot,
                              const std::string& details) {
    if (IsErrorEnvelope(details)) {
        herdFailure("Serwer zgłosił błąd: " + shownAnswer(ErrorEnvelopeText(details)));
        return false;
    }
    // An animal not yet born at the welfare date has no age there; one without a date of birth
    // keeps the age the classification has always given it, but none is shown.
    const bool unborn = bornAfter(animal, m_welfareDate);
    animal.wiek = unborn ? 0 : MyMonthsBetween(m_welfareDate, animal.dataUrodzenia);
    std::optional<int> shownAge;
    if (!unborn && !isNoDate(animal.dataUrodzenia)) shownAge = animal.wiek;

    // Only a female old enough to have calved takes anything from her details.
    if (animal.plec.kod == "XX" && animal.wiek > 14 && !details.empty()) {
        // Only the two members read here are built from the answer.
        nlohmann::json parsed;
        if (!parseObject(details, parsed, true)) return false;
        if (auto komunikat = AnswerKomunikat(parsed)) {
            error("Serwer zwrócił komunikat: " + *komunikat);
            return false;
        }
        animal.czyMatka = TdmIRZ_PLUS::ZZI_Get_CzyMatka(parsed);
    }

    m_view.herdStepDone();
    m_view.status("Rozczytywanie danych: " + animal.numerIdentyfikacyjnyZwierzecia);

    // The rows with their group's mark, counted into the group tables at the herd's end.
    if (m_groups.readOut(animal, shownAge, m_herdCode, slot, calves, m_view)) {
        if (unborn) m_bornAfterWelfare.push_back(animal.numerIdentyfikacyjnyZwierzecia);
        if (isNoDate(animal.dataUrodzenia)) m_noBirthDate.push_back(animal.numerIdentyfikacyjnyZwierzecia);
    } else {
        appendError("Nie wczytano zwierzęcia: " + animal.numerIdentyfikacyjnyZwierzecia);
        ++m_unread;
    }
    return true;
}

// A total of 0 stands for a herd whose animal list was not obtained and picks the shorter line.
// Either way the count rises by one: a herd stopped at 4 of 40 adds 1, not 36.
void HerdDownload::herdNotRead(std::size_t readAnimals, std::size_t allAnimals) {
    if (allAnimals == 0)
        appendError("Nie wczytano stada: " + m_herdCode);
    else
        appendError("Nie wczytano wszystkich zwierząt stada " + m_herdCode + ": wczytano " +
                    std::to_string(readAnimals) + " z " + std::to_string(allAnimals));
    ++m_unread;
}

void HerdDownload::herdsNotReached(const TStadoList& herds, std::size_t from) {
    std::string codes;
    int count = 0;
    for (std::size_t i = from; i < herds.size(); ++i) {
        if (herds[i].stanDzialalnosci.kod != ActiveHerd) continue;
        codes += (count++ ? ", " : "") + herdCode(herds[i].numerDzialalnosci);
    }
    if (count == 0) return;
    appendError("Nie wczytano stad, do których pobieranie nie doszło (" + std::to_string(count) +
                "): " + codes);
    m_unread += count;
}

bool HerdDownload::parseObject(const std::string& answer, nlohmann::json& out, bool detailsOnly) {
    out = detailsOnly ? nlohmann::json::parse(answer, TdmIRZ_PLUS::ZZI_DetailsMembersOnly, false)
                      : nlohmann::json::parse(answer, nullptr, false);
    if (out.is_object()) return true;
    out = nullptr;
    // Only an animal's details are read with detailsOnly, so within a herd.
    if (detailsOnly)
        herdFailure(invalidAnswerText(answer));
    else
        error(invalidAnswerText(answer));
    return false;
}

std::string HerdDownload::invalidAnswerText(std::string_view answer) {
    return "Serwer zwrócił niepoprawną odpowiedź: " + utf8Left(answer, ShownAnswerChars);
}

void HerdDownload::herdFailure(const std::string& text) {
    // A registry that is away (an error status after the repeats, a gateway's page) fails every
    // herd alike: one box per download, not one per herd. Each herd has its line in the error
    // log already; a failure told otherwise than the shown one gets a line of its own.
    if (m_herdFailuresShown.empty()) {
        error(text);
    } else if (std::find(m_herdFailuresShown.begin(), m_herdFailuresShown.end(), text) ==
               m_herdFailuresShown.end()) {
        std::string line = text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        appendError(line);
    } else {
        return;
    }
    m_herdFailuresShown.push_back(text);
}

void HerdDownload::ClearData(const PracticeSwitches& switches) {
    struct Finished {
        DownloadView& view;
        ~Finished() { view.commandFinished(Command::Clearing); }
    };
    m_view.commandStarted(Command::Clearing);
    Finished finished{m_view};
    // Three per slot, and one each for the start and the group catalogue.
    m_view.stepsPlanned(3 * HerdSlotCount + 2);
    m_view.status("Czyszczenie danych");

    m_loaded.clear();
    m_loadedBytes = 0;
    m_loadedFull = false;
    m_errors.clear();
    m_view.logsCleared();

    for (int slot = 0; slot < HerdSlotCount; ++slot) {
        TStadaRec& rec = m_tables.slot(slot);
        m_view.herdCleared(slot, rec.kod);
        m_view.stepDone();
        rec.kod = slot == 0 ? "000" : "";
        m_view.status("Czyszczenie danych RZ");
        m_view.stepDone();
        m_tables.EmpyTable(m_tables.mdRZ(slot));
        m_view.status("Czyszczenie danych GT");
        m_view.stepDone();
        m_tables.EmpyTable(m_tables.mdGT(slot));
    }
    m_totalTabVisible = false;

    m_view.status("Tworzenie grup technologicznych");
    m_view.stepDone();
    m_groups.PreFill_Tables(switches);
    // Settings values that could not be used since the last clearing, the thresholds just read
    // among them: each falls back to its default, which the user should know.
    for (const std::string& line : takeSettingsProblems()) appendError(line);
    m_dataLoaded = false;
}

void HerdDownload::Start_Loading(const PracticeSwitches& switches) {
    m_view.commandStarted(Command::Download);
    // The login; the count starts again once it is taken.
    m_view.stepsPlanned(2);
    m_groups.ShowKtoryDizevirez(switches);
    m_view.tablesBusy(true);
}

void HerdDownload::End_Loading() {
    auto listed = [](const std::vector<std::string>& numbers) {
        std::string text = std::to_string(numbers.size()) + ":";
        for (std::size_t i = 0; i < numbers.size(); ++i) text += (i ? ", " : " ") + numbers[i];
        return text;
    };
    if (!m_bornAfterWelfare.empty())
        appendError("Zwierzęta urodzone po dniu „Dizevirez na dzień” (" + formatDate(m_welfareDate) +
                    "), nieujęte w grupach wiekowych: " + listed(m_bornAfterWelfare));
    if (!m_noBirthDate.empty())
        appendError("Zwierzęta bez daty urodzenia (wiek nieznany): " + listed(m_noBirthDate));
    m_bornAfterWelfare.clear();
    m_noBirthDate.clear();
    m_view.tablesBusy(false);
    m_view.commandFinished(Command::Download);
}

void HerdDownload::appendLoaded(const std::string& text) {
    appendLoaded(text, text.size());
}

void HerdDownload::appendLoaded(std::string_view head, std::size_t size) {
    if (m_loadedFull) return;
    const std::size_t room = LoadedLogLimit - m_loadedBytes;
    std::string entry;
    if (size <= std::min(LoadedAnswerLimit, room)) {
        entry = head;
    } else {
        const std::size_t keep = utf8Prefix(head, std::min(LoadedAnswerLimit, room)).size();
        entry = std::string(head.substr(0, keep)) + "\n[odpowiedź skrócona: pokazano " +
                std::to_string(keep) + " z " + std::to_string(size) + " bajtów]";
    }
    m_loadedBytes += std::min(size, entry.size());
    if (m_loadedBytes >= LoadedLogLimit) {
        entry += "\n[dalsze odpowiedzi pominięte: dziennik pokazuje najwyżej " +
                 std::to_string(LoadedLogLimit / (1024 * 1024)) + " MB]";
        m_loadedFull = true;
    }
    m_loaded.push_back(entry);
    m_view.answerLogged(entry);
}

void HerdDownload::appendError(const std::string& line) {
    m_errors.push_back(line);
    m_view.errorLogged(line);
}

void HerdDownload::appendWarning(const std::string& line) {
    m_errors.push_back(line);
    m_view.warningLogged(line);
}

// Shows a message only and leaves nothing in the error log, so a caller that needs a trace also
// calls appendError() or herdNotRead().
void HerdDownload::error(const std::string& text) {
    m_view.message(ErrorTitle, text, MessageIcon::Error);
}

std::string HerdDownload::firstListUrl(const TdmIRZ_PLUS& registry, const DownloadInput& input,
                                       const std::string& herdListAnswer) {
    try {
        TStadoList herds;
        std::exception_ptr herdError;
        const nlohmann::json herdList = ParseAnswerReadingList(
            herdListAnswer, "dzialalnosc", [&] { herds.clear(); },
            [&](const nlohmann::json& element) { TdmIRZ_PLUS::Get_StadaClasses(element, herds); }, herdError);
        if (!herdList.is_object() || AnswerKomunikat(herdList) || herdError) return {};
        for (const auto& herd : herds)
            if (herd.stanDzialalnosci.kod == ActiveHerd)
                return listUrl(registry, input.producer, herd.numerDzialalnosci, Species, stateDateOf(input));
    } catch (const std::exception&) {
        // run() tells what is wrong with the answer.
    }
    return {};
}

}  // namespace kv::download
