#include "app/usage/UsageChange.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "framework/core/AppPaths.h"
#include "registry/RegistryError.h"
#include "registry/RegistryMessages.h"
#include "app/core/ResultTables.h"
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

FieldDef text(std::string_view name, int size) {
    return {std::string(name), FieldType::Text, size};
}

std::string valueText(const json& v) {
    return AnswerValueText(v);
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

std::string submissionFailure(const std::string& animal, int sent, int total, const std::string& reason) {
    return "Wysyłanie zmiany kierunku użytkowania zwierzęcia " + animal + " nie powiodło się: " + reason +
           "\nPrzed błędem wysłano " + std::to_string(sent) + " z " + std::to_string(total) +
           " zaznaczonych zwierząt; pozostałych nie wysłano.";
}

}  // namespace

std::vector<FieldDef> tukuFields() {
    return {
        text(tuku::STADO, 5),
        text(tuku::NumerIdentyfikacyjny, 20),
        text(tuku::TU_OLD, 20),
        text(tuku::TU_NEW, 20),
        text(tuku::KU_OLD, 20),
        text(tuku::KU_NEW, 20),
        text(tuku::Komunikat, 100),
        text(tuku::NumerDokumentu, 40),
        {std::string(tuku::ST_KOD), FieldType::Integer},
        text(tuku::ST_OPIS, 60),
        {std::string(tuku::BLEDY), FieldType::Memo},
        text(tuku::WYNIK, 10),
    };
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
           std::to_string(animals) + " zwierząt?";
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

UsageChange::UsageChange(ResultTables& tables, TdmIRZ_PLUS& registry, UsageView& view)
    : m_tables(tables),
      m_registry(registry),
      m_view(view),
      m_mdTUKU("mdTUKU", tukuFields()) {}

std::vector<UsageChange::Marked> UsageChange::markedRows(const std::vector<int>& gridRows) const {
    const MemTable& total = m_tables.mdRZ00();
    const int mark = total.requireField(fld::ZAZNACZONE);
    const int stado = total.requireField(fld::STADO);
    const int numer = total.requireField(fld::NumerIdentyfikacyjny);
    const int typ = total.requireField(fld::TypUzytkowy);
    const int kierunek = total.requireField(fld::KierunekUzytkowania);
    std::vector<Marked> out;
    for (int row : gridRows) {
        if (row < 0 || row >= total.recordCount()) continue;
        const FieldValue& v = total.cell(row, mark);
        if (!std::holds_alternative<bool>(v) || !std::get<bool>(v)) continue;
        out.push_back({row, MemTable::toText(total.cell(row, stado)),
                       MemTable::toText(total.cell(row, numer)), MemTable::toText(total.cell(row, typ)),
                       MemTable::toText(total.cell(row, kierunek))});
    }
    return out;
}

UsageOutcome UsageChange::submit(const UsageRun& run) {
    m_printed = false;
    m_leftOut = 0;
    m_journal.reset();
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
    m_login =
        download::Set_Login(run.fields.login, run.fields.password, run.fields.producer, run.testAccount);

    // The marks are read once; clearing the mark of a submitted animal does not move the rows.
    running.freeze(true);
    const std::vector<Marked> marked = markedRows(run.gridRows);
    running.freeze(false);

    // What a run that did not end normally learned comes first, before anything is sent.
    m_journal.emplace(Path_DATA, m_login.producer, m_direction);
    std::vector<bool> leaveOut(marked.size(), false);
    if (m_journal->exists()) {
        m_journal->load(m_mdTUKU);
        if (!m_mdTUKU.isEmpty()) showJournal(run, marked, leaveOut);
    }

    // Official documents go out only when the user has seen how many and of which direction;
    // the animals the journal leaves out are not counted.
    const auto toSend = static_cast<int>(std::count(leaveOut.begin(), leaveOut.end(), false));
    if (toSend > 0 && !m_view.confirm("Pytanie", sendQuestion(m_direction, toSend)))
        return UsageOutcome::NotConfirmed;

    m_view.status("Logowanie");
    if (!IRZPLUS_API_Get_Token(m_registry, m_view, m_login.login, m_login.password, m_registry.token()))
        return UsageOutcome::NoToken;

    m_view.stageStarted();
    m_view.stepsPlanned(count);

    running.freeze(true);
    for (std::size_t i = 0; i < marked.size(); ++i) {
        const Marked& animal = marked[i];
        if (leaveOut[i]) {
            ++m_leftOut;
            m_view.stepDone();
            clearMark(animal);
            continue;
        }
        try {
            Action(animal);
        } catch (const std::exception& e) {
            const int done = static_cast<int>(i);
            throw UsageSubmissionError(submissionFailure(animal.numer, done, count, e.what()), done, count,
                                       animal.numer, std::current_exception());
        }
    }
    running.freeze(false);

    m_view.stageStarted();
    m_view.status("Odczekanie na reakcję serwera");
    testStopPoint("before-status");
    if (run.wait)
        run.wait(ServerWaitMs);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ServerWaitMs));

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

    // The results have been handed on: a later run must not take this one for unfinished.
    if ((!run.printConfirmation || m_printed) && (!run.saveResults || run.saveResults())) {
        try {
            m_journal->remove();
        } catch (const IoError& e) {
            m_view.message(ErrorTitle, e.what(), MessageIcon::Error);
        }
    }
    return UsageOutcome::Completed;
}

