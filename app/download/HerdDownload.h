#pragma once

#include <cstdint>
#include <exception>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/DeclaredMaxima.h"
#include "app/core/TechGroups.h"
#include "app/download/DownloadView.h"
#include "app/download/LoginSettings.h"
#include "framework/core/DateTime.h"
#include "registry/RegistryRecords.h"

namespace kv::registry {
class HerdPipeline;
class PackedAnswer;
class TdmIRZ_PLUS;
}  // namespace kv::registry

namespace kv::core {
class ResultTables;
}

namespace kv::download {

// What the window's fields hold when "Pobieranie danych" is pressed. Dates are NoDate when
// their field was emptied.
struct DownloadInput {
    std::string login;                // edUser
    std::string password;             // edPassword
    std::string producer;             // edNumerProducenta
    std::string name;                 // edNazwa
    TDateTime stateDate = NoDate;     // edStanDanychNaDzien
    TDateTime welfareDate = NoDate;   // edDizevirezNaDzien
    core::PracticeSwitches switches;  // edDobrKrow, edDobrOpasow, edDobrKrowMamek
    TDateTime today = NoDate;         // the calendar day of the run; NoDate: the machine's today
    // The maxima the producer declared (taken along from the producer list); all 0: none known.
    core::KntrhMaksima maksima;
};

// What a kept download restores besides its tables (HerdDownload::showKept).
struct KeptState {
    std::string producer;
    TDateTime stateDate = NoDate;
    TDateTime welfareDate = NoDate;
    TDateTime today = NoDate;
    core::KntrhMaksima maksima;
    core::PracticeSwitches switches;
    std::vector<std::string> errorLog;
    bool dataLoaded = false;  // the download read a herd's animal list
};

// How a download ended. Everything but Completed ended before the herds were read.
enum class DownloadOutcome {
    Completed,        // the herd list was walked to its end (herd-level problems are in the logs)
    NoProducer,       // "Nie podanu mumeru producenta"
    Declined,         // the question about loaded data was answered No; nothing changed
    NoToken,          // the token request failed and showed its message
    HerdListRefused,  // the herd list carried a "komunikat"
    HerdListInvalid,  // the herd list was no JSON object
};

// The commands "Pobieranie danych" (cxButton1Click) and "Czyszczenie danych" (ClearData) of
// the main window, without the window: they fill and empty the result tables and report
// through the view. The tables, the groups, the registry module and the view belong to the
// caller and must outlive this object.
class HerdDownload {
  public:
    HerdDownload(core::ResultTables& tables, core::TechGroups& groups, registry::TdmIRZ_PLUS& registry,
                 DownloadView& view, TestAccount testAccount = {});

    // The download. A failure of the herd-list request, a transport failure of a later call
    // and a record that cannot be read are raised after the clean-up (the command's end told to
    // the view, busy flag cleared); the tables are then as far as the download got.
    DownloadOutcome run(const DownloadInput& input);
    // The URL of the first animal list run(input) asks for after this herd list answer (of the
    // registry module's settings); empty when it asks for none or the answer is not read so.
    static std::string firstListUrl(const registry::TdmIRZ_PLUS& registry, const DownloadInput& input,
                                    const std::string& herdListAnswer);
    // "Czyszczenie danych" (cxButton2Click): empties every table, hides the tabs, clears the
    // logs and rebuilds the group catalogue with the practice switches given.
    void ClearData(const core::PracticeSwitches& switches);

    // A kept download, its tables already filled: the dates, maxima, practice switches and
    // error log are as that download left them, so that its exports, prints and JSON are too.
    // The raw-answer log is empty; the view is told of the error log as a download tells it.
    void showKept(const KeptState& kept);

    // True exactly while run() runs (the window skips its grid refresh meanwhile).
    bool busy() const { return m_busy; }
    // Set when the first herd's animal list was read; cleared by ClearData.
    bool dataLoaded() const { return m_dataLoaded; }
    // What the last download could not read: a herd list whose request failed, herds whose
    // animal list failed (an error envelope, a refusal, an answer that is no JSON object, an
    // empty or refused answer), herds that ended early at an animal's details, and animals
    // whose rows could not be written. Each has its line in the error log; the command line
    // exits 1 when there is any.
    int unreadCount() const { return m_unread; }

    const Credentials& login() const { return m_login; }
    TDateTime stateDate() const { return m_stateDate; }
    TDateTime welfareDate() const { return m_welfareDate; }
    TDateTime today() const { return m_today; }
    // The declared maxima of the last download, which its group counts are compared with.
    const core::KntrhMaksima& maksima() const { return m_maksima; }
    // The practice switches the group catalogue was built with.
    const core::PracticeSwitches& switches() const;
    int slotsInUse() const;
    const std::string& currentHerdNumber() const { return m_herdNumber; }

