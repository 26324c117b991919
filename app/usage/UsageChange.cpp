#include "app/usage/UsageChange.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>

#include "app/core/ResultTables.h"
#include "framework/core/AppPaths.h"
#include "framework/core/AtomicFile.h"
#include "framework/core/PolishPlural.h"
#include "framework/core/Utf8Path.h"
#include "registry/RegistryError.h"
#include "registry/RegistryMessages.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv::usage {
namespace {

const char* const ErrorTitle = "Błąd...";
// A plain message box carries the program's title.
const char* const PlainTitle = "Kolvarenta Didazazov Ozevo";
const char* const Species = "BYD";
// Maximum of the herd bar in every submission; it is not reset between animals, so it counts
// on over the run and stays full from the third animal on.
constexpr int HerdSteps = 5;

using Command = UsageView::Command;
using nlohmann::json;

core::FieldDef text(std::string_view name, int size) {
    return {std::string(name), core::FieldType::Text, size};
}

std::string valueText(const json& v) {
    return registry::AnswerValueText(v);
}

// "7" -> 7; anything that is not a whole number in the 32-bit range gives nothing.
std::optional<int> wholeNumber(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// The warning of a document that may have been accepted; the registry layer says it in the
// same words when an answer was lost after the document went out.
const char* const MaybeAccepted =
    "Dokument mógł zostać przyjęty przez rejestr: sprawdź listę dokumentów, zanim wyślesz go ponownie.";
const char* const WarningTitle = "Uwaga";
// What the confirmation shows in "Komunikat" of a record whose outcome is unknown.
const char* const UnknownKomunikat = "Wynik nieznany: dokument mógł zostać przyjęty przez rejestr";

// The registry accepted the document only when it gave a number, reported no error and did
// not say it refused it: "Dokument odrzucony" may come with a number.
bool accepted(const std::string& numer, const std::string& komunikat, bool errors) {
    return !numer.empty() && !errors && komunikat.rfind("Dokument odrzucony", 0) != 0;
}

// An animal the journal lists as sent: accepted, or perhaps accepted.
bool sentBefore(const std::string& outcome) {
    return outcome == wynik::Przyjety || outcome == wynik::Nieznany;
}

// A record (of the journal or of sent documents) that could not be written before or after a
// document: nothing more may go out.
class RecordUnwritable : public KvError {
  public:
    explicit RecordUnwritable(const std::string& why)
        : KvError("Nie można zapisać dziennika zmiany kierunku użytkowania (" + why +
                  "): nie wysłano dalszych zgłoszeń") {}
};

// How much before our send time a document of the registry may be dated and still be ours:
// the registry's clock and this computer's need not agree to the second.
constexpr double ClockSlackDays = 5.0 / (24 * 60);

std::string submissionFailure(const std::string& animal, int sent, int total, const std::string& reason) {
    return "Wysyłanie zmiany kierunku użytkowania zwierzęcia " + animal + " nie powiodło się: " + reason +
           "\nPrzed błędem wysłano " + std::to_string(sent) + " z " + std::to_string(total) + " " +
           polishCounted(total, "zaznaczonego zwierzęcia", "zaznaczonych zwierząt", "zaznaczonych zwierząt") +
           "; pozostałych nie wysłano.";
}

LoggedDocument logged(const std::string& producer, const SentDocument& d) {
    LoggedDocument out;
    out.producer = producer;
    out.animal = d.animal;
    out.herd = d.herd;
    out.newDirection = d.direction;
    out.number = d.number;
    out.sentAt = d.sentAt;
    out.outcome = d.outcome;
    return out;
}

}  // namespace

std::vector<core::FieldDef> tukuFields() {
    return {
        text(tuku::STADO, 5),
        text(tuku::NumerIdentyfikacyjny, 20),
        text(tuku::TU_OLD, 20),
        text(tuku::TU_NEW, 20),
        text(tuku::KU_OLD, 20),
        text(tuku::KU_NEW, 20),
        text(tuku::Komunikat, 100),
        text(tuku::NumerDokumentu, 40),
        {std::string(tuku::ST_KOD), core::FieldType::Integer},
        text(tuku::ST_OPIS, 60),
        {std::string(tuku::BLEDY), core::FieldType::Memo},
        text(tuku::WYNIK, 10),
        text(tuku::WYSLANO, 19),
    };
}

bool hasDirection(const std::string& current, std::string_view code) {
    // The registry's description may differ from our caption in the case of its letters.
    auto same = [](std::string_view a, std::string_view b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            return lower(x) == lower(y);
        });
    };
    return !current.empty() && (same(current, code) || same(current, kierunekCaption(code)));
}

const std::array<Kierunek, 5>& kierunki() {
    static const std::array<Kierunek, 5> list{{
        {"Do opasu", "OP"},
        {"Mięsny", "MI"},
        {"Mięsny do opasu", "MIOP"},
        {"Mleczny", "ML"},
        {"Mleczny do opasu", "MLOP"},
    }};
    return list;
}

bool isKierunekCode(std::string_view code) {
    for (const auto& k : kierunki())
        if (code == k.code) return true;
    return false;
}

std::string kierunekCaption(std::string_view code) {
    for (const auto& k : kierunki())
        if (code == k.code) return k.caption;
    return std::string(code);
}

std::string sendQuestion(std::string_view code, int animals) {
    return "Wysłać zgłoszenie zmiany kierunku użytkowania (" + kierunekCaption(code) + ") dla " +
           std::to_string(animals) + " " + polishCounted(animals, "zwierzęcia", "zwierząt", "zwierząt") + "?";
}

std::string statusOpis(std::string_view code) {
    static const std::array<const char*, 18> texts{
        "Wprowadzony",
        "Wprowadzony - poprawiony",
        "W trakcie weryfikacji",
        "W trakcie kontroli",
        "Skierowano do uzupełnienia braków formalnych",
        "Skierowano do złożenia wyjaśnień",
        "Zatwierdzony",
        "Zatwierdzony - decyzja pozytywna",
        "Zatwierdzony - decyzja negatywna",
        "Zatwierdzony - częściowo",
        "Do poprawy",
        "Przekazany do użytkownika",
        "Wydany",
        "Anulowany",
        "Manualna weryfikacja - brak danych nadawcy",
        "Wygenerowany",
        "Przekazany do ARiMR",
        "Wydrukowany",
    };
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (code == std::to_string(i + 1)) return texts[i];
    return "Nieznany";
}