void UsageChange::showJournal(const UsageRun& run, const std::vector<Marked>& marked,
                              std::vector<bool>& leaveOut) {
    const int numerField = m_mdTUKU.requireField(tuku::NumerIdentyfikacyjny);
    const int wynikField = m_mdTUKU.requireField(tuku::WYNIK);
    std::string list;
    for (int r = 0; r < m_mdTUKU.recordCount(); ++r) {
        auto cell = [&](std::string_view field) {
            return MemTable::toText(m_mdTUKU.cell(r, m_mdTUKU.requireField(field)));
        };
        const std::string outcome = cell(tuku::WYNIK);
        const std::string numer = cell(tuku::NumerDokumentu);
        list += "\n" + cell(tuku::NumerIdentyfikacyjny) + " (stado " + cell(tuku::STADO) + "): ";
        if (outcome == wynik::Przyjety)
            list += "przyjęty, dokument " + numer;
        else if (outcome == wynik::Odrzucony)
            list += "odrzucony" + (numer.empty() ? "" : ", dokument " + numer) +
                    (cell(tuku::BLEDY).empty() ? "" : " (" + cell(tuku::BLEDY) + ")");
        else
            list += "wynik nieznany, dokument mógł zostać przyjęty";
    }

    // Of the animals marked now, those the earlier run has sent (its last word on each counts).
    int again = 0;
    for (std::size_t i = 0; i < marked.size(); ++i) {
        for (int r = m_mdTUKU.recordCount() - 1; r >= 0; --r) {
            if (MemTable::toText(m_mdTUKU.cell(r, numerField)) != marked[i].numer) continue;
            leaveOut[i] = sentBefore(MemTable::toText(m_mdTUKU.cell(r, wynikField)));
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

void UsageChange::Action(const Marked& animal) {
    m_herdNumber = m_login.producer + "-" + animal.stado;

    m_view.herdStarted(animal.stado);
    m_view.stepDone();
    m_view.herdStepsPlanned(HerdSteps);

    // The record goes to the journal before the document goes out: should the run die while it
    // is on its way, the next run knows that it may have been accepted.
    {
        RecordWrite write(m_mdTUKU, RecordWrite::Mode::Append);
        m_mdTUKU.setString(tuku::STADO, animal.stado);
        m_mdTUKU.setString(tuku::NumerIdentyfikacyjny, animal.numer);
        m_mdTUKU.setString(tuku::TU_OLD, animal.typ);
        m_mdTUKU.setString(tuku::TU_NEW, animal.typ);
        m_mdTUKU.setString(tuku::KU_OLD, animal.kierunek);
        m_mdTUKU.setString(tuku::KU_NEW, m_direction);
        m_mdTUKU.setString(tuku::WYNIK, wynik::Nieznany);
        write.post();
    }
    const int record = m_mdTUKU.recNo();
    // Nothing was sent for this record: it leaves the table (and the journal, where it got).
    auto notSent = [&] {
        m_mdTUKU.moveTo(record);
        m_mdTUKU.deleteRecord();
        try {
            saveJournal();
        } catch (const IoError&) {
            // The journal keeps the animal as perhaps sent, which errs on the safe side.
        }
    };
    try {
        saveJournal();
    } catch (const IoError& e) {
        notSent();
        throw KvError(std::string(e.what()) + "\nBez zapisu w dzienniku zgłoszenia nie wysłano.");
    }
    testStopPoint("before-post");

    m_view.status(animal.numer + " - Wysyłanie zmiany");
    m_view.herdStepDone();
    std::string answer;
    try {
        IRZPLUS_API_ZZI_Set_ZTUKU(m_registry, m_registry.token(), m_login.producer, "", m_herdNumber, Species,
                                  animal.numer, "", m_direction, m_date, answer);
    } catch (const RegistryMaybeAccepted& e) {
        unknownOutcome(animal, e.what());
        return;
    } catch (...) {
        // Refused by the transport or answered with an error status: not accepted.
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
    if (auto it = doc.find("bledy"); it != doc.end() && it->is_array()) {
        TBladList list;
        for (const json& element : *it) TdmIRZ_PLUS::Get_Bledy(element, list);
        for (const TBladClass& b : list) bledy += "KB: " + b.kodBledu + "->" + b.komunikat + "; ";
        errors = !list.empty();
    }

    const bool hasKomunikat = TdmIRZ_PLUS::HasValue(doc, "komunikat");
    const std::string komunikat = hasKomunikat ? valueText(doc["komunikat"]) : "";
    m_mdTUKU.moveTo(record);
    {
        RecordWrite write(m_mdTUKU, RecordWrite::Mode::Edit);
        if (hasKomunikat) m_mdTUKU.setString(tuku::Komunikat, komunikat);
        if (TdmIRZ_PLUS::HasValue(doc, "numerDokumentu"))
            m_mdTUKU.setString(tuku::NumerDokumentu, valueText(doc["numerDokumentu"]));
        m_mdTUKU.setString(tuku::BLEDY, bledy);
        const bool ok = accepted(m_mdTUKU.asString(tuku::NumerDokumentu), komunikat, errors);
        m_mdTUKU.setString(tuku::WYNIK, ok ? wynik::Przyjety : wynik::Odrzucony);
        write.post();
    }
    saveJournal();
    testStopPoint("recorded");

    // A refused animal keeps its mark, so that it can be sent again once put right.
    if (m_mdTUKU.asString(tuku::WYNIK) == wynik::Przyjety) clearMark(animal);
}

// The document may have reached the registry: it is recorded as such, the user is warned, and
// the run goes on with the next animal. Its mark is cleared, so that it is not sent again blindly.
void UsageChange::unknownOutcome(const Marked& animal, const std::string& reason) {
    m_view.message(WarningTitle, "Zwierzę " + animal.numer + ": " + reason, MessageIcon::Warning);
    {
        RecordWrite write(m_mdTUKU, RecordWrite::Mode::Edit);
        m_mdTUKU.setString(tuku::Komunikat, UnknownKomunikat);
        m_mdTUKU.setString(tuku::WYNIK, wynik::Nieznany);
        write.post();
    }
    saveJournal();
    testStopPoint("recorded");
    clearMark(animal);
}

void UsageChange::clearMark(const Marked& animal) {
    MemTable& total = m_tables.mdRZ00();
    const int numer = total.requireField(fld::NumerIdentyfikacyjny);
    int row = animal.row;
    if (row >= total.recordCount() || MemTable::toText(total.cell(row, numer)) != animal.numer)
        row = total.find(numer, animal.numer);
    if (row < 0) return;
    WritableScope writable(m_tables, total);
    total.updateCell(row, total.requireField(fld::ZAZNACZONE), false);
}

void UsageChange::Check_Status(const std::string& numerDokumentu) {
    m_view.stepDone();
    m_view.status(numerDokumentu + " - sprawdz. statusu");
    testStopPoint("status");

    std::string answer;
    try {
        IRZPLUS_API_Get_Dokumenty(m_registry, m_registry.token(), m_login.producer, numerDokumentu, NoDate,
                                  NoDate, answer);
    } catch (const RegistryCancelled&) {
        throw;
    } catch (const std::exception& e) {
        m_view.message(PlainTitle, e.what(), MessageIcon::None);
        return;
    }
    if (IsErrorEnvelope(answer)) {
        m_view.message(ErrorTitle, "Serwer zgłosił błąd: " + shownAnswer(ErrorEnvelopeText(answer)),
                       MessageIcon::Error);
        return;
    }
    const json doc = json::parse(answer, nullptr, false);
    if (!doc.is_object()) {
        m_view.message(ErrorTitle, "Odpowiedź serwera nie jest obiektem JSON", MessageIcon::Error);
        return;
    }
    if (auto komunikat = AnswerKomunikat(doc)) {
        m_view.message(PlainTitle, "Serwer zwrócił komunikat: " + *komunikat, MessageIcon::None);
        return;
    }
    auto it = doc.find("dokumenty");
    if (it == doc.end() || !it->is_array()) return;
    TDokumInfOgolneList list;
    for (const json& element : *it) TdmIRZ_PLUS::Get_Dokumenty_InfOgolne(element, list);
    if (list.empty()) return;

    const std::string& code = list.front().statusDokumentu;
    {
        RecordWrite write(m_mdTUKU, RecordWrite::Mode::Edit);
        if (auto n = wholeNumber(code))
            m_mdTUKU.setInteger(tuku::ST_KOD, *n);
        else
            m_mdTUKU.setNull(tuku::ST_KOD);
        m_mdTUKU.setString(tuku::ST_OPIS, statusOpis(code));
        write.post();
    }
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
    return "Wysłano zgłoszeń: " + std::to_string(answered) + " z " + std::to_string(animals) +
           "; wynik nieznany: " + std::to_string(unknown) +
           "; odrzuconych przez rejestr: " + std::to_string(refused);
}

UsageSummary summarize(const MemTable& mdTUKU, const std::vector<std::string>& markedAnimals) {
    std::vector<std::string> order;
    std::map<std::string, std::string> last;  // animal -> outcome of its last record
    auto see = [&](const std::string& numer) {
        if (last.emplace(numer, "").second) order.push_back(numer);
    };
    for (const auto& numer : markedAnimals) see(numer);
    const int numerField = mdTUKU.requireField(tuku::NumerIdentyfikacyjny);
    const int wynikField = mdTUKU.requireField(tuku::WYNIK);
    for (int r = 0; r < mdTUKU.recordCount(); ++r) {
        const std::string numer = MemTable::toText(mdTUKU.cell(r, numerField));
        see(numer);
        last[numer] = MemTable::toText(mdTUKU.cell(r, wynikField));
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
        }
    }
    return s;
}

}  // namespace kv::usage
