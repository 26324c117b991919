#pragma once

// "Zmiana kierunku użytkowania" (cxButton3Click) without the window: submits one usage-change
// document per marked animal of the total grid, waits, asks for the status of every document
// and prints the confirmation of the run. The main window and `KV_DSB change-direction` both
// run it; the window binds the view to its status bar and the direction choice to TfGET_TUKU.

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/MemTable.h"
#include "app/download/DownloadView.h"
#include "app/download/LoginSettings.h"
#include "app/usage/DocumentLog.h"
#include "app/usage/SentDocuments.h"
#include "app/usage/UsageJournal.h"
#include "framework/core/DateTime.h"
#include "framework/core/Errors.h"

namespace kv::registry {
class TdmIRZ_PLUS;
}  // namespace kv::registry

namespace kv::core {
class ResultTables;
}

namespace kv::usage {

// What the run tells the window or the command line: its progress, the herd of the animal
// submitted, when it works through the tables, and its messages.
using UsageView = download::DownloadView;

// Field names of mdTUKU.
namespace tuku {
inline constexpr std::string_view STADO = "STADO";
inline constexpr std::string_view NumerIdentyfikacyjny = "NumerIdentyfikacyjny";
inline constexpr std::string_view TU_OLD = "TU_OLD";
inline constexpr std::string_view TU_NEW = "TU_NEW";
inline constexpr std::string_view KU_OLD = "KU_OLD";
inline constexpr std::string_view KU_NEW = "KU_NEW";
inline constexpr std::string_view Komunikat = "Komunikat";
inline constexpr std::string_view NumerDokumentu = "NumerDokumentu";
inline constexpr std::string_view ST_KOD = "ST_KOD";
inline constexpr std::string_view ST_OPIS = "ST_OPIS";
inline constexpr std::string_view BLEDY = "BLEDY";
inline constexpr std::string_view WYNIK = "WYNIK";
// When the document went out ("yyyy-mm-dd hh:nn:ss"); not printed.
inline constexpr std::string_view WYSLANO = "WYSLANO";
}  // namespace tuku

// Outcomes of a submission, the "WYNIK" of its record.
namespace wynik {
// A document number, no errors, and no word of a refusal.
inline constexpr std::string_view Przyjety = "przyjęty";
// The registry answered with a refusal (a number that comes with it does not make it accepted).
inline constexpr std::string_view Odrzucony = "odrzucony";
// The document went out and may have been accepted: the answer was lost or could not be read.
inline constexpr std::string_view Nieznany = "nieznany";
// The animal had the direction asked for already: nothing was sent.
inline constexpr std::string_view BezZmian = "bez zmian";
// Only in the record of sent documents: of unknown fate, and sent again since by the user's will.
inline constexpr std::string_view Ponowiony = "ponowiony";
}  // namespace wynik

// The fields of mdTUKU in their order; texts longer than their field are cut. After the eleven
// fields the confirmation prints come "WYNIK", the outcome of the submission, and "WYSLANO".
std::vector<core::FieldDef> tukuFields();

// A usage direction the dialog offers, in the dialog's order.
struct Kierunek {
    const char* caption;  // "Mięsny do opasu"
    const char* code;     // "MIOP", what is submitted
};
const std::array<Kierunek, 5>& kierunki();
bool isKierunekCode(std::string_view code);
// The caption of a direction code ("MIOP" -> "Mięsny do opasu"); the code itself when unknown.
std::string kierunekCaption(std::string_view code);
// The question asked before the documents go out, with the direction's caption.
std::string sendQuestion(std::string_view code, int animals);

// The text of a document status code ("7" -> "Zatwierdzony"); the code is compared as text and
// anything but "1" ... "18" gives "Nieznany".
std::string statusOpis(std::string_view statusDokumentu);
// A status after which the registry does not change the document any more: approved (7 to 10),
// issued (13) or cancelled (14). The others may still move and are asked again.
bool isFinalStatus(std::string_view statusDokumentu);

// Modal result of Show_GET_TUKU.
enum class DialogResult { Ok, Cancel };
// Show_GET_TUKU: clears `direction`, and on OK leaves the chosen code in it (empty when none).
using ChooseDirection = std::function<DialogResult(std::string& direction)>;
// The wait between the submissions and the status checks, in milliseconds.
using Wait = std::function<void(int milliseconds)>;
// Prints the confirmation of a run from mdTUKU (into the preview window or a PDF file); true when
// it reached its output.
using PrintConfirmation = std::function<bool(const core::MemTable& mdTUKU)>;

inline constexpr int ServerWaitMs = 5000;

// What one press of the button brings along.
struct UsageRun {
    // The rows of mdRZ00 that pass the total grid's filter, in the grid's order, group rows left
    // out (indices into the table). Marks on rows not listed are neither counted nor sent.
    std::vector<int> gridRows;
    // edUser, edPassword and edNumerProducenta as they are now; Set_Login is applied to them.
    download::Credentials fields;
    download::TestAccount testAccount;
    ChooseDirection chooseDirection;
    // Empty: the calling thread sleeps.
    Wait wait;
    // The confirmation print; empty prints nothing.
    PrintConfirmation printConfirmation;
    // The date of the change; NoDate: today.
    TDateTime today = NoDate;
    // The animals that the journal of an unfinished run or the record of sent documents lists
    // as sent (accepted, or with an unknown outcome the registry does not show) and that are
    // marked again: nullopt asks the user whether to send them again; true or false decides
    // beforehand (the command line) and only says so.
    std::optional<bool> resendAlreadySent;
    // Called at the end of a completed run, after the printout, to write the results elsewhere
    // (the command line's JSON file). The journal is removed only when the confirmation reached
    // the output (when there is one) and this returns true (when given).
    std::function<bool()> saveResults;
    // Every send is written here too (the archive); none when null. Must outlive the run.
    DocumentLog* documentLog = nullptr;
};

enum class UsageOutcome {
    Completed,      // every marked animal was submitted, checked and the printout attempted
    NothingMarked,  // "Nie wybrano pozycji do zmiany"
    Cancelled,      // the dialog was cancelled; nothing shown
    NoDirection,    // "Nie wybrano kierunku użytkowania"
    NoToken,        // the token request, or the look-up of earlier documents, failed and said why
    NotConfirmed,   // the user answered No to the send question; nothing was sent
    Busy,           // another run of the producer and direction holds its lock; nothing was sent
};

// An animal whose current direction already is the one asked for (a code or its caption).
bool hasDirection(const std::string& current, std::string_view code);

// What the start of a run learned about documents of earlier runs whose outcome was unknown.
struct Resolution {
    int byDocument = 0;   // found in the registry's list of the producer's documents
    int byDirection = 0;  // the animal has the direction now, no document of it found
    int stillUnknown = 0;
    std::vector<std::string> lines;  // one per animal, for the summary
    int resolved() const { return byDocument + byDirection; }
    std::string text() const;
};

// One document of unknown outcome that lookUpUnknown() settled.
struct SettledDocument {
    std::size_t index = 0;   // into the documents given
    std::string statusCode;  // of the registry's document it was found as; empty: found by direction
};

// Each document of unknown outcome in `documents` is looked for in the registry: the animal's
// direction now, and the producer's documents since the day it went out that no record claims
// (`claimed` and the numbers of `documents`). What is settled gets its outcome (and number) in
// place and is listed in `settled`; `resolution` counts and tells it. Needs the registry's
// token. False when the registry could not be asked (the view was told why).
bool lookUpUnknown(registry::TdmIRZ_PLUS& registry, UsageView& view, const std::string& producer,
                   std::vector<SentDocument>& documents, std::set<std::string> claimed,
                   Resolution& resolution, std::vector<SettledDocument>& settled);

// A submission failed (an HTTP error status, no connection, the user's cancel, a journal that
// cannot be written). The run ended at that animal: the animals before it are in mdTUKU, the
// rest were not sent. The message says so; original() is the failure itself. A document whose
// answer was lost or could not be read is no failure: its record has the outcome "nieznany".
class UsageSubmissionError : public KvError {
  public:
    UsageSubmissionError(const std::string& message, int sent, int total, std::string animal,
                         std::exception_ptr original)
        : KvError(message), m_sent(sent), m_total(total), m_animal(std::move(animal)), m_original(original) {}
    // Marked animals dealt with (submitted, or left out as sent before) before the failure, and
    // the animals marked.
    int sent() const { return m_sent; }
    int total() const { return m_total; }
    // The animal whose submission failed.
    const std::string& animal() const { return m_animal; }
    std::exception_ptr original() const { return m_original; }
    // As expected as the failure itself: a registry outage is, a fault of the program is not.
    bool expected() const noexcept override {
        try {
            if (m_original) std::rethrow_exception(m_original);
        } catch (const KvError& e) {
            return e.expected();
        } catch (...) {
        }
        return false;
    }

