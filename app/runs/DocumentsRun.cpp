/*
 * Keeps the archive's record of usage-change documents and brings it up to date from the registry.
 * A run's writes arrive through the log class, which merges each into the record of the same send,
 * found by animal, direction and time. The refresh picks the records whose outcome or status is
 * still open, groups them by producer and takes each group through login, the record of sent
 * documents, the lookup of unknown outcomes and last the single status requests. That order
 * matters: the login supplies the token the requests use, and the earlier steps decide which
 * documents are left to ask about.
 */
#include "app/runs/DocumentsRun.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "app/runs/BatchRun.h"
#include "app/usage/SentDocuments.h"
#include "app/usage/UsageChange.h"
#include "dialogs/core/KntrhList.h"
#include "framework/core/AppPaths.h"
#include "framework/core/DateTime.h"
#include "framework/core/Errors.h"
#include "registry/RegistryError.h"
#include "registry/RegistryMessages.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv::runs {
namespace {

using archive::KeptDocument;
using nlohmann::json;
namespace wynik = usage::wynik;

// The key the archive tells one send of a producer apart by.
std::string sendKey(const std::string& animal, const std::string& direction, const std::string& sentAt) {
    // The line breaks keep neighbouring parts from running together: animal "12" with direction
    // "3" and animal "1" with direction "23" give different keys.
    return animal + '\n' + direction + '\n' + sentAt;
}

// An empty value means "not known by this write", so it leaves the kept one alone. A field can
// therefore be replaced but never blanked this way.
void take(std::string& into, const std::string& from) {
    if (!from.empty()) into = from;
}

// Filled by position, so the order must follow the declaration of SentDocument. The new direction
// is the one passed, as it is part of what tells one send from another.
usage::SentDocument asSent(const KeptDocument& d) {
    return {d.animal, d.herd, {}, d.newDirection, d.number, d.sentAt, d.outcome};
}

// The status of one document as the registry gives it; nullopt with `why` set when none was read.
std::optional<std::string> readStatus(registry::TdmIRZ_PLUS& registry, const std::string& producer,
                                      const std::string& number, std::string& why) {
    // The token is the one the registry object holds, so a login for this producer must have gone
    // before.
    std::string answer;
    try {
        registry::IRZPLUS_API_Get_Dokumenty(registry, registry.token(), producer, number, NoDate, NoDate,
                                            answer);
    } catch (const registry::RegistryCancelled&) {
        // Passed on ahead of the general handler, which would otherwise note a cancel as the
        // failure of one document and let the refresh carry on.
        throw;
    } catch (const std::exception& e) {
        why = e.what();
        return std::nullopt;
    }
    if (registry::IsErrorEnvelope(answer)) {
        why = "Serwer zgłosił błąd: " + registry::shownAnswer(registry::ErrorEnvelopeText(answer));
        return std::nullopt;
    }
    // Parsing without exceptions: text that is no JSON gives a discarded value, which is no object
    // either, so the check below covers both.
    const json doc = json::parse(answer, nullptr, false);
    if (!doc.is_object()) {
        why = "Odpowiedź serwera nie jest obiektem JSON";
        return std::nullopt;
    }
    if (auto komunikat = registry::AnswerKomunikat(doc)) {
        why = "Serwer zwrócił komunikat: " + *komunikat;
        return std::nullopt;
    }
    registry::TDokumInfOgolneList list;
    try {
        // An answer without a "dokumenty" array leaves the list empty and ends below as a document
        // the registry does not know.
        if (auto it = doc.find("dokumenty"); it != doc.end() && it->is_array())
            for (const json& element : *it)
                if (element.is_object()) registry::TdmIRZ_PLUS::Get_Dokumenty_InfOgolne(element, list);
    } catch (const ConversionError& e) {
        why = e.what();
        return std::nullopt;
    }
    // Only an exact match of the number counts; the first entry of the list is not taken on trust
    // as the one asked for.
    for (const auto& d : list)
        if (d.numerDokumentu == number) return d.statusDokumentu;
    why = "rejestr nie zna tego dokumentu";
    return std::nullopt;
}

}  // namespace

ArchiveDocumentLog::ArchiveDocumentLog(std::filesystem::path file, archive::ArchiveSettings settings,
                                       UserInterface& ui)
    : m_file(std::move(file)), m_settings(settings), m_ui(ui) {}