bool isFinalStatus(std::string_view code) {
    for (const char* final : {"7", "8", "9", "10", "13", "14"})
        if (code == final) return true;
    return false;
}

// One marked row of the total grid as the submission reads it.
struct UsageChange::Marked {
    int row = -1;
    std::string stado;
    std::string numer;
    std::string typ;
    std::string kierunek;
};

// The command under way for its lifetime: on every way out of a run the tables are free
// again and the view is told that the command finished.
class UsageChange::Running {
  public:
    explicit Running(UsageChange& owner) : m_owner(owner) {
        m_owner.m_view.commandStarted(Command::UsageChange);
    }
    ~Running() {
        // The history is the caller's and lives as long as the run only.
        m_owner.m_log = nullptr;
        if (m_frozen) m_owner.m_view.tablesBusy(false);
        m_owner.m_view.commandFinished(Command::UsageChange);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    void freeze(bool frozen) {
        if (frozen == m_frozen) return;
        m_frozen = frozen;
        m_owner.m_view.tablesBusy(frozen);
    }

  private:
    UsageChange& m_owner;
    bool m_frozen = false;
};

UsageChange::UsageChange(core::ResultTables& tables, registry::TdmIRZ_PLUS& registry, UsageView& view)
    : m_tables(tables), m_registry(registry), m_view(view), m_mdTUKU("mdTUKU", tukuFields()) {}

std::vector<UsageChange::Marked> UsageChange::markedRows(const std::vector<int>& gridRows) const {
    const core::MemTable& total = m_tables.mdRZ00();
    const int mark = total.requireField(core::fld::ZAZNACZONE);
    const int stado = total.requireField(core::fld::STADO);
    const int numer = total.requireField(core::fld::NumerIdentyfikacyjny);
    const int typ = total.requireField(core::fld::TypUzytkowy);
    const int kierunek = total.requireField(core::fld::KierunekUzytkowania);
    std::vector<Marked> out;
    for (int row : gridRows) {
        if (row < 0 || row >= total.recordCount()) continue;
        const core::FieldValue& v = total.cell(row, mark);
        if (!std::holds_alternative<bool>(v) || !std::get<bool>(v)) continue;
        out.push_back({row, core::MemTable::toText(total.cell(row, stado)),
                       core::MemTable::toText(total.cell(row, numer)),
                       core::MemTable::toText(total.cell(row, typ)),
                       core::MemTable::toText(total.cell(row, kierunek))});
    }
    return out;
}

UsageOutcome UsageChange::submit(const UsageRun& run) {
    m_printed = false;
    m_leftOut = 0;
    m_leftOutAnimals.clear();
    m_resolution = {};
    m_journal.reset();
    m_record.reset();
    m_sent.clear();
    m_log = run.documentLog;
    m_logFailed = false;
    Running running(*this);

    m_view.status("Liczenie danych");

    running.freeze(true);
    const int count = static_cast<int>(markedRows(run.gridRows).size());
    running.freeze(false);
    if (count == 0) {
        m_view.message(ErrorTitle, "Nie wybrano pozycji do zmiany", MessageIcon::Error);
        return UsageOutcome::NothingMarked;
    }

    std::string direction;
    if (!run.chooseDirection || run.chooseDirection(direction) != DialogResult::Ok)
        return UsageOutcome::Cancelled;
    if (direction.empty()) {
        m_view.message(ErrorTitle, "Nie wybrano kierunku użytkowania", MessageIcon::Error);
        return UsageOutcome::NoDirection;
    }
    m_direction = direction;
    m_date = isNoDate(run.today) ? Today() : run.today;

    m_view.status("Przygotowanie danych");
    m_mdTUKU.clear();
    m_directionsShown = false;
    m_login =
        download::Set_Login(run.fields.login, run.fields.password, run.fields.producer, run.testAccount);

    // The marks are read once; clearing the mark of a submitted animal does not move the rows.
    running.freeze(true);
    const std::vector<Marked> marked = markedRows(run.gridRows);
    running.freeze(false);

    m_journal.emplace(Path_DATA, m_login.producer, m_direction);
    // Two runs of one producer and direction would each send what the other sends and write
    // over each other's journal. Never waited for: a window must not freeze on it.
    std::unique_ptr<FileLock> lock;
    try {
        lock = FileLock::tryLock(m_journal->lockPath());
    } catch (const IoError& e) {
        throw IoError(std::string(e.what()) + ". Nic nie wysłano.", utf8FromPath(m_journal->lockPath()));
    }
    if (!lock) {
        m_view.message(ErrorTitle,
                       "Zmiana kierunku użytkowania na " + m_direction + " producenta " + m_login.producer +
                           " jest już wykonywana w innym oknie lub programie. Nic nie wysłano; spróbuj "
                           "ponownie po jej zakończeniu.",
                       MessageIcon::Error);
        return UsageOutcome::Busy;
    }

    // What a run that did not end normally learned comes first, before anything is sent.
    std::vector<bool> leaveOut(marked.size(), false);
    std::vector<bool> inJournal(marked.size(), false);
    if (m_journal->exists()) m_journal->load(m_mdTUKU);
    m_record.emplace(Path_DATA, m_login.producer);
    m_sent = m_record->load();
    takeOverRecords();

    // Documents whose fate an earlier run did not learn are looked up before anything goes out.
    bool loggedIn = false;
    if (std::any_of(m_sent.begin(), m_sent.end(),
                    [](const SentDocument& d) { return d.outcome == wynik::Nieznany; })) {
        m_view.status("Logowanie");
        if (!registry::IRZPLUS_API_Get_Token(m_registry, m_view, m_login.login, m_login.password,
                                             m_registry.token()))
            return UsageOutcome::NoToken;
        loggedIn = true;
        if (!resolveUnknown()) return UsageOutcome::NoToken;
    }

    if (!m_mdTUKU.isEmpty()) showJournal(run, marked, leaveOut, inJournal);
    leaveOutSentBefore(run, marked, leaveOut, inJournal);

    // An animal that has the direction already needs no document.
    std::vector<bool> same(marked.size(), false);
    for (std::size_t i = 0; i < marked.size(); ++i)
        same[i] = !leaveOut[i] && hasDirection(marked[i].kierunek, m_direction);

    // Official documents go out only when the user has seen how many and of which direction;
    // the animals the journal leaves out are not counted.
    int toSend = 0;
    for (std::size_t i = 0; i < marked.size(); ++i)
        if (!leaveOut[i] && !same[i]) ++toSend;
    if (toSend > 0 && !m_view.confirm("Pytanie", sendQuestion(m_direction, toSend)))
        return UsageOutcome::NotConfirmed;

    const bool anyDocument = toSend > 0 || !m_mdTUKU.isEmpty();
    if (!loggedIn && anyDocument) {
        m_view.status("Logowanie");
        if (!registry::IRZPLUS_API_Get_Token(m_registry, m_view, m_login.login, m_login.password,
                                             m_registry.token()))
            return UsageOutcome::NoToken;
    }

    m_view.stageStarted();
    m_view.stepsPlanned(count);

    // What was accepted before a failure is confirmed all the same.
    auto printWhatThereIs = [&] {
        if (!run.printConfirmation || m_mdTUKU.isEmpty()) return;
        try {
            m_printed = run.printConfirmation(m_mdTUKU);
        } catch (const std::exception& e) {
            m_view.message(ErrorTitle, e.what(), MessageIcon::Error);
        }
    };

    running.freeze(true);
    int dealtWith = 0;
    for (std::size_t i = 0; i < marked.size(); ++i) {
        const Marked& animal = marked[i];
        if (leaveOut[i]) {
            ++m_leftOut;
            m_leftOutAnimals.push_back(animal.numer);
            ++dealtWith;
            m_view.stepDone();
            clearMark(animal);
            continue;
        }
        if (same[i]) {
            unchanged(animal);
            ++dealtWith;
            continue;
        }
        const int recordsBefore = m_mdTUKU.recordCount();
        try {
            Action(animal);
            ++dealtWith;
        } catch (const RecordUnwritable& e) {
            // The document of this animal may have gone out (its answer could not be recorded).
            const bool posted = m_mdTUKU.recordCount() > recordsBefore;
            const int done = dealtWith + (posted ? 1 : 0);
            running.freeze(false);
            printWhatThereIs();
            throw UsageSubmissionError(std::string(e.what()) + "\nPrzed błędem wysłano " +
                                           std::to_string(done) + " z " + std::to_string(count) + " " +
                                           polishCounted(count, "zaznaczonego zwierzęcia",
                                                         "zaznaczonych zwierząt", "zaznaczonych zwierząt") +
                                           ".",
                                       done, count, animal.numer, std::current_exception());
        } catch (const std::exception& e) {
            const bool posted = m_mdTUKU.recordCount() > recordsBefore;
            const int done = dealtWith + (posted ? 1 : 0);
            running.freeze(false);
            printWhatThereIs();
            throw UsageSubmissionError(submissionFailure(animal.numer, done, count, e.what()), done, count,
                                       animal.numer, std::current_exception());
        }
    }
    running.freeze(false);

    if (anyDocument) {
        m_view.stageStarted();
        m_view.status("Odczekanie na reakcję serwera");
        testStopPoint("before-status");
        if (run.wait)
            run.wait(ServerWaitMs);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ServerWaitMs));
    }

    m_view.status("Sprawdzenie statusów");
    m_view.stepsPlanned(std::max(count, m_mdTUKU.recordCount()));
    for (int i = 0; i < m_mdTUKU.recordCount(); ++i) {
        m_mdTUKU.moveTo(i);
        const std::string numer = m_mdTUKU.asString(tuku::NumerDokumentu);
        // Without a number the registry would answer with all of the producer's documents, and
        // the first one's status does not belong to this record.
        if (numer.empty()) {
            m_view.stepDone();
            continue;
        }
        Check_Status(numer);
    }

    m_view.stageStarted();
    m_view.status("Przygotowanie raportu");
    // Raport: the confirmation print of the run.
    if (run.printConfirmation) m_printed = run.printConfirmation(m_mdTUKU);
    testStopPoint("after-print");

    // The results have been handed on: a later run must not take this one for unfinished. A
    // document whose fate is unknown keeps the journal until a later run has learned it.
    const UsageSummary outcomes = summarize(m_mdTUKU, {});
    const bool unknownLeft = outcomes.unknown > 0;
    if ((!run.printConfirmation || m_printed) && (!run.saveResults || run.saveResults()) && !unknownLeft) {
        try {
            m_journal->remove();
        } catch (const IoError& e) {
            m_view.message(ErrorTitle, e.what(), MessageIcon::Error);
        }
    }
    return UsageOutcome::Completed;
}

