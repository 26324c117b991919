/*
 * Downloads the herds of a list of producers one after another, writes a set of files per producer
 * and then one summary workbook for the run. batchProducers turns the list file into entries, some
 * of which carry only a reason why they cannot be downloaded. runBatch takes the entries in order
 * and passes them to runProducer, which opens a session, downloads and lets writeOutputs write the
 * files. A producer's failure becomes the outcome text of its summary row and the run goes on; a
 * RegistryCancelled is the exception that ends it early.
 */
#include "app/batch/BatchDownload.h"

#include <algorithm>
#include <exception>
#include <set>

#include "app/core/ResultTables.h"
#include "app/core/TechGroups.h"
#include "app/download/HerdDownload.h"
#include "app/download/ResultJson.h"
#include "app/session/HerdSession.h"
#include "dialogs/core/KntrhCli.h"
#include "dialogs/core/KntrhList.h"
#include "framework/core/AtomicFile.h"
#include "framework/core/Errors.h"
#include "framework/core/Utf8Path.h"
#include "outputs/report/ReportCommands.h"
#include "outputs/report/ReportDataModule.h"
#include "outputs/report/TemplateInstall.h"
#include "outputs/xls/Exports.h"
#include "registry/RegistryError.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv::batch {
namespace {

const char* const ErrorTitle = "Błąd...";

// Passes everything on to the caller's view and keeps the messages of one producer: the JSON
// result carries them and the summary the first error.
class ProducerView final : public download::DownloadView {
  public:
    explicit ProducerView(download::DownloadView& out) : m_out(out) {}

    // writeOutputs puts these into the JSON before it starts the exports, so a message from an
    // export or a print reaches the caller's view but not that file.
    std::vector<download::RecordedMessage> messages;
    // Empty as long as no error with a text was shown. runProducer prefers it to other
    // explanations when it fills the outcome of a failed producer.
    std::string firstError;

    void message(const std::string& title, const std::string& text, MessageIcon icon) override {
        messages.push_back({title, text, icon});
        if (icon == MessageIcon::Error && firstError.empty()) firstError = text;
        m_out.message(title, text, icon);
    }
    // Each producer starts from empty tables, so nothing asks; should something, No keeps all.
    bool question(const std::string&, const std::string&) override { return false; }
    bool confirm(const std::string&, const std::string&) override { return false; }
    void status(const std::string& text) override { m_out.status(text); }
    // The progress and the error log; the tables of one producer are nobody's to show.
    void commandStarted(Command command) override { m_out.commandStarted(command); }
    void commandFinished(Command command) override { m_out.commandFinished(command); }
    void loggedIn() override { m_out.loggedIn(); }
    void stepsPlanned(int steps) override { m_out.stepsPlanned(steps); }
    void stepDone() override { m_out.stepDone(); }
    void stageStarted() override { m_out.stageStarted(); }
    void herdCleared(int slot, const std::string& formerCode) override {
        m_out.herdCleared(slot, formerCode);
    }
    void herdStarted(const std::string& herdCode) override { m_out.herdStarted(herdCode); }
    void herdListed(int slot, const std::string& herdCode, int animals) override {
        m_out.herdListed(slot, herdCode, animals);
    }
    void herdStepsPlanned(int steps) override { m_out.herdStepsPlanned(steps); }
    void herdStepDone() override { m_out.herdStepDone(); }
    void herdRead() override { m_out.herdRead(); }
    void errorLogged(const std::string& line) override { m_out.errorLogged(line); }
    void warningLogged(const std::string& line) override { m_out.warningLogged(line); }

  private:
    download::DownloadView& m_out;
};

// The exports' own notices ("Zapisano do: ") and their question would come once per producer;
// in a batch only their errors are shown.
class QuietExports final : public UserInterface {
  public:
    explicit QuietExports(UserInterface& out) : m_out(out) {}
    void message(const std::string& title, const std::string& text, MessageIcon icon) override {
        // In writeOutputs the view behind this is a ProducerView, so an export's error can also
        // become the producer's outcome, while a warning is passed on and recorded only.
        if (icon == MessageIcon::Error || icon == MessageIcon::Warning) m_out.message(title, text, icon);
    }
    bool question(const std::string&, const std::string&) override { return false; }

