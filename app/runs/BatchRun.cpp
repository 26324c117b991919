#include "app/runs/BatchRun.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <set>

#include "app/archive/Archive.h"
#include "app/archive/Compare.h"
#include "app/core/ResultTables.h"
#include "app/core/TechGroups.h"
#include "app/download/HerdDownload.h"
#include "app/runs/ProducerRun.h"
#include "app/session/HerdSession.h"
#include "dialogs/core/KntrhCli.h"
#include "dialogs/core/KntrhList.h"
#include "framework/core/Errors.h"
#include "framework/core/Utf8Path.h"
#include "outputs/xls/Exports.h"
#include "registry/RegistryError.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv::runs {

using core::compareWithMaxima;
using dialogs::KntrhDane;
using dialogs::KntrhList;
using dialogs::KntrhRecord;
namespace kntrh = dialogs::kntrh;
using dialogs::kntrhNotFoundText;
using dialogs::sortByNazwa;
using registry::RegistryCancelled;
using registry::RegistryConnections;
using session::HerdSession;
using xls::exportFileProducer;
using xls::summaryCounts;
using xls::summaryFileName;
using xls::SummaryGroup;
using xls::summaryGroups;
using xls::SummaryRow;
using xls::writeSummaryWorkbook;

namespace {

const char* const ErrorTitle = "Błąd...";

ProducerRequest producerRequest(const BatchRequest& in, const BatchProducer& p) {
    ProducerRequest r;
    download::DownloadInput& di = r.input;
    di.login = p.login;
    di.password = p.password;
    di.producer = p.producent;
    di.name = p.nazwa;
    di.stateDate = in.stateDate;
    di.welfareDate = in.welfareDate;
    di.switches = in.switches;
    di.today = in.today;
    di.maksima = p.maksima;
    // Every entry brings its own login: an empty one must not fall back to the test account.
    r.testAccount = download::TestAccount{};

    const BatchOutputs& out = in.outputs;
    OutputPlan& plan = r.outputs;
    const std::string prefix = producerPrefix(p);
    plan.outputs.push_back({OutputKind::Json, utf8FromPath(in.folder / pathFromUtf8(prefix + ".json"))});
    if (out.exportAnimals) plan.outputs.push_back({OutputKind::AnimalWorkbook, {}});
    if (out.exportGroups) plan.outputs.push_back({OutputKind::GroupWorkbook, {}});
    if (out.exportCsv) plan.outputs.push_back({OutputKind::Csv, {}});
    auto print = [&](OutputKind kind, const std::string& name) {
        if (name.empty()) return;
        plan.outputs.push_back(
            {kind, utf8FromPath(in.folder /
                                pathFromUtf8(prefix + "-" + utf8FromPath(pathFromUtf8(name).filename())))});
    };
    print(OutputKind::AnimalsPdf, out.printAnimals);
    print(OutputKind::GroupsPdf, out.printGroups);
    plan.herd = out.herd;
    plan.folder = utf8FromPath(in.folder);
    plan.filePrefix = std::to_string(p.id) + "-";
    // The exports' own notices would come once per producer; only their problems are shown.
    plan.quietExports = true;
    plan.onlyWhatWasRead = true;
    return r;
}

// "zmiana od poprzedniego pobrania": the download just kept against the producer's one kept
// before it; blank without one. An archive that cannot be read leaves it blank, with a message.
std::string changeSincePrevious(archive::KeptId kept, const core::ResultTables& now, UserInterface& ui) {
    if (kept == 0) return {};
    try {
        const auto store = archive::Archive::open(archive::defaultArchivePath(), ui);
        const std::optional<archive::KeptId> previous = store->previous(kept);
        if (!previous) return {};
        core::ResultTables before;
        store->load(*previous, before);
        return archive::changeText(archive::compare(before, now));
    } catch (const std::exception& e) {
        ui.message("Archiwum", std::string("Nie porównano z poprzednim pobraniem: ") + e.what(),
                   MessageIcon::Warning);
        return {};
    }
}

bool downloadable(const BatchProducer& p) {
    return !p.missing && p.refused.empty();
}

// One session per producer: its own tables, catalogue, registry module (token, credentials,
// failures) and download. Only the connections are the run's.
std::unique_ptr<HerdSession> producerSession(BatchObserver& observer,
                                             const std::shared_ptr<RegistryConnections>& connections) {
    auto s = std::make_unique<HerdSession>();
    s->registry().setConnections(connections);
    observer.prepareRegistry(s->registry());
    return s;
}

// The next producer's session, its token asked for already beside the current download, and
// its herd list once the current one sends nothing but its last herd's details. Nothing else
// is sent before its turn: what the download does with the answers, it does then.
std::unique_ptr<HerdSession> sessionAhead(const BatchRequest& in, const BatchProducer& p,
                                          BatchObserver& observer,
                                          const std::shared_ptr<RegistryConnections>& connections,
                                          const std::shared_ptr<RegistryConnections>& aheadConnections) {
    auto s = producerSession(observer, connections);
    registry::TdmIRZ_PLUS& dm = s->registry();
    auto firstList = [&dm, input = producerRequest(in, p).input](const std::string& herdList) {
        return download::HerdDownload::firstListUrl(dm, input, herdList);
    };
    dm.askAhead(p.login, p.password, p.producent, firstList, aheadConnections);
    return s;
}

SummaryRow runProducer(const BatchRequest& in, const BatchProducer& p, BatchObserver& observer,
                       std::vector<SummaryGroup>& groups, std::unique_ptr<HerdSession> session,
                       HerdSession* next) {
    SummaryRow row{p.id, p.nazwa, p.producent, "OK", std::nullopt, std::nullopt, {}, {}};
    RecordingView view(observer.view());
    view.answerNo();
    if (!downloadable(p)) {
        row.outcome = p.missing ? kntrhNotFoundText(p.id) : p.refused;
        view.message(ErrorTitle, row.outcome, MessageIcon::Error);
        return row;
    }
    HerdSession& s = *session;
    if (next)
        s.registry().setLastDetailsNotice([next, &observer] {
            // A stop asked for already leaves the next producer at its login.
            if (!observer.stopRequested()) next->registry().askHerdsAhead();
        });
    const ProducerResult result = runs::runProducer(s, producerRequest(in, p), view);
    const download::HerdDownload& d = s.download();

    if (groups.empty()) groups = summaryGroups(s.tables().mdGT00());
    const bool ok = result.ok();
    if (s.tables().mdRZ00().recordCount() > 0 || ok) {
        row.herds = d.slotsInUse();
        row.animals = s.tables().mdRZ00().recordCount();
        row.counts = summaryCounts(s.tables().mdGT00());
        row.checks = compareWithMaxima(s.tables().mdGT00(), d.maksima());
        // A download cut short would show every animal it did not reach as gone.
        if (ok) row.change = changeSincePrevious(result.kept, s.tables(), view);
    }
    if (!ok) {
        row.outcome = !view.firstError().empty() ? view.firstError() : result.cancelText;
        if (row.outcome.empty()) {
            for (const auto& line : d.errorLog())
                if (line.rfind("Przekroczono zadeklarowaną liczbę", 0) != 0) {
                    row.outcome = line;
                    break;
                }
        }
        if (row.outcome.empty()) row.outcome = "Nie wczytano wszystkich danych";
    }
    if (result.cancelled) throw RegistryCancelled();
    return row;
}

ProducerOutcome outcomeOf(const BatchProducer& p, const SummaryRow* row) {
    ProducerOutcome o{p.id, p.nazwa, p.producent, ProducerOutcome::State::NotReached, {}};
    if (!row) return o;
    o.state = row->outcome == "OK" ? ProducerOutcome::State::Read : ProducerOutcome::State::Failed;
    if (o.state == ProducerOutcome::State::Failed) o.why = row->outcome;
    return o;
}

}  // namespace