void UsageChange::showJournal(const UsageRun& run, const std::vector<Marked>& marked,
                              std::vector<bool>& leaveOut, std::vector<bool>& inJournal) {
    const int numerField = m_mdTUKU.requireField(tuku::NumerIdentyfikacyjny);
    const int wynikField = m_mdTUKU.requireField(tuku::WYNIK);
    std::string list;
    for (int r = 0; r < m_mdTUKU.recordCount(); ++r) {
        auto cell = [&](std::string_view field) {
            return core::MemTable::toText(m_mdTUKU.cell(r, m_mdTUKU.requireField(field)));
        };
        const std::string outcome = cell(tuku::WYNIK);
        const std::string numer = cell(tuku::NumerDokumentu);
        list += "\n" + cell(tuku::NumerIdentyfikacyjny) + " (stado " + cell(tuku::STADO) + "): ";
        if (outcome == wynik::Przyjety)
            list += "przyjęty, dokument " + numer;
        else if (outcome == wynik::Odrzucony)
            list += "odrzucony" + (numer.empty() ? "" : ", dokument " + numer) +
                    (cell(tuku::BLEDY).empty() ? "" : " (" + cell(tuku::BLEDY) + ")");
        else if (outcome == wynik::BezZmian)
            list += "bez zmian";
        else
            list += "wynik nieznany, dokument wysłany " + cell(tuku::WYSLANO) + " mógł zostać przyjęty";
    }

    // Of the animals marked now, those the earlier run has sent (its last word on each counts).
    int again = 0;
    for (std::size_t i = 0; i < marked.size(); ++i) {
        for (int r = m_mdTUKU.recordCount() - 1; r >= 0; --r) {
            if (core::MemTable::toText(m_mdTUKU.cell(r, numerField)) != marked[i].numer) continue;
            // One whose fate is still unknown is asked about on its own, with the time it went out.
            const std::string outcome = core::MemTable::toText(m_mdTUKU.cell(r, wynikField));
            inJournal[i] = outcome != wynik::Nieznany;
            leaveOut[i] = outcome == wynik::Przyjety;
            break;
        }
        if (leaveOut[i]) ++again;
    }

    std::string text = "Poprzednia zmiana kierunku użytkowania na " + m_direction + " producenta " +
                       m_login.producer + " nie została zakończona. Zapisane wyniki:" + list +
                       "\nZostaną dołączone do potwierdzenia.";
    if (again == 0) {
        m_view.message(PlainTitle, text, MessageIcon::Information);
        return;
    }
    text += "\nSpośród zaznaczonych zwierząt wysłano już: " + std::to_string(again) + ".";
    bool resend = false;
    if (run.resendAlreadySent) {
        resend = *run.resendAlreadySent;
        m_view.message(PlainTitle,
                       text + (resend ? " Zostaną wysłane ponownie." : " Nie zostaną wysłane ponownie."),
                       MessageIcon::Information);
    } else {
        resend = m_view.question("Pytanie", text + " Czy wysłać je ponownie?");
    }
    if (resend) std::fill(leaveOut.begin(), leaveOut.end(), false);
}