// Null stands both for a switched-off archive and for settings that could not be read; only the
// second is told to the user.
std::unique_ptr<ArchiveDocumentLog> ArchiveDocumentLog::fromProgramSettings(UserInterface& ui) {
    try {
        const archive::ArchiveSettings settings = archive::ArchiveSettings::fromProgramIni();
        if (!settings.enabled) return nullptr;
        return std::make_unique<ArchiveDocumentLog>(archive::defaultArchivePath(), settings, ui);
    } catch (const std::exception& e) {
        // The run goes on without its history.
        ui.message("Archiwum", e.what(), MessageIcon::Warning);
        return nullptr;
    }
}

// The first failure goes out as it was raised, its text remembered; later calls raise that text
// again as an ArchiveError without touching the file.
archive::Archive& ArchiveDocumentLog::archive() {
    if (!m_openFailure.empty()) throw archive::ArchiveError(m_openFailure);
    if (!m_archive) {
        try {
            m_archive = archive::Archive::open(m_file, m_ui, m_settings);
        } catch (const std::exception& e) {
            m_openFailure = e.what();
            throw;
        }
    }
    return *m_archive;
}

void ArchiveDocumentLog::sent(const usage::LoggedDocument& d) {
    archive::Archive& a = archive();
    // The producer's records are read once: a run writes each send three times or more, and
    // an office's archive holds thousands of documents a producer.
    auto [known, first] = m_known.try_emplace(d.producer);
    // try_emplace reports whether the producer is new to this log; only then is the archive read,
    // with later writes served from the map.
    if (first) {
        archive::DocumentFilter filter;
        filter.producer = d.producer;
        try {
            for (KeptDocument& k : a.documents(filter))
                known->second.emplace(sendKey(k.animal, k.newDirection, k.sentAt), std::move(k));
        } catch (...) {
            // An empty entry left behind would pass for a producer without records, and the next
            // write would treat its kept sends as new ones.
            m_known.erase(known);
            throw;
        }
    }
    const std::string key = sendKey(d.animal, d.newDirection, d.sentAt);
    auto it = known->second.find(key);
    // Worked on as a copy, so the map still holds the old values should keepDocument throw. A
    // later write finds the record only if it carries the same animal, new direction and time of
    // sending as the first.
    KeptDocument kept = it == known->second.end() ? KeptDocument{} : it->second;
    take(kept.producer, d.producer);
    take(kept.animal, d.animal);
    take(kept.herd, d.herd);
    take(kept.oldType, d.oldType);
    take(kept.newType, d.newType);
    take(kept.oldDirection, d.oldDirection);
    take(kept.newDirection, d.newDirection);
    take(kept.number, d.number);
    take(kept.sentAt, d.sentAt);
    take(kept.outcome, d.outcome);
    take(kept.statusCode, d.statusCode);
    take(kept.statusText, d.statusText);
    take(kept.statusReadAt, d.statusReadAt);
    a.keepDocument(kept);
    known->second[key] = std::move(kept);
}

// The status columns go with the rest of the record: a send from before the archive (a journal
// taken over) is kept from here on.
void ArchiveDocumentLog::status(const usage::LoggedDocument& d) {
    sent(d);
}

// An unknown outcome counts even without a number, since it is looked up through the animal. A
// settled one counts only while it has a number whose status is not final.
bool needsRefresh(const KeptDocument& d) {
    if (d.outcome == wynik::Nieznany) return true;
    // Without a number there is nothing to ask about (an outcome settled by the direction).
    return !d.number.empty() && !archive::documentStatusFinal(d);
}

// The list is read once, here, and the returned function owns the entries, so it does not depend
// on `list` afterwards. If reading fails it answers nullopt for each producer, and the refresh
// then counts their documents as failed.
LoginOf loginFromProducerList(const dialogs::KntrhList& list, UserInterface& ui) {
    std::vector<BatchProducer> producers;
    try {
        producers = batchProducers(list, {}, ui);
    } catch (const std::exception&) {
        // No list: no login from it.
    }
    return [producers =
                std::move(producers)](const std::string& producer) -> std::optional<download::Credentials> {
        // Entries marked refused or missing are passed over, so a later usable entry with the same
        // number can still supply the login.
        for (const BatchProducer& p : producers)
            if (p.producent == producer && p.refused.empty() && !p.missing)
                return download::Credentials{p.login, p.password, p.producent};
        return std::nullopt;
    };
}

std::string RefreshResult::text() const {
    std::string out = "Odczytano statusów: " + std::to_string(statuses) +
                      "; rozstrzygnięto wyników nieznanych: " + std::to_string(resolved);
    if (stillUnknown > 0) out += "; nadal nieznanych: " + std::to_string(stillUnknown);
    out += "; błędów: " + std::to_string(failed);
    if (leftOver > 0)
        out += stopped ? "; przerwano, nie sprawdzono: " + std::to_string(leftOver)
                       : "; nie sprawdzono (limit zapytań): " + std::to_string(leftOver);
    return out;
}