  private:
    int m_sent;
    int m_total;
    std::string m_animal;
    std::exception_ptr m_original;
};

// The workflow with the result table it fills. The tables, the registry module, the view and
// the caller's print (UsageRun::printConfirmation) belong to the caller and must outlive this object; mdTUKU
// lives as long as this object (the main window keeps one for its whole life).
class UsageChange {
  public:
    UsageChange(core::ResultTables& tables, registry::TdmIRZ_PLUS& registry, UsageView& view);
    UsageChange(const UsageChange&) = delete;
    UsageChange& operator=(const UsageChange&) = delete;

    // One run. The view is told that the command finished, and the tables are free again, on every
    // way out.
    // Throws UsageSubmissionError when a submission fails; a conversion error of a document
    // answer, an unreadable journal and errors of the report engine go on to the caller as they
    // are. Messages of the run (the missing template among them) are shown through the view.
    //
    // Every record is written to the journal of the producer and direction (in Path_DATA) and to
    // the producer's record of sent documents before its document goes out and again once the
    // answer was read; when either cannot be written nothing more is sent. The run holds the
    // lock of its producer and direction throughout (Busy when another has it). Before anything
    // is sent, documents of unknown outcome of any direction are looked up in the registry; a
    // run that finds the journal of a run that did not end normally takes its records over,
    // shows them, and does not send the animals listed there, or in the record of sent
    // documents, as sent again unless resendAlreadySent (or the user) says so.
    UsageOutcome submit(const UsageRun& run);
    // After a run: the accepted direction into the rows of each animal the registry accepted
    // it for, in the total and in its herd's table, so that the grids show what the registry now
    // holds until the next download. The command line, which ends with the run, needs none.
    void showAcceptedDirections();