// The journal's records of unknown outcome take what the record of sent documents learned since
// (a run of another direction may have settled them).
void UsageChange::takeOverRecords() {
    for (int r = 0; r < m_mdTUKU.recordCount(); ++r) {
        m_mdTUKU.moveTo(r);
        if (m_mdTUKU.asString(tuku::WYNIK) != wynik::Nieznany) continue;
        const SentDocument mine{m_mdTUKU.asString(tuku::NumerIdentyfikacyjny),
                                {},
                                {},
                                m_direction,
                                {},
                                m_mdTUKU.asString(tuku::WYSLANO),
                                {}};
        auto it = std::find_if(m_sent.begin(), m_sent.end(),
                               [&](const SentDocument& d) { return d.sameSend(mine); });
        if (it == m_sent.end() || it->outcome == wynik::Nieznany) continue;
        core::RecordWrite write(m_mdTUKU, core::RecordWrite::Mode::Edit);
        m_mdTUKU.setString(tuku::WYNIK, it->outcome);
        m_mdTUKU.setString(tuku::NumerDokumentu, it->number);
        write.post();
    }
}

std::string Resolution::text() const {
    std::string out = "Wyniki nieznane z poprzednich przebiegów: rozstrzygnięto " +
                      std::to_string(resolved()) +
                      " (według listy dokumentów rejestru: " + std::to_string(byDocument) +
                      ", według obecnego kierunku zwierzęcia: " + std::to_string(byDirection) +
                      "); nadal nieznane: " + std::to_string(stillUnknown);
    for (const auto& line : lines) out += "\n" + line;
    return out;
}

bool lookUpUnknown(registry::TdmIRZ_PLUS& registry, UsageView& view, const std::string& producer,
                   std::vector<SentDocument>& documents, std::set<std::string> claimed,
                   Resolution& resolution, std::vector<SettledDocument>& settled) {
    std::vector<std::size_t> open;
    std::string firstDay;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        if (documents[i].outcome != wynik::Nieznany) continue;
        open.push_back(i);
        const std::string day = documents[i].sentAt.substr(0, 10);
        if (firstDay.empty() || day < firstDay) firstDay = day;
    }
    if (open.empty()) return true;
    view.status("Sprawdzanie wysłanych dokumentów");

    // The animal's direction now.
    std::map<std::string, std::pair<std::string, std::string>> current;  // animal -> (kod, opis)
    for (std::size_t i : open) {
        const std::string& animal = documents[i].animal;
        if (current.count(animal)) continue;
        std::string answer;
        try {
            registry::IRZPLUS_API_ZZI_Get_Info(registry, registry.token(), producer, animal, answer);
        } catch (const registry::RegistryCancelled&) {
            throw;
        } catch (const std::exception& e) {
            view.message(ErrorTitle, e.what(), MessageIcon::Error);
            return false;
        }
        current[animal] = {};
        if (registry::IsErrorEnvelope(answer)) continue;
        const json doc = json::parse(answer, nullptr, false);
        if (!doc.is_object() || registry::AnswerKomunikat(doc)) continue;
        try {
            const registry::TZZIInfoClass info = registry::TdmIRZ_PLUS::ZZI_Get_InfoClass(doc);
            current[animal] = {info.kierunekUzytkownia.kod, info.kierunekUzytkownia.opis};
        } catch (const ConversionError&) {
        }
    }

    // The producer's documents since the first of those days.
    std::string answer;
    try {
        registry::IRZPLUS_API_Get_Dokumenty(registry, registry.token(), producer, "",
                                            parseIsoDate(firstDay).value_or(NoDate), NoDate, answer);
    } catch (const registry::RegistryCancelled&) {
        throw;
    } catch (const std::exception& e) {
        view.message(ErrorTitle, e.what(), MessageIcon::Error);
        return false;
    }
    registry::TDokumInfOgolneList registered;
    if (registry::IsErrorEnvelope(answer)) {
        view.message(ErrorTitle, "Serwer zgłosił błąd: " + registry::ErrorEnvelopeText(answer),
                     MessageIcon::Error);
        return false;
    }
    const json doc = json::parse(answer, nullptr, false);
    if (!doc.is_object() || registry::AnswerKomunikat(doc) || !doc.contains("dokumenty") ||
        !doc["dokumenty"].is_array()) {
        view.message(ErrorTitle, "Nie można odczytać listy dokumentów producenta z rejestru",
                     MessageIcon::Error);
        return false;
    }
    try {
        for (const json& element : doc["dokumenty"])
            if (element.is_object()) registry::TdmIRZ_PLUS::Get_Dokumenty_InfOgolne(element, registered);
    } catch (const ConversionError& e) {
        view.message(ErrorTitle, e.what(), MessageIcon::Error);
        return false;
    }
    // Documents of one second keep the registry's order.
    std::stable_sort(registered.begin(), registered.end(),
                     [](const registry::TDokumInfOgolneClass& a, const registry::TDokumInfOgolneClass& b) {
                         return a.dataUtworzenia < b.dataUtworzenia;
                     });

    for (const SentDocument& d : documents)
        if (!d.number.empty()) claimed.insert(d.number);
    auto claim = [&](const SentDocument& sent) -> const registry::TDokumInfOgolneClass* {
        const auto at = parseIsoDate(sent.sentAt);
        for (const auto& d : registered) {
            if (d.typDokumentu != "ZTUKU" || d.numerDokumentu.empty() || claimed.count(d.numerDokumentu))
                continue;
            if (at && !isNoDate(d.dataUtworzenia) && d.dataUtworzenia < *at - ClockSlackDays) continue;
            claimed.insert(d.numerDokumentu);
            return &d;
        }
        return nullptr;
    };

    // The animals that show the new direction take the documents first: the others may well
    // never have reached the registry.
    auto directionNow = [&](const SentDocument& d) {
        const auto& c = current[d.animal];
        return c.first == d.direction || hasDirection(c.second, d.direction);
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i : open) {
            SentDocument& d = documents[i];
            if (d.outcome != wynik::Nieznany || directionNow(d) != (pass == 0)) continue;
            const registry::TDokumInfOgolneClass* found = claim(d);
            std::string line =
                "Zwierzę " + d.animal + " (" + kierunekCaption(d.direction) + ", wysłane " + d.sentAt + "): ";
            if (found) {
                d.outcome = std::string(wynik::Przyjety);
                d.number = found->numerDokumentu;
                ++resolution.byDocument;
                line += "przyjęty, dokument " + d.number;
            } else if (pass == 0) {
                d.outcome = std::string(wynik::Przyjety);
                ++resolution.byDirection;
                line += "przyjęty, zwierzę ma już ten kierunek (numeru dokumentu nie odnaleziono)";
            } else {
                ++resolution.stillUnknown;
                line += "nadal nieznany, w rejestrze nie ma jego dokumentu";
                resolution.lines.push_back(line);
                continue;
            }
            resolution.lines.push_back(line);
            settled.push_back({i, found ? found->statusDokumentu : std::string()});
        }
    }
    return true;
}

