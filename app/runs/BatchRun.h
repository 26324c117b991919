#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/DeclaredMaxima.h"
#include "app/core/TechGroups.h"
#include "app/download/DownloadView.h"
#include "framework/core/DateTime.h"
#include "outputs/xls/BatchSummary.h"

namespace kv::registry {
class TdmIRZ_PLUS;
}

namespace kv::dialogs {
class KntrhList;
}

namespace kv::runs {

// One producer of the list, its password unscrambled. Only the batch holds the password; it
// goes to the token request and nowhere else.
struct BatchProducer {
    std::int32_t id = 0;
    std::string nazwa;
    std::string login;
    std::string password;
    std::string producent;
    core::KntrhMaksima maksima;
    // Set for an ID asked for that the list does not hold; the batch records it as an error.
    bool missing = false;
    // Set for an entry that is not downloaded, saying why (a repeated ID, the cut end of a
    // damaged list); the batch records it as an error.
    std::string refused;
};

// The entries of the list: every one (by name, as the list window shows them) when `ids` is
// empty, else those IDs in the order given, an ID without an entry marked `missing`. Of the
// entries with the same ID the first in the file is taken, each further one comes as `refused`;
// so does the cut end of a damaged list. Throws IoError when the list holds no entry at all.
std::vector<BatchProducer> batchProducers(const dialogs::KntrhList& list,
                                          const std::vector<std::int32_t>& ids, UserInterface& ui);

// What is written for each producer besides its JSON result.
struct BatchOutputs {
    bool exportAnimals = false;
    bool exportGroups = false;
    bool exportCsv = false;
    std::string printAnimals;  // file name of the PDF (put after the producer's prefix); empty: none
    std::string printGroups;
    std::string herd = "ALL";  // herd choice of the exports and prints
};

struct BatchRequest {
    std::vector<BatchProducer> producers;
    TDateTime stateDate = NoDate;
    TDateTime welfareDate = NoDate;
    TDateTime today = NoDate;  // NoDate: the machine's today
    core::PracticeSwitches switches;
    std::filesystem::path folder;
    BatchOutputs outputs;
};

// What the batch needs of the window or the command line that runs it.
class BatchObserver {
  public:
    virtual ~BatchObserver() = default;
    // Every producer's download reports through this view (messages, status, progress).
    virtual download::DownloadView& view() = 0;
    // Each producer's registry module before its download (the windows run its calls on a
    // worker thread).
    virtual void prepareRegistry(registry::TdmIRZ_PLUS& /*registry*/) {}
    virtual void producerStarted(std::size_t /*index*/, std::size_t /*count*/, const BatchProducer& /*p*/) {}
    virtual void producerDone(std::size_t /*index*/, std::size_t /*count*/, const xls::SummaryRow& /*row*/) {}
    // Asked before each producer: true ends the run there; the summary is still written.
    virtual bool stopRequested() { return false; }
};

// How the run ended for one producer of the request.
struct ProducerOutcome {
    enum class State { Read, Failed, NotReached };
    std::int32_t id = 0;
    std::string nazwa;
    std::string producent;
    State state = State::NotReached;
    std::string why;  // Failed: the first error
};

struct BatchResult {
    std::vector<xls::SummaryRow> rows;  // the producers done, in order
    // Every producer of the request in its order, those after a stop as not reached.
    std::vector<ProducerOutcome> outcomes;
    std::filesystem::path summary;  // the summary workbook; empty when it could not be written
    bool allSucceeded = true;
    std::size_t notDone = 0;  // producers left out because the run was stopped
};

// The outcome of each producer as the window and the command line show it: "ID", "Nazwa",
// "Nr producenta", "Wynik" ("pobrano", "błąd: <why>", "nie pobrano (przerwano)").
std::vector<std::vector<std::string>> outcomeTable(const BatchResult& result);

// The file the summary of a run goes to: summaryFileName(welfare date) in the folder, or, when
// a file of that name is there already, the first free "Zestawienie-<date> (2).XLS", (3)...,
// so that no run replaces an earlier summary (which may hold more producers than it does).
std::filesystem::path freeSummaryFile(const std::filesystem::path& folder, TDateTime welfareDate);

// The names of a producer's files in the folder: "<ID>-<producer number>.json" for the result,
// "<ID>-" before the exports' own names, "<ID>-<producer number>-" before a print's file name.
std::string producerPrefix(const BatchProducer& p);

// Downloads every producer in turn, each with its own login, password and producer number and
// the dates and switches given once, and writes its files into the folder; a producer that
// fails has its error recorded and the next one follows. At the end (also when stopped) writes
// the summary workbook into freeSummaryFile(); a stopped run's says so in its title row.
BatchResult runBatch(const BatchRequest& request, BatchObserver& observer);

}  // namespace kv::runs