    // One record per submitted animal of the last run that got past the dialog.
    core::MemTable& mdTUKU() { return m_mdTUKU; }
    const core::MemTable& mdTUKU() const { return m_mdTUKU; }

    // The activity number of the last animal submitted (producer number, "-", herd code).
    const std::string& currentHerdNumber() const { return m_herdNumber; }
    // True when the last run's confirmation reached the output.
    bool printed() const { return m_printed; }
    // Marked animals of the last run that were not sent because the journal or the record of
    // sent documents lists them as sent.
    int leftOutAsSent() const { return m_leftOut; }
    // The numbers of those animals.
    const std::vector<std::string>& leftOutAnimals() const { return m_leftOutAnimals; }
    // What the last run settled of earlier unknown outcomes before it sent anything.
    const Resolution& resolution() const { return m_resolution; }

  private:
    struct Marked;
    class Running;

    void Action(const Marked& animal);
    void unknownOutcome(const Marked& animal, const std::string& reason);
    void saveJournal();
    void recordSend(bool resent = false);
    void toLog(const std::function<void(DocumentLog&)>& write);
    void Check_Status(const std::string& numerDokumentu);
    void showJournal(const UsageRun& run, const std::vector<Marked>& marked, std::vector<bool>& leaveOut,
                     std::vector<bool>& inJournal);
    void takeOverRecords();
    bool resolveUnknown();
    void leaveOutSentBefore(const UsageRun& run, const std::vector<Marked>& marked,
                            std::vector<bool>& leaveOut, const std::vector<bool>& inJournal);
    void unchanged(const Marked& animal);
    void setChange(const Marked& animal);
    std::vector<Marked> markedRows(const std::vector<int>& gridRows) const;
    void clearMark(const Marked& animal);

    core::ResultTables& m_tables;
    // The accepted directions of the last run are in the tables already.
    bool m_directionsShown = true;
    registry::TdmIRZ_PLUS& m_registry;
    UsageView& m_view;
    core::MemTable m_mdTUKU;

    // Of the current run.
    download::Credentials m_login;
    std::string m_direction;
    TDateTime m_date = NoDate;
    std::string m_herdNumber;
    bool m_printed = false;
    int m_leftOut = 0;
    std::vector<std::string> m_leftOutAnimals;
    Resolution m_resolution;
    std::optional<UsageJournal> m_journal;
    std::optional<SentDocuments> m_record;
    std::vector<SentDocument> m_sent;
    DocumentLog* m_log = nullptr;
    bool m_logFailed = false;
};

// The closing line of a run: "Wysłano zgłoszeń: 2 z 3; wynik nieznany: 1; odrzuconych przez
// rejestr: 0". Each animal counts once, with its last record: of the animals marked in the run
// and those the result table holds besides, how many were answered, how many have an unknown
// outcome and how many of the answered ones the registry refused.
// Animals that already had the direction, and those left out as sent before, come after it
// when there are any; neither is a failure.
struct UsageSummary {
    int animals = 0;
    int answered = 0;
    int unknown = 0;
    int refused = 0;
    int unchanged = 0;
    int leftOut = 0;
    std::string text() const;
    // Every animal accepted, unchanged or left out as sent before.
    bool allDone() const { return answered - refused + unchanged + leftOut == animals; }
};
UsageSummary summarize(const core::MemTable& mdTUKU, const std::vector<std::string>& markedAnimals,
                       const std::vector<std::string>& leftOut = {});

}  // namespace kv::usage