std::string producerPrefix(const BatchProducer& p) {
    // The producer number comes from the list file: only its letters and digits reach a name.
    return std::to_string(p.id) + "-" + exportFileProducer(p.producent);
}

std::vector<BatchProducer> batchProducers(const KntrhList& list, const std::vector<std::int32_t>& ids,
                                          UserInterface& ui) {
    const KntrhList::Contents contents = list.read();
    const std::string file = utf8FromPath(list.datPath());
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
            BatchProducer missing;
            missing.id = id;
            missing.missing = true;
            out.push_back(missing);
        }
    }
    for (const BatchProducer& d : duplicates)
        if (std::find(ids.begin(), ids.end(), d.id) != ids.end()) out.push_back(d);
    return out;
}

std::vector<std::vector<std::string>> outcomeTable(const BatchResult& result) {
    std::vector<std::vector<std::string>> table{{"ID", "Nazwa", "Nr producenta", "Wynik"}};
    for (const ProducerOutcome& o : result.outcomes) {
        std::string text;
        switch (o.state) {
            case ProducerOutcome::State::Read:
                text = "pobrano";
                break;
            case ProducerOutcome::State::Failed:
                text = "błąd: " + o.why;
                break;
            case ProducerOutcome::State::NotReached:
                text = "nie pobrano (przerwano)";
                break;
        }
        table.push_back({std::to_string(o.id), o.nazwa, o.producent, text});
    }
    return table;
}