  private:
    UserInterface& m_out;
};

// Writes the producer's files; false when one could not be written (its message was shown).
bool writeOutputs(const BatchInput& in, const BatchProducer& p, HerdSession& s,
                  const download::HerdDownload& d, ProducerView& view) {
    bool ok = true;
    const std::string prefix = producerPrefix(p);
    const auto jsonFile = in.folder / (prefix + ".json");
    try {
        // The JSON comes first and is written even when no animal was read, so the messages
        // explaining an empty download are kept on disk.
        const auto doc = download::resultJson(s.tables(), d, view.messages);
        // With the replace handler, bytes that are not valid UTF-8 become the replacement
        // character; the strict default would throw and leave no file.
        writeFileAtomically(jsonFile,
                            doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
    } catch (const IoError&) {
        view.message(ErrorTitle, "Nie można zapisać pliku: " + jsonFile.string(), MessageIcon::Error);
        ok = false;
    }
    // Nothing downloaded: the exports and prints would only say so.
    if (s.tables().mdRZ00().recordCount() == 0) return ok;

    const BatchOutputs& out = in.outputs;
    QuietExports quiet(view);
    ExportOptions options;
    options.folder = in.folder.string();
    // The exports get the ID alone as prefix, such as "7-"; the producer number goes to them
    // separately, taken from the downloaded tables and not from the list entry. The JSON and the
    // PDF files use the full prefix instead.
    options.filePrefix = std::to_string(p.id) + "-";
    options.producer = s.tables().downloadedProducer();
    options.welfareDate = d.welfareDate();
    options.maksima = d.maksima();
    // Runs one writer and turns both a false result and an exception into ok = false. Nothing is
    // thrown on, so when the CSV fails the PDFs are still printed. The exception's text goes
    // through the view and can therefore become the outcome.
    auto guarded = [&](auto&& write) {
        try {
            if (!write()) ok = false;
        } catch (const std::exception& e) {
            view.message(ErrorTitle, e.what(), MessageIcon::Error);
            ok = false;
        }
    };
    if (out.exportAnimals)
        guarded([&] { return exportAnimalWorkbook(s.tables(), out.herd, options, quiet).has_value(); });
    if (out.exportGroups)
        guarded([&] { return exportGroupWorkbook(s.tables(), out.herd, options, quiet).has_value(); });
    if (out.exportCsv)
        guarded([&] {
            // There is no user's filter in a batch, so the rows passed are those allRecordRows
            // gives; an empty result counts as a file not written.
            return !exportFilteredCsv(s.tables(), allRecordRows(s.tables().mdRZ00()), options, quiet).empty();
        });
    // An empty name means that this print was not asked for. Otherwise the directory part of the
    // name is dropped and the prefix put before it: "x/groups.pdf" with the prefix "7-123" becomes
    // "7-123-groups.pdf" in the batch folder. One name given for the whole run thus yields a
    // separate file per producer. A failure to install the templates counts as a failure of the
    // print.
    auto print = [&](const std::string& name, bool groups) {
        if (name.empty()) return;
        guarded([&] {
            report::installTemplates();
            const std::string file =
                (in.folder / (prefix + "-" + std::filesystem::path(name).filename().string())).string();
            auto& dm = report::dmupfwDataBase_FR3();
            return (groups ? report::printGroupsPdf(dm, s.tables(), out.herd, file, view, d.maksima())
                           : report::printAnimalsPdf(dm, s.tables(), out.herd, file, view)) > 0;
        });
    };
    print(out.printAnimals, false);
    print(out.printGroups, true);
    return ok;
}

// Takes one entry from login to files and returns its summary row, whose outcome is "OK" or the
// reason of the failure. Download errors end up in the row; a RegistryCancelled is thrown on, but
// only after the files for what had been read are written. The groups are filled here for the
// whole run.
SummaryRow runProducer(const BatchInput& in, const BatchProducer& p, BatchObserver& observer,
                       std::vector<SummaryGroup>& groups) {
    // Herds and animals start without a value, which is different from zero: a producer that was
    // never read shows blanks, one read with no animals shows 0.
    SummaryRow row{p.id, p.nazwa, p.producent, "OK", std::nullopt, std::nullopt, {}, {}};
    ProducerView view(observer.view());
    // Entries that batchProducers marked as missing or refused end here with a row and an error
    // message, before any session is opened or login tried.
    if (p.missing || !p.refused.empty()) {
        row.outcome = p.missing ? kntrhNotFoundText(p.id) : p.refused;
        view.message(ErrorTitle, row.outcome, MessageIcon::Error);
        return row;
    }
    // One session per producer: its own tables, catalogue, registry module and download.
    HerdSession s;
    // Must come before the run below, so that the observer's settings on the registry module are
    // in force from the first request.
    observer.prepareRegistry(s.registry());
    // Every entry brings its own login: an empty one must not fall back to the test account.
    s.bind(view, download::TestAccount{});
    download::HerdDownload& d = s.download();

    download::DownloadInput di;
    di.login = p.login;
    di.password = p.password;
    di.producer = p.producent;
    di.name = p.nazwa;
    di.stateDate = in.stateDate;
    di.welfareDate = in.welfareDate;
    di.switches = in.switches;
    di.today = in.today;
    di.maksima = p.maksima;

    bool ok = true;
    bool reached = false;  // the herd list was read
    std::exception_ptr cancelled;
    std::string failure;
    try {
        reached = d.run(di) == download::DownloadOutcome::Completed;
        // A completed run with unread parts is reached but not ok: its files are written and its
        // numbers filled, yet the row carries a failure text.
        ok = reached && d.unreadCount() == 0;
    } catch (const RegistryCancelled& e) {
        // The cancel is held back and not let through at once, because the animals read so far
        // still have to be written. It is thrown again at the end of the method.
        cancelled = std::current_exception();
        failure = e.what();
        ok = false;
    } catch (const std::exception& e) {
        view.message(ErrorTitle, e.what(), MessageIcon::Error);
        ok = false;
    }
    // The summary has one set of groups for the run, taken from the first session whose table
    // gives some. Later producers leave it alone, and a failed download can supply it too.
    if (groups.empty()) groups = summaryGroups(s.tables().mdGT00());
    // A producer that got no further than its login has a summary row and no files.
    if ((reached || s.tables().mdRZ00().recordCount() > 0) && !writeOutputs(in, p, s, d, view)) ok = false;

    // Numbers are given for partly read producers as well. When nothing was read and the run
    // failed they stay blank, so that a failure does not look like an empty herd.
    if (s.tables().mdRZ00().recordCount() > 0 || ok) {
        row.herds = d.slotsInUse();
        row.animals = s.tables().mdRZ00().recordCount();
        row.counts = summaryCounts(s.tables().mdGT00());
        // An exceeded maximum is reported in the checks only and does not clear ok, so a row can
        // say "OK" and still list exceeded groups.
        row.checks = compareWithMaxima(s.tables().mdGT00(), d.maksima());
    }
    if (!ok) {
        // The reason is looked for in a fixed order: the first error shown, the text of the
        // cancel, the first fitting line of the error log, then a general sentence. The outcome
        // must not stay "OK" or empty, since runBatch judges success by this text.
        row.outcome = !view.firstError.empty() ? view.firstError : failure;
        if (row.outcome.empty()) {
            // Lines about an exceeded declared number are passed over, because they do not explain
            // why data could not be read.
            for (const auto& line : d.errorLog())
                if (line.rfind("Przekroczono zadeklarowaną liczbę", 0) != 0) {
                    row.outcome = line;
                    break;
                }
        }
        if (row.outcome.empty()) row.outcome = "Nie wczytano wszystkich danych";
    }
    if (cancelled) std::rethrow_exception(cancelled);
    return row;
}

}  // namespace

// The ID in front keeps names apart when two entries share a producer number: IDs 3 and 8 give
// "3-..." and "8-...". This relies on batchProducers letting through one downloadable entry per
// ID.
std::string producerPrefix(const BatchProducer& p) {
    // The producer number comes from the list file: only its letters and digits reach a name.
    return std::to_string(p.id) + "-" + exportFileProducer(p.producent);
}

// Builds the entries for runBatch. Without IDs it takes the whole list sorted by name, then the
// duplicates. With IDs it keeps the order given: for a list with 1 and 4, the IDs 4 and 9 give
// entry 4 and then a missing entry 9. Throws IoError when the list holds no full entry at all.
std::vector<BatchProducer> batchProducers(const KntrhList& list, const std::vector<std::int32_t>& ids,
                                          UserInterface& ui) {
    const KntrhList::Contents contents = list.read();
    const std::string file = utf8FromPath(list.datPath());
    // Damage alone does not stop the batch: it is shown, and the full entries that could be read
    // are still used.
    if (contents.damaged)
        ui.message(ErrorTitle, "Uszkodzony plik listy kontrahentów: " + file, MessageIcon::Error);
    if (contents.records.empty())
        throw IoError(
            (contents.damaged ? "W uszkodzonym pliku listy kontrahentów nie ma żadnego pełnego wpisu: "
                              : "Lista kontrahentów jest pusta: ") +
                file,
            file);
    auto refused = [](std::int32_t id, std::string why) {
        BatchProducer p;
        p.id = id;
        p.refused = std::move(why);
        return p;
    };
    // An ID names one producer's files; a second entry with it would overwrite the first's.
    std::vector<KntrhRecord> records;
    std::vector<BatchProducer> duplicates;
    std::set<std::int32_t> seen;
    for (const KntrhRecord& r : contents.records) {
        // insert reports false for an ID already seen, so the entry that stands first in the file
        // wins. This has to happen before the sorting by name, which would change which one is
        // first.
        if (seen.insert(r.ID).second)
            records.push_back(r);
        else
            duplicates.push_back(refused(r.ID, "Pominięto wpis \"" + r.NAZWA + "\" listy kontrahentów: ID " +
                                                   std::to_string(r.ID) + " ma już wcześniejszy wpis"));
    }
    sortByNazwa(records);
    auto make = [&](const KntrhRecord& r) {
        // A number with letters would only bring the registry's refusal under a wrong number.
        if (!kntrh::isProducerNumber(r.PRODUCENT)) {
            BatchProducer p = refused(r.ID, "Pominięto wpis \"" + r.NAZWA + "\" listy kontrahentów: " +
                                                kntrh::ProducentNotDigits + " (\"" + r.PRODUCENT + "\")");
            // Name and number are kept so that the summary row can still show whose entry was left
            // out.
            p.nazwa = r.NAZWA;
            p.producent = r.PRODUCENT;
            return p;
        }
        const KntrhDane d = list.dane(r);
        return BatchProducer{r.ID, d.NAZWA, d.LOGIN, d.HASLO, d.PRODUCENT, d.maksima, false, {}};
    };
    std::vector<BatchProducer> out;
    if (ids.empty()) {
        for (const auto& r : records) out.push_back(make(r));
        out.insert(out.end(), duplicates.begin(), duplicates.end());
        // The entry cut short at the end of the file is not downloaded, and the run says so.
        if (contents.damaged)
            out.push_back(refused(0, "Uszkodzony plik listy kontrahentów: " + file +
                                         " (niepełny ostatni wpis; nie pobrano go)"));
        return out;
    }
    for (std::int32_t id : ids) {
        const auto it =
            std::find_if(records.begin(), records.end(), [id](const KntrhRecord& r) { return r.ID == id; });
        if (it != records.end()) {
            out.push_back(make(*it));
        } else {
            // An unknown ID becomes an entry of its own, so the others are still downloaded and
            // the summary tells which one was not found.
            BatchProducer missing;
            missing.id = id;
            missing.missing = true;
            out.push_back(missing);
        }
    }
    // A duplicate is reported only if its ID was asked for. With the ID 4 standing twice in the
    // list, asking for 4 gives the first entry to download and, at the end, a refused one.
    for (const BatchProducer& d : duplicates)
        if (std::find(ids.begin(), ids.end(), d.id) != ids.end()) out.push_back(d);
    return out;
}

// Runs the producers in order and writes the summary in every case that leaves the loop normally,
// also after a stop or a cancel, with the rows gathered until then.
BatchResult runBatch(const BatchInput& in, BatchObserver& observer) {
    BatchResult result;
    std::vector<SummaryGroup> groups;
    const std::size_t count = in.producers.size();
    for (std::size_t i = 0; i < count; ++i) {
        // A stop is looked for between producers only, so the current one is finished with its
        // files. Stopping before index 2 of 5 leaves 5 - 2 = 3 not done.
        if (observer.stopRequested()) {
            result.notDone = count - i;
            result.allSucceeded = false;
            break;
        }
        const BatchProducer& p = in.producers[i];
        observer.producerStarted(i, count, p);
        bool cancelled = false;
        SummaryRow row;
        try {
            row = runProducer(in, p, observer, groups);
        } catch (const RegistryCancelled& e) {
            // The user's own cancel inside a producer: it is recorded and the run ends here.
            row = SummaryRow{p.id, p.nazwa, p.producent, e.what(), std::nullopt, std::nullopt, {}, {}};
            cancelled = true;
        }
        if (row.outcome != "OK") result.allSucceeded = false;
        result.rows.push_back(row);
        observer.producerDone(i, count, result.rows.back());
        if (cancelled) {
            // The cancelled producer has its row and is not counted as left out: a cancel at index
            // 2 of 5 leaves 5 - 2 - 1 = 2.
            result.notDone = count - i - 1;
            break;
        }
    }

    const TDateTime today = isNoDate(in.today) ? Today() : in.today;
    // The workbook is named after the welfare date, or after today when none was given; a today
    // set by the caller goes before the clock.
    const TDateTime welfare = isNoDate(in.welfareDate) ? today : in.welfareDate;
    const auto file = in.folder / summaryFileName(welfare);
    try {
        writeSummaryWorkbook(file, groups, result.rows);
        // Set only once the workbook is written, so an empty path tells the caller that there is
        // none.
        result.summary = file;
    } catch (const std::exception& e) {
        observer.view().message(ErrorTitle, "Nie zapisano pliku: " + file.string() + " (" + e.what() + ")",
                                MessageIcon::Error);
        result.allSucceeded = false;
    }
    return result;
}

}  // namespace kv::batch