// Every document due starts in `pending` and leaves it once it has been dealt with, successfully
// or not; what remains at the end is `leftOver`. A stop, the request limit and a registry cancel
// all end the work early but still give a result. Errors of the archive outside the inner handlers
// go to the caller.
RefreshResult refreshStatuses(archive::Archive& archive, registry::TdmIRZ_PLUS& registry,
                              download::DownloadView& view, const RefreshRequest& request) {
    RefreshResult result;
    archive::DocumentFilter filter;
    filter.producer = request.producer;
    // All records are read, not just those due, because the numbers of settled documents are
    // needed below as already claimed.
    const std::vector<KeptDocument> all = archive.documents(filter);
    // producer -> its documents that need asking, in the archive's order
    std::map<std::string, std::vector<KeptDocument>> work;
    std::vector<std::string> order;
    // Those read longest ago (or never) first: a press cut short by the limit is taken up by
    // the next one where it stopped.
    std::vector<KeptDocument> due;
    for (const KeptDocument& d : all)
        if (needsRefresh(d)) due.push_back(d);
    // Compared as text: an empty time comes before any other, and equal ones stay in the archive's
    // order.
    std::stable_sort(due.begin(), due.end(), [](const KeptDocument& a, const KeptDocument& b) {
        return a.statusReadAt < b.statusReadAt;
    });
    for (const KeptDocument& d : due) {
        // `order` holds producers as they first appear in `due`, so the one with the
        // longest-waiting document goes first; the map alone would go by producer number.
        auto [it, added] = work.try_emplace(d.producer);
        if (added) order.push_back(d.producer);
        it->second.push_back(d);
    }
    int pending = 0;
    for (const auto& [producer, documents] : work) pending += static_cast<int>(documents.size());
    // Once true it stays true through result.stopped, so each later check ends its loop too.
    auto stop = [&] {
        if (request.stopRequested && request.stopRequested()) result.stopped = true;
        return result.stopped;
    };
    // Asks whether n more requests fit. With a limit of 100 and 98 made, two still fit; with 99
    // made they do not.
    auto budget = [&](int n) { return result.requests + n <= request.maxRequests; };
    auto done = [&](int n) { pending -= n; };
    const std::string now = formatDateTime(Now());

    try {
        for (const std::string& producer : order) {
            std::vector<KeptDocument>& documents = work[producer];
            // A token is worth fetching only if at least one question can follow it, hence room
            // for two.
            if (stop() || !budget(2)) break;
            const std::optional<download::Credentials> given =
                request.login ? request.login(producer) : std::nullopt;
            if (!given) {
                result.failed += static_cast<int>(documents.size());
                done(static_cast<int>(documents.size()));
                result.lines.push_back("Producent " + producer +
                                       ": brak loginu (producenta nie ma na liście kontrahentów)");
                continue;
            }
            const download::Credentials login =
                download::Set_Login(given->login, given->password, producer, request.testAccount);
            view.status("Logowanie");
            // Counted before the call, so a failed login uses up the limit as well.
            ++result.requests;
            if (!registry::IRZPLUS_API_Get_Token(registry, view, login.login, login.password,
                                                 registry.token())) {
                result.failed += static_cast<int>(documents.size());
                done(static_cast<int>(documents.size()));
                result.lines.push_back("Producent " + producer + ": logowanie do rejestru nie powiodło się");
                continue;
            }

            // Unknown outcomes, by the route a usage-change run takes at its start: the animals'
            // details and one list of the producer's documents.
            std::vector<usage::SentDocument> unknown;
            // Runs parallel to `unknown`, index for index. The pointers go into `documents`, which
            // must not grow or shrink while they are in use.
            std::vector<const KeptDocument*> unknownKept;
            std::set<std::string> animals;
            std::set<std::string> claimed;
            for (const KeptDocument& d : all)
                if (d.producer == producer && !d.number.empty()) claimed.insert(d.number);
            // The record of sent documents may have learned an outcome the archive missed; and
            // it knows the numbers of sends from before the archive was on, which must not be
            // taken for ours. Without it nothing is settled.
            bool recordRead = true;
            try {
                const std::vector<usage::SentDocument> record =
                    usage::SentDocuments(Path_DATA, producer).load();
                for (KeptDocument& d : documents) {
                    if (d.outcome != wynik::Nieznany) continue;
                    auto same = std::find_if(record.begin(), record.end(), [&](const usage::SentDocument& r) {
                        return r.sameSend(asSent(d));
                    });
                    if (same == record.end() || same->outcome == wynik::Nieznany) continue;
                    // `d` refers into `documents`, so the loops below see the new outcome and no
                    // longer look this send up as unknown.
                    d.outcome = same->outcome;
                    take(d.number, same->number);
                    archive.keepDocument(d);
                    ++result.resolved;
                    // A number not final yet is asked about below with the others.
                    if (!needsRefresh(d)) done(1);
                    result.lines.push_back("Zwierzę " + d.animal + " (wysłane " + d.sentAt +
                                           "): " + d.outcome + " według zapisu wysłanych zgłoszeń");
                }
                for (const usage::SentDocument& r : record)
                    if (!r.number.empty()) claimed.insert(r.number);
            } catch (const std::exception& e) {
                recordRead = false;
                result.lines.push_back(e.what());
            }
            for (const KeptDocument& d : documents) {
                if (d.outcome != wynik::Nieznany) continue;
                if (!recordRead) {
                    ++result.failed;
                    done(1);
                    continue;
                }
                const bool newAnimal = !animals.count(d.animal);
                // The lookup costs one list and one request per distinct animal. With three
                // animals gathered, a fourth needs 1 + 3 + 1 = 5, while another document of a
                // gathered animal still needs 4. Documents past the break stay pending, and what
                // is left of the limit can go to the numbered ones.
                if (!budget(1 + static_cast<int>(animals.size()) + (newAnimal ? 1 : 0))) break;
                animals.insert(d.animal);
                unknown.push_back(asSent(d));
                unknownKept.push_back(&d);
            }
            if (!unknown.empty() && !stop()) {
                result.requests += 1 + static_cast<int>(animals.size());
                usage::Resolution resolution;
                std::vector<usage::SettledDocument> settled;
                // Settled entries point into `unknown` by index, and their new outcome and number
                // are read from there.
                if (usage::lookUpUnknown(registry, view, producer, unknown, claimed, resolution, settled)) {
                    std::vector<usage::SentDocument> changed;
                    for (const usage::SettledDocument& s : settled) {
                        const usage::SentDocument& d = unknown[s.index];
                        KeptDocument kept = *unknownKept[s.index];
                        kept.outcome = d.outcome;
                        take(kept.number, d.number);
                        // A status that came with the lookup is kept at once and spares a separate
                        // request.
                        if (!s.statusCode.empty()) {
                            kept.statusCode = s.statusCode;
                            kept.statusText = usage::statusOpis(s.statusCode);
                            kept.statusReadAt = now;
                            ++result.statuses;
                        }
                        archive.keepDocument(kept);
                        changed.push_back(d);
                    }
                    result.resolved += resolution.resolved();
                    result.stillUnknown += resolution.stillUnknown;
                    for (const std::string& line : resolution.lines) result.lines.push_back(line);
                    // The record that keeps runs from sending twice learns it too.
                    if (!changed.empty()) {
                        try {
                            usage::SentDocuments(Path_DATA, producer).update(changed, Now());
                        } catch (const std::exception& e) {
                            result.lines.push_back(e.what());
                        }
                    }
                } else {
                    result.failed += static_cast<int>(unknown.size());
                    result.lines.push_back("Producent " + producer +
                                           ": nie można sprawdzić dokumentów o nieznanym wyniku");
                }
                // Counted off whether or not the lookup succeeded; a cancel raised inside it skips
                // this, and the documents end up in `leftOver`.
                done(static_cast<int>(unknown.size()));
            }

            // The statuses of the numbered documents.
            for (const KeptDocument& d : documents) {
                // Sends settled by the lookup were changed in copies, so here they still read as
                // unknown and are passed over, which keeps them from being counted off twice.
                if (d.outcome == wynik::Nieznany || !needsRefresh(d)) continue;
                if (stop() || !budget(1)) break;
                view.status(d.number + " - sprawdz. statusu");
                ++result.requests;
                std::string why;
                const std::optional<std::string> code = readStatus(registry, producer, d.number, why);
                // Reached only when the request came back; a cancel leaves this document pending.
                done(1);
                if (!code) {
                    ++result.failed;
                    result.lines.push_back("Dokument " + d.number + " (zwierzę " + d.animal + "): " + why);
                    continue;
                }
                archive.setDocumentStatus(d.id, *code, usage::statusOpis(*code), formatDateTime(Now()));
                ++result.statuses;
            }
        }
    } catch (const registry::RegistryCancelled&) {
        result.stopped = true;
    }
    result.leftOver = std::max(pending, 0);
    return result;
}

}  // namespace kv::runs