// Documents whose fate an earlier run did not learn, settled before anything goes out.
// False when the registry could not be asked (the user was told why).
bool UsageChange::resolveUnknown() {
    if (std::none_of(m_sent.begin(), m_sent.end(),
                     [](const SentDocument& d) { return d.outcome == wynik::Nieznany; }))
        return true;
    std::set<std::string> claimed;
    for (int r = 0; r < m_mdTUKU.recordCount(); ++r) {
        const std::string n =
            core::MemTable::toText(m_mdTUKU.cell(r, m_mdTUKU.requireField(tuku::NumerDokumentu)));
        if (!n.empty()) claimed.insert(n);
    }
    std::vector<SettledDocument> settled;
    if (!lookUpUnknown(m_registry, m_view, m_login.producer, m_sent, std::move(claimed), m_resolution,
                       settled))
        return false;
    if (!settled.empty()) {
        std::vector<SentDocument> changed;
        for (const SettledDocument& s : settled) changed.push_back(m_sent[s.index]);
        try {
            m_record->update(changed, Now());
        } catch (const KvError& e) {
            throw RecordUnwritable(e.what());
        }
        toLog([&](DocumentLog& log) {
            const std::string readAt = formatDateTime(Now());
            for (const SettledDocument& s : settled) {
                LoggedDocument d = logged(m_login.producer, m_sent[s.index]);
                log.sent(d);
                if (s.statusCode.empty()) continue;
                d.statusCode = s.statusCode;
                d.statusText = statusOpis(s.statusCode);
                d.statusReadAt = readAt;
                log.status(d);
            }
        });
        takeOverRecords();
        if (!m_mdTUKU.isEmpty()) {
            try {
                m_journal->save(m_mdTUKU);
            } catch (const IoError& e) {
                throw RecordUnwritable(e.what());
            }
        }
    }
    m_view.message(PlainTitle, m_resolution.text(), MessageIcon::Information);
    return true;
}

// A marked animal with an accepted document, or one of unknown fate, of the same change in the
// record of sent documents goes again only when the user (or --resend) says so.
void UsageChange::leaveOutSentBefore(const UsageRun& run, const std::vector<Marked>& marked,
                                     std::vector<bool>& leaveOut, const std::vector<bool>& inJournal) {
    // The journal's records too: one may come from before the record of sent documents.
    std::vector<SentDocument> known = m_sent;
    for (int r = 0; r < m_mdTUKU.recordCount(); ++r) {
        auto cell = [&](std::string_view field) {
            return core::MemTable::toText(m_mdTUKU.cell(r, m_mdTUKU.requireField(field)));
        };
        known.push_back({cell(tuku::NumerIdentyfikacyjny),
                         cell(tuku::STADO),
                         {},
                         cell(tuku::KU_NEW),
                         cell(tuku::NumerDokumentu),
                         cell(tuku::WYSLANO),
                         cell(tuku::WYNIK)});
    }
    for (std::size_t i = 0; i < marked.size(); ++i) {
        if (leaveOut[i] || inJournal[i]) continue;
        const SentDocument* last = nullptr;
        for (const SentDocument& d : known)
            if (d.animal == marked[i].numer && d.direction == m_direction && d.type.empty() &&
                sentBefore(d.outcome) && (!last || d.sentAt >= last->sentAt))
                last = &d;
        if (!last) continue;
        if (run.resendAlreadySent) {
            leaveOut[i] = !*run.resendAlreadySent;
            continue;
        }
        std::string text = "Zwierzę " + marked[i].numer + ": ";
        if (last->outcome == wynik::Przyjety)
            text += "zgłoszenie zmiany kierunku użytkowania na " + kierunekCaption(m_direction) +
                    " zostało już przyjęte" +
                    (last->number.empty() ? "" : " (dokument " + last->number + ")") + " " + last->sentAt +
                    ".";
        else
            text += "zgłoszenie zmiany kierunku użytkowania na " + kierunekCaption(m_direction) +
                    " wysłane " + last->sentAt +
                    " mogło zostać przyjęte, ale w rejestrze nie odnaleziono jego dokumentu.";
        leaveOut[i] = !m_view.confirm("Pytanie", text + " Czy wysłać je ponownie?");
    }
}

