#pragma once

// The archive of downloads and sent documents: "Archiwum.sqlite" in the data folder. Every
// download is kept at its end (tables, error log, messages; never a password or a token), so
// that it can be opened, exported, printed and compared later without the registry, and every
// usage-change document sent is kept with its last known status.
//
// One Archive object is one connection. Every write is one transaction; other processes may
// write at the same time (WAL, busy timeout). Failures are raised as ArchiveError with a text
// for the user; a damaged file found on opening is moved aside instead (see open()).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/DeclaredMaxima.h"
#include "app/core/TechGroups.h"
#include "app/download/ResultJson.h"
#include "framework/core/DateTime.h"
#include "framework/core/Errors.h"
#include "framework/core/UserInterface.h"

namespace kv::core {
class ResultTables;
}
namespace kv::download {
class HerdDownload;
}

namespace kv::archive {

using KeptId = std::int64_t;

class ArchiveError : public KvError {
  public:
    using KvError::KvError;
};

// The settings of section "Archiwum" of the program settings file.
struct ArchiveSettings {
    bool enabled = true;  // "Wlaczone", default 1
    int keepDays = 0;     // "DniPrzechowywania", default 0: keep all
    // Tests: the most pages the file may take, standing for a full disk; 0: no limit.
    int maxPageCount = 0;
    static ArchiveSettings fromProgramIni();
};

// "Archiwum.sqlite" in the data folder.
std::filesystem::path defaultArchivePath();

// One count of the total's group table (slot 0) as kept.
struct GroupCount {
    int id = 0;                   // "ID" of the catalogue row
    std::string gt;               // "GT"
    std::string zakres;           // "ZakresWieku"
    std::optional<int> ilosc;     // "Ilosc"; nullopt where the row has none
    std::optional<int> iloscPom;  // "IloscPom"
};

// One kept download as the list shows it.
struct KeptSummary {
    KeptId id = 0;
    std::string producer;          // producer number (mdProducent "PRODUCENT")
    std::string name;              // "NAZWA"
    TDateTime stateDate = NoDate;  // "Stan danych na dzień"
    TDateTime welfareDate = NoDate;
    TDateTime downloadedAt = NoDate;  // local date and time of the download's end
    core::PracticeSwitches switches;  // the practices ticked
    core::KntrhMaksima maksima;       // declared maxima of the download
    int herds = 0;                    // herd slots in use
    int animals = 0;                  // rows of the total read-out table
    std::vector<GroupCount> groups;   // the total's group rows, in table order
};

// What a download leaves besides its tables, kept and given back with them.
struct KeptRun {
    KeptSummary summary;
    std::vector<std::string> errorLog;  // mErrors
    std::vector<download::RecordedMessage> messages;
};

// One point of a producer's trend: the total's group counts of one kept download.
struct TrendPoint {
    KeptId id = 0;
    TDateTime downloadedAt = NoDate;
    TDateTime stateDate = NoDate;
    std::vector<GroupCount> groups;
};

// A usage-change document as kept (one per send of one animal).
struct KeptDocument {
    std::int64_t id = 0;
    std::string producer;
    std::string animal;                      // NumerIdentyfikacyjny
    std::string herd;                        // STADO
    std::string oldType, newType;            // TU_OLD, TU_NEW
    std::string oldDirection, newDirection;  // KU_OLD, KU_NEW
    std::string number;                      // NumerDokumentu; empty while the registry gave none
    std::string sentAt;                      // "yyyy-mm-dd hh:nn:ss", local time
    std::string outcome;                     // usage::wynik::...
    std::string statusCode;                  // ST_KOD, the last status read; empty: none yet
    std::string statusText;                  // ST_OPIS
    std::string statusReadAt;                // "yyyy-mm-dd hh:nn:ss" of that reading; empty: never
};

// True when nothing more is to come of the document: refused, not sent, sent again since, or
// a status that ends its handling (approved in any form, issued, cancelled).
bool documentStatusFinal(const KeptDocument& document);

struct DocumentFilter {
    std::string producer;       // empty: all
    bool onlyNotFinal = false;  // only documents whose status is not final
};

class Archive {
  public:
    // Opens the archive, creating it (and its folder) when missing, and brings its schema up to
    // date. A file that is not an SQLite database, is truncated or damaged, or has a newer schema
    // than this program knows is moved aside as "Archiwum-uszkodzone-<yyyy-mm-dd hh-nn-ss>.sqlite"
    // (with its -wal/-shm), the user told so through `ui` (title "Archiwum"), and a new one is
    // started. Removes downloads older than keepDays (when set) and makes the weekly copy
    // "Archiwum-kopia.sqlite" (VACUUM INTO) when the last one is older than seven days.
    // Throws ArchiveError when no archive can be had at all (the folder cannot be written).
    // `ui` must outlive the archive: a file found damaged by a later write is told through it
    // too (moved aside, and the write made once more in a new archive).
    static std::unique_ptr<Archive> open(const std::filesystem::path& file, UserInterface& ui,
                                         const ArchiveSettings& settings = {});
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    const std::filesystem::path& path() const;

    // Keeps the download the tables hold: the producer row, every herd slot's code, the total
    // read-out table's rows with all their fields, every slot's group table, the error log and
    // the messages. One transaction: a failure (a full disk) leaves the archive as it was.
    KeptId keep(const core::ResultTables& tables, const download::HerdDownload& download,
                const std::vector<download::RecordedMessage>& messages, TDateTime downloadedAt);

    // Newest first; only the producer's when `producer` is not empty.
    std::vector<KeptSummary> list(const std::string& producer = {}) const;
    std::optional<KeptSummary> summary(KeptId id) const;
    // The kept download before `id` of the same producer (by download time), if any.
    std::optional<KeptId> previous(KeptId id) const;

    // Fills the tables as the download left them (every slot, the slots in use, the producer
    // row; the herd tables in the order the download wrote them) and gives back the rest.
    // The tables are emptied first. Throws ArchiveError for an id that is not kept.
    KeptRun load(KeptId id, core::ResultTables& tables) const;

    // Throws ArchiveError for an id that is not kept.
    void remove(KeptId id);

    // The producer's kept downloads, oldest first.
    std::vector<TrendPoint> trend(const std::string& producer) const;

    // Documents: adds or updates (the same producer, animal, new direction and sentAt) one record.
    void keepDocument(const KeptDocument& document);
    void setDocumentStatus(std::int64_t id, const std::string& code, const std::string& text,
                           const std::string& readAt);
    std::vector<KeptDocument> documents(const DocumentFilter& filter = {}) const;

  private:
    struct Impl;
    explicit Archive(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kv::archive