std::filesystem::path freeSummaryFile(const std::filesystem::path& folder, TDateTime welfareDate) {
    const std::string name = summaryFileName(welfareDate);
    std::filesystem::path file = folder / pathFromUtf8(name);
    const std::string stem = name.substr(0, name.size() - std::string_view(".XLS").size());
    std::error_code ec;
    // Bounded: a folder never holds that many summaries of one day.
    for (int n = 2; std::filesystem::exists(file, ec) && n < 10000; ++n)
        file = folder / pathFromUtf8(stem + " (" + std::to_string(n) + ").XLS");
    return file;
}

BatchResult runBatch(const BatchRequest& in, BatchObserver& observer) {
    BatchResult result;
    std::vector<SummaryGroup> groups;
    const std::size_t count = in.producers.size();
    // New handshakes and the CA file read again would cost every producer some tens of ms. The
    // next producer's first requests go beside the current one's, over connections of their
    // own: two sets in turn, as a producer's set is in use until its own turn.
    const auto connections = registry::makeRunConnections();
    const std::shared_ptr<RegistryConnections> aheadConnections[2] = {registry::makeRunConnections(),
                                                                      registry::makeRunConnections()};
    std::unique_ptr<HerdSession> next;
    for (std::size_t i = 0; i < count; ++i) {
        if (observer.stopRequested()) {
            next.reset();
            result.notDone = count - i;
            result.allSucceeded = false;
            break;
        }
        const BatchProducer& p = in.producers[i];
        observer.producerStarted(i, count, p);
        std::unique_ptr<HerdSession> session = std::move(next);
        if (downloadable(p) && !session) session = producerSession(observer, connections);
        if (i + 1 < count && downloadable(in.producers[i + 1]))
            next = sessionAhead(in, in.producers[i + 1], observer, connections, aheadConnections[i % 2]);
        bool cancelled = false;
        SummaryRow row;
        try {
            row = runProducer(in, p, observer, groups, std::move(session), next.get());
        } catch (const RegistryCancelled& e) {
            // The user's own cancel inside a producer: it is recorded and the run ends here.
            row = SummaryRow{p.id, p.nazwa, p.producent, e.what(), std::nullopt, std::nullopt, {}, {}};
            cancelled = true;
        }
        if (row.outcome != "OK") result.allSucceeded = false;
        result.rows.push_back(row);
        observer.producerDone(i, count, result.rows.back());
        if (cancelled) {
            next.reset();
            result.notDone = count - i - 1;
            break;
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        result.outcomes.push_back(
            outcomeOf(in.producers[i], i < result.rows.size() ? &result.rows[i] : nullptr));

    const TDateTime today = isNoDate(in.today) ? Today() : in.today;
    const TDateTime welfare = isNoDate(in.welfareDate) ? today : in.welfareDate;
    const auto file = freeSummaryFile(in.folder, welfare);
    const std::string note = result.notDone > 0
                                 ? "przerwano: nie pobrano kontrahentów: " + std::to_string(result.notDone)
                                 : std::string();
    try {
        writeSummaryWorkbook(file, groups, result.rows, note);
        result.summary = file;
    } catch (const std::exception& e) {
        observer.view().message(ErrorTitle,
                                "Nie zapisano pliku: " + utf8FromPath(file) + " (" + e.what() + ")",
                                MessageIcon::Error);
        result.allSucceeded = false;
    }
    return result;
}

}  // namespace kv::runs