// The animal and the change asked for it, into the mdTUKU record being written.
void UsageChange::setChange(const Marked& animal) {
    m_mdTUKU.setString(tuku::STADO, animal.stado);
    m_mdTUKU.setString(tuku::NumerIdentyfikacyjny, animal.numer);
    m_mdTUKU.setString(tuku::TU_OLD, animal.typ);
    m_mdTUKU.setString(tuku::TU_NEW, animal.typ);
    m_mdTUKU.setString(tuku::KU_OLD, animal.kierunek);
    m_mdTUKU.setString(tuku::KU_NEW, m_direction);
}

void UsageChange::unchanged(const Marked& animal) {
    m_view.stepDone();
    const std::string line =
        "Zwierzę " + animal.numer + " ma już kierunek " + kierunekCaption(m_direction) + ": nie wysłano";
    m_view.status(line);
    m_view.warningLogged(line);
    core::RecordWrite write(m_mdTUKU, core::RecordWrite::Mode::Append);
    setChange(animal);
    m_mdTUKU.setString(tuku::Komunikat, line);
    m_mdTUKU.setString(tuku::WYNIK, wynik::BezZmian);
    write.post();
    clearMark(animal);
}

// The current record of mdTUKU into the record of sent documents. `resent`: it goes out again,
// so an earlier send of the same change whose fate stayed unknown is looked for no more.
void UsageChange::recordSend(bool resent) {
    SentDocument d{m_mdTUKU.asString(tuku::NumerIdentyfikacyjny),
                   m_mdTUKU.asString(tuku::STADO),
                   {},
                   m_mdTUKU.asString(tuku::KU_NEW),
                   m_mdTUKU.asString(tuku::NumerDokumentu),
                   m_mdTUKU.asString(tuku::WYSLANO),
                   m_mdTUKU.asString(tuku::WYNIK)};
    std::vector<SentDocument> changed;
    if (resent)
        for (SentDocument& o : m_sent)
            if (o.animal == d.animal && o.direction == d.direction && o.outcome == wynik::Nieznany &&
                !o.sameSend(d)) {
                o.outcome = std::string(wynik::Ponowiony);
                changed.push_back(o);
            }
    auto it =
        std::find_if(m_sent.begin(), m_sent.end(), [&](const SentDocument& o) { return o.sameSend(d); });
    if (it != m_sent.end())
        *it = d;
    else
        m_sent.push_back(d);
    changed.push_back(d);
    m_record->update(changed, Now());
    toLog([&](DocumentLog& log) {
        for (std::size_t i = 0; i + 1 < changed.size(); ++i) log.sent(logged(m_login.producer, changed[i]));
        LoggedDocument current = logged(m_login.producer, d);
        current.oldType = m_mdTUKU.asString(tuku::TU_OLD);
        current.newType = m_mdTUKU.asString(tuku::TU_NEW);
        current.oldDirection = m_mdTUKU.asString(tuku::KU_OLD);
        log.sent(current);
    });
}

// The history is no part of what keeps a run from sending twice: a failure to write it is told
// once per run and the run goes on.
void UsageChange::toLog(const std::function<void(DocumentLog&)>& write) {
    if (!m_log) return;
    try {
        write(*m_log);
    } catch (const std::exception& e) {
        if (!m_logFailed)
            m_view.message(
                "Archiwum",
                std::string("Nie można zapisać dokumentu zmiany kierunku użytkowania w archiwum: ") +
                    e.what() + "\nZgłoszenia są wysyłane dalej; zapis wysłanych zgłoszeń jest pełny.",
                MessageIcon::Warning);
        m_logFailed = true;
    }
}