    // The raw-answer log ("mLoaded"; each answer cut after 64 KiB and 1 MiB in all, the cut said
    // in the log) and the error log ("mErrors") of the last command.
    const std::vector<std::string>& loadedLog() const { return m_loaded; }
    const std::vector<std::string>& errorLog() const { return m_errors; }

  private:
    class Busy;
    class Loading;

    // A herd's animals while it is read out: each record packed into its bytes (the texts one
    // after another), a few hundred bytes where the record's fields take a kilobyte.
    class PackedAnimals {
      public:
        void add(const registry::TZZIInfoClass& animal);
        std::size_t size() const { return m_at.size(); }
        bool empty() const { return m_at.empty(); }
        void unpack(std::size_t index, registry::TZZIInfoClass& into) const;

      private:
        std::vector<std::string> m_chunks;
        struct At {
            std::uint32_t chunk;
            std::uint32_t offset;
        };
        std::vector<At> m_at;
    };

    // A herd's animal list answer as Read_Stado reads it; made ahead by the line-up's reading.
    struct ListRead {
        bool object = false;  // the answer is a JSON object
        std::optional<std::string> komunikat;
        bool listed = false;  // it holds "listaZwierzeta"
        PackedAnimals animals;
        std::vector<std::string> numbers;  // of the animals, in list order
        core::CalfAges calves;
        std::exception_ptr error;  // what reading the animals raised
    };
    static ListRead readList(const registry::PackedAnswer& answer, TDateTime welfareDate);

    // `list`: the herd's place among the active herds.
    void Read_Stado(registry::HerdPipeline& requests, std::size_t list);
    // Reads one animal of the herd with its details answer; false when the herd ends here.
    bool readAnimal(registry::TZZIInfoClass& animal, const core::CalfAges& calves, int slot,
                    const std::string& details);
    // The error-log line of a herd that ended before all its animals were read.
    void herdNotRead(std::size_t readAnimals, std::size_t allAnimals);
    // One error-log line for the active herds from `from` on, which a download that ended
    // early never got to; each counts as not read.
    void herdsNotReached(const registry::TStadoList& herds, std::size_t from);
    // Parses an answer that must be a JSON object; shows the message and gives false otherwise.
    // detailsOnly: of an animal's details only the members the read-out takes are built.
    bool parseObject(const std::string& answer, nlohmann::json& out, bool detailsOnly = false);
    // The message of an answer that is no JSON object.
    static std::string invalidAnswerText(std::string_view answer);
    // A herd that the registry failed (an error status, an error envelope, no JSON object):
    // the first such failure of a download is shown, the others go to the error log.
    void herdFailure(const std::string& text);

    void Start_Loading(const core::PracticeSwitches& switches);
    void End_Loading();
    void appendLoaded(const std::string& text);
    // An answer of `size` bytes whose start is `head` (at least what the log keeps of it).
    void appendLoaded(std::string_view head, std::size_t size);
    void appendError(const std::string& line);
    // An error-log line the user is to see before the download ends.
    void appendWarning(const std::string& line);
    void error(const std::string& text);

    core::ResultTables& m_tables;
    core::TechGroups& m_groups;
    registry::TdmIRZ_PLUS& m_registry;
    DownloadView& m_view;
    TestAccount m_testAccount;

    bool m_busy = false;
    bool m_dataLoaded = false;
    bool m_totalTabVisible = false;
    Credentials m_login;
    TDateTime m_stateDate = NoDate;
    TDateTime m_welfareDate = NoDate;
    TDateTime m_today = NoDate;
    core::KntrhMaksima m_maksima;
    std::string m_gatunek;
    std::string m_herdNumber;
    std::string m_herdCode;
    int m_activeHerds = 0;
    int m_unread = 0;
    std::vector<std::string> m_loaded;
    std::size_t m_loadedBytes = 0;  // of answers taken into m_loaded
    bool m_loadedFull = false;
    std::vector<std::string> m_errors;
    // The texts of the herd failures of this download, the first one shown.
    std::vector<std::string> m_herdFailuresShown;
    // Animals read without an age: born after the welfare date, and without a date of birth.
    std::vector<std::string> m_bornAfterWelfare;
    std::vector<std::string> m_noBirthDate;
    // The active herds' lists as read ahead, one place each; written on the line-up's reading
    // thread, read once the pipeline hands the list out.
    std::vector<std::optional<ListRead>> m_listsRead;
};

}  // namespace kv::download