void UsageChange::Action(const Marked& animal) {
    m_herdNumber = m_login.producer + "-" + animal.stado;

    m_view.herdStarted(animal.stado);
    m_view.stepDone();
    m_view.herdStepsPlanned(HerdSteps);

    // The record goes to the journal before the document goes out: should the run die while it
    // is on its way, the next run knows that it may have been accepted.
    {
        core::RecordWrite write(m_mdTUKU, core::RecordWrite::Mode::Append);
        setChange(animal);
        m_mdTUKU.setString(tuku::WYNIK, wynik::Nieznany);
        m_mdTUKU.setString(tuku::WYSLANO, formatDateTime(Now()));
        write.post();
    }
    const int record = m_mdTUKU.recNo();
    // Nothing was sent for this record: it leaves the table and the journal; the record of
    // sent documents keeps it as refused.
    auto notSent = [&] {
        m_mdTUKU.moveTo(record);
        {
            core::RecordWrite write(m_mdTUKU, core::RecordWrite::Mode::Edit);
            m_mdTUKU.setString(tuku::WYNIK, wynik::Odrzucony);
            write.post();
        }
        try {
            recordSend();
        } catch (const std::exception&) {
            // The record keeps the animal as perhaps sent, which errs on the safe side.
        }
        m_mdTUKU.moveTo(record);
        m_mdTUKU.deleteRecord();
        try {
            saveJournal();
        } catch (const IoError&) {
        }
    };
    try {
        saveJournal();
        m_mdTUKU.moveTo(record);
        recordSend(true);
    } catch (const KvError& e) {
        notSent();
        throw RecordUnwritable(e.what());
    }
    testStopPoint("before-post");

    m_view.status(animal.numer + " - Wysyłanie zmiany");
    m_view.herdStepDone();
    std::string answer;
    try {
        registry::IRZPLUS_API_ZZI_Set_ZTUKU(m_registry, m_registry.token(), m_login.producer, "",
                                            m_herdNumber, Species, animal.numer, "", m_direction, m_date,
                                            answer);
    } catch (const registry::RegistryMaybeAccepted& e) {
        unknownOutcome(animal, e.what());
        return;
    } catch (const registry::RegistryCancelled& e) {
        if (!e.documentSent()) {
            notSent();
            throw;
        }
        // The user stopped the run, but the document had gone out.
        unknownOutcome(animal, std::string("Przerwano po wysłaniu dokumentu. ") + MaybeAccepted);
        throw;
    } catch (const registry::RegistryError& e) {
        // Any answer with a status came after the document went out, and a gateway's or a
        // failing registry's status says nothing of whether it was stored. Only the registry's
        // own refusal of a request (a 4xx with its message) is known not to be.
        const json body = json::parse(e.body(), nullptr, false);
        const bool refusedByRegistry = e.status() >= 400 && e.status() < 500 && e.status() != 408 &&
                                       e.status() != 429 && body.is_object() &&
                                       registry::AnswerKomunikat(body).has_value();
        if (e.status() > 0 && !refusedByRegistry) {
            unknownOutcome(animal, std::string(e.what()) + "\n" + MaybeAccepted);
            return;
        }
        notSent();
        throw;
    } catch (...) {
        // Refused by the transport before anything went out: not accepted.
        notSent();
        throw;
    }
    testStopPoint("after-post");

    m_view.status(animal.numer + " - Analiza i zapis");
    m_view.herdStepDone();
    const json doc = json::parse(answer, nullptr, false);
    // The document went out and an answer came, but not one that can be read.
    if (!doc.is_object()) {
        unknownOutcome(animal, std::string("Odpowiedź serwera nie jest obiektem JSON. ") + MaybeAccepted);
        return;
    }

    std::string bledy;
    bool errors = false;
    bool junk = false;
    if (auto it = doc.find("bledy"); it != doc.end() && !it->is_null()) {
        if (!it->is_array()) junk = true;
        registry::TBladList list;
        if (!junk)
            for (const json& element : *it) {
                if (!element.is_object()) {
                    junk = true;
                    break;
                }
                registry::TdmIRZ_PLUS::Get_Bledy(element, list);
            }
        for (const registry::TBladClass& b : list) bledy += "KB: " + b.kodBledu + "->" + b.komunikat + "; ";
        errors = !list.empty();
    }
    const bool hasKomunikat = registry::TdmIRZ_PLUS::HasValue(doc, "komunikat");
    const std::string komunikat =
        hasKomunikat && doc["komunikat"].is_string() ? valueText(doc["komunikat"]) : "";
    const bool saysRefused = komunikat.rfind("Dokument odrzucony", 0) == 0;
    std::string numer;
    bool numberReadable = true;
    if (registry::TdmIRZ_PLUS::HasValue(doc, "numerDokumentu")) {
        if (doc["numerDokumentu"].is_string())
            numer = doc["numerDokumentu"].get<std::string>();
        else
            numberReadable = false;
    }
    // An answer that neither refuses the document nor gives it a number that can be read does
    // not say what the registry did.
    if (!saysRefused && !errors && (junk || !numberReadable || numer.empty())) {
        unknownOutcome(animal,
                       std::string("Odpowiedź serwera nie zawiera numeru dokumentu. ") + MaybeAccepted);
        return;
    }

    m_mdTUKU.moveTo(record);
    {
        core::RecordWrite write(m_mdTUKU, core::RecordWrite::Mode::Edit);
        if (hasKomunikat) m_mdTUKU.setString(tuku::Komunikat, komunikat);
        if (!numer.empty()) m_mdTUKU.setString(tuku::NumerDokumentu, numer);
        m_mdTUKU.setString(tuku::BLEDY, bledy);
        const bool ok = accepted(numer, komunikat, errors);
        m_mdTUKU.setString(tuku::WYNIK, ok ? wynik::Przyjety : wynik::Odrzucony);
        write.post();
    }
    try {
        saveJournal();
        m_mdTUKU.moveTo(record);
        recordSend();
    } catch (const KvError& e) {
        // The answer lives in memory only: it is told at once, and the results come from there.
        if (!numer.empty())
            m_view.message(ErrorTitle,
                           "Zwierzę " + animal.numer + ": rejestr nadał dokumentowi numer " + numer +
                               ", ale nie można go zapisać w dzienniku.",
                           MessageIcon::Error);
        m_mdTUKU.moveTo(record);
        throw RecordUnwritable(e.what());
    }
    testStopPoint("recorded");

    // A refused animal keeps its mark, so that it can be sent again once put right.
    m_mdTUKU.moveTo(record);
    if (m_mdTUKU.asString(tuku::WYNIK) == wynik::Przyjety) clearMark(animal);
}

void UsageChange::showAcceptedDirections() {
    // Once per run: a later download's directions are the registry's own.
    if (m_directionsShown || m_direction.empty()) return;
    m_directionsShown = true;
    const std::string caption = kierunekCaption(m_direction);
    auto update = [&](core::MemTable& table, const std::string& animal) {
        const int numer = table.requireField(core::fld::NumerIdentyfikacyjny);
        const int row = table.find(numer, animal);
        if (row < 0) return;
        core::WritableScope writable(m_tables, table);
        table.updateCell(row, table.requireField(core::fld::KierunekUzytkowania), caption);
    };
    for (int r = 0; r < m_mdTUKU.recordCount(); ++r) {
        m_mdTUKU.moveTo(r);
        if (m_mdTUKU.asString(tuku::WYNIK) != wynik::Przyjety) continue;
        const std::string animal = m_mdTUKU.asString(tuku::NumerIdentyfikacyjny);
        const std::string stado = m_mdTUKU.asString(tuku::STADO);
        update(m_tables.mdRZ00(), animal);
        for (int slot = 1; slot < core::HerdSlotCount; ++slot)
            if (m_tables.slot(slot).kod == stado) update(m_tables.mdRZ(slot), animal);
    }
}

// The document may have reached the registry: it is recorded as such, the user is warned, and
// the run goes on with the next animal. Its mark is cleared, so that it is not sent again blindly.
void UsageChange::unknownOutcome(const Marked& animal, const std::string& reason) {
    m_view.message(WarningTitle, "Zwierzę " + animal.numer + ": " + reason, MessageIcon::Warning);
    const int record = m_mdTUKU.recNo();
    {
        core::RecordWrite write(m_mdTUKU, core::RecordWrite::Mode::Edit);
        m_mdTUKU.setString(tuku::Komunikat, UnknownKomunikat);
        m_mdTUKU.setString(tuku::WYNIK, wynik::Nieznany);
        write.post();
    }
    clearMark(animal);
    try {
        saveJournal();
        m_mdTUKU.moveTo(record);
        recordSend();
    } catch (const KvError& e) {
        throw RecordUnwritable(e.what());
    }
    testStopPoint("recorded");
}

void UsageChange::clearMark(const Marked& animal) {
    core::MemTable& total = m_tables.mdRZ00();
    const int numer = total.requireField(core::fld::NumerIdentyfikacyjny);
    int row = animal.row;
    if (row >= total.recordCount() || core::MemTable::toText(total.cell(row, numer)) != animal.numer)
        row = total.find(numer, animal.numer);
    if (row < 0) return;
    core::WritableScope writable(m_tables, total);
    total.updateCell(row, total.requireField(core::fld::ZAZNACZONE), false);
}

void UsageChange::Check_Status(const std::string& numerDokumentu) {
    m_view.stepDone();
    m_view.status(numerDokumentu + " - sprawdz. statusu");
    testStopPoint("status");

    std::string answer;
    try {
        registry::IRZPLUS_API_Get_Dokumenty(m_registry, m_registry.token(), m_login.producer, numerDokumentu,
                                            NoDate, NoDate, answer);
    } catch (const registry::RegistryCancelled&) {
        throw;
    } catch (const std::exception& e) {
        m_view.message(PlainTitle, e.what(), MessageIcon::None);
        return;
    }
    if (registry::IsErrorEnvelope(answer)) {
        m_view.message(ErrorTitle,
                       "Serwer zgłosił błąd: " + registry::shownAnswer(registry::ErrorEnvelopeText(answer)),
                       MessageIcon::Error);
        return;
    }
    const json doc = json::parse(answer, nullptr, false);
    if (!doc.is_object()) {
        m_view.message(ErrorTitle, "Odpowiedź serwera nie jest obiektem JSON", MessageIcon::Error);
        return;
    }
    if (auto komunikat = registry::AnswerKomunikat(doc)) {
        m_view.message(PlainTitle, "Serwer zwrócił komunikat: " + *komunikat, MessageIcon::None);
        return;
    }
    auto it = doc.find("dokumenty");
    if (it == doc.end() || !it->is_array()) return;
    registry::TDokumInfOgolneList list;
    for (const json& element : *it) registry::TdmIRZ_PLUS::Get_Dokumenty_InfOgolne(element, list);
    // Only the document with our number: a list may hold others.
    auto ours = std::find_if(list.begin(), list.end(), [&](const registry::TDokumInfOgolneClass& d) {
        return d.numerDokumentu == numerDokumentu;
    });
    if (ours == list.end()) return;

    const std::string& code = ours->statusDokumentu;
    {
        core::RecordWrite write(m_mdTUKU, core::RecordWrite::Mode::Edit);
        if (auto n = wholeNumber(code))
            m_mdTUKU.setInteger(tuku::ST_KOD, *n);
        else
            m_mdTUKU.setNull(tuku::ST_KOD);
        m_mdTUKU.setString(tuku::ST_OPIS, statusOpis(code));
        write.post();
    }
    toLog([&](DocumentLog& log) {
        LoggedDocument d;
        d.producer = m_login.producer;
        d.animal = m_mdTUKU.asString(tuku::NumerIdentyfikacyjny);
        d.newDirection = m_mdTUKU.asString(tuku::KU_NEW);
        d.sentAt = m_mdTUKU.asString(tuku::WYSLANO);
        d.number = numerDokumentu;
        d.statusCode = code;
        d.statusText = statusOpis(code);
        d.statusReadAt = formatDateTime(Now());
        log.status(d);
    });
    // The status is asked again by a later run, should this one die; a journal that cannot take
    // it is no reason to leave the remaining documents unchecked.
    try {
        saveJournal();
    } catch (const IoError& e) {
        m_view.message(ErrorTitle, e.what(), MessageIcon::Error);
    }
}

void UsageChange::saveJournal() {
    if (m_mdTUKU.isEmpty())
        m_journal->remove();
    else
        m_journal->save(m_mdTUKU);
}

std::string UsageSummary::text() const {
    std::string out = "Wysłano zgłoszeń: " + std::to_string(answered) + " z " + std::to_string(animals) +
                      "; wynik nieznany: " + std::to_string(unknown) +
                      "; odrzuconych przez rejestr: " + std::to_string(refused);
    if (unchanged > 0) out += "; bez zmian: " + std::to_string(unchanged);
    if (leftOut > 0) out += "; pominięto już wysłanych: " + std::to_string(leftOut);
    return out;
}

UsageSummary summarize(const core::MemTable& mdTUKU, const std::vector<std::string>& markedAnimals,
                       const std::vector<std::string>& leftOut) {
    std::vector<std::string> order;
    std::map<std::string, std::string> last;  // animal -> outcome of its last record
    auto see = [&](const std::string& numer) {
        if (last.emplace(numer, "").second) order.push_back(numer);
    };
    for (const auto& numer : markedAnimals) see(numer);
    const int numerField = mdTUKU.requireField(tuku::NumerIdentyfikacyjny);
    const int wynikField = mdTUKU.requireField(tuku::WYNIK);
    for (int r = 0; r < mdTUKU.recordCount(); ++r) {
        const std::string numer = core::MemTable::toText(mdTUKU.cell(r, numerField));
        see(numer);
        last[numer] = core::MemTable::toText(mdTUKU.cell(r, wynikField));
    }
    UsageSummary s;
    s.animals = static_cast<int>(order.size());
    for (const auto& numer : order) {
        const std::string& outcome = last[numer];
        if (outcome == wynik::Nieznany) {
            ++s.unknown;
        } else if (outcome == wynik::Przyjety || outcome == wynik::Odrzucony) {
            ++s.answered;
            if (outcome == wynik::Odrzucony) ++s.refused;
        } else if (outcome == wynik::BezZmian) {
            ++s.unchanged;
        } else if (std::find(leftOut.begin(), leftOut.end(), numer) != leftOut.end()) {
            ++s.leftOut;
        }
    }
    return s;
}

}  // namespace kv::usage
