// "Odśwież statusy" in this process against the stand-in: how far one press goes, a stop, a
// login that fails, and the history's merge of what each write knows.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>

#include "app/download/tests/RecordingView.h"
#include "app/runs/DocumentsRun.h"
#include "app/usage/SentDocuments.h"
#include "app/usage/UsageChange.h"
#include "framework/core/AppPaths.h"
#include "framework/core/DateTime.h"
#include "registry/TdmIRZ_PLUS.h"
#include "standin/testsupport/RegistryData.h"
#include "standin/testsupport/StandinProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace kv;
using namespace kv::runs;
using nlohmann::json;

std::string number(int n) {
    return "ZTUKU/" + test::Producer + "/00000" + std::to_string(n);
}

archive::KeptDocument underWay(int n) {
    archive::KeptDocument d;
    d.producer = test::Producer;
    d.animal = "PL00" + std::to_string(n);
    d.herd = "001";
    d.newDirection = "MIOP";
    d.number = number(n);
    d.sentAt = "2026-12-01 10:00:0" + std::to_string(n);
    d.outcome = "przyjęty";
    d.statusCode = "1";
    d.statusText = "Wprowadzony";
    return d;
}

// Three documents under way in an archive of the test's own, the stand-in knowing them as "3".
class Refresh : public ::testing::Test {
  protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("kv_documents_run_" + std::to_string(std::random_device{}()));
        fs::create_directories(m_root / "data");
        Path_DATA = (m_root / "data").string() + "/";
        json registered = json::array();
        for (int n = 1; n <= 3; ++n)
            registered.push_back({{"numerDokumentu", number(n)},
                                  {"typDokumentu", "ZTUKU"},
                                  {"dataZlozeniaDokumentu", "2026-12-01T10:00:00"},
                                  {"dataUtworzenia", "2026-12-01T10:00:00"},
                                  {"dataModyfikacji", "2026-12-01T10:00:00"},
                                  {"statusDokumentu", "3"}});
        test::RegistryData data;
        data.herd("001", {test::AnimalSpec("PL001", "2020-01-01")});
        data.documents(registered);
        m_standin = std::make_unique<test::StandinProcess>(nlohmann::ordered_json::parse(data.doc().dump()));
        m_registry = std::make_unique<registry::TdmIRZ_PLUS>(m_standin->settings());
        m_archive = archive::Archive::open(m_root / "Archiwum.sqlite", m_view);
        for (int n = 1; n <= 3; ++n) m_archive->keepDocument(underWay(n));
    }
    void TearDown() override {
        m_archive.reset();
        fs::remove_all(m_root);
    }

    RefreshRequest request(const std::string& password = test::Password) const {
        RefreshRequest r;
        r.login = [password](const std::string& producer) -> std::optional<download::Credentials> {
            return download::Credentials{test::Login, password, producer};
        };
        return r;
    }
    int statusesRead() const {
        int n = 0;
        for (const auto& d : m_archive->documents())
            if (d.statusCode == "3") ++n;
        return n;
    }
    std::size_t requests() const { return m_standin->logLines().size(); }

    fs::path m_root;
    std::unique_ptr<test::StandinProcess> m_standin;
    std::unique_ptr<registry::TdmIRZ_PLUS> m_registry;
    download::test::RecordingView m_view;
    std::unique_ptr<archive::Archive> m_archive;
};

// One press makes at most the requests allowed; the next press starts with the rest.
TEST_F(Refresh, StopsAtTheRequestLimitAndTheNextPressGoesOn) {
    RefreshRequest r = request();
    r.maxRequests = 3;  // the token and two statuses

    RefreshResult first = refreshStatuses(*m_archive, *m_registry, m_view, r);
    EXPECT_EQ(first.requests, 3);
    EXPECT_EQ(requests(), 3u);
    EXPECT_EQ(first.statuses, 2);
    EXPECT_EQ(first.leftOver, 1);
    EXPECT_EQ(first.text(),
              "Odczytano statusów: 2; rozstrzygnięto wyników nieznanych: 0; błędów: 0; "
              "nie sprawdzono (limit zapytań): 1");
    EXPECT_EQ(statusesRead(), 2);

    // The one left over comes first.
    RefreshResult second = refreshStatuses(*m_archive, *m_registry, m_view, r);
    EXPECT_EQ(second.statuses, 2);
    EXPECT_EQ(statusesRead(), 3);
}

// The stop asked for between documents ends the refresh there; what was read stays.
TEST_F(Refresh, StopEndsItBetweenDocuments) {
    RefreshRequest r = request();
    int asked = 0;
    r.stopRequested = [&] { return ++asked > 2; };  // before the login, the first status, then stop

    const RefreshResult result = refreshStatuses(*m_archive, *m_registry, m_view, r);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.statuses, 1);
    EXPECT_EQ(result.leftOver, 2);
    EXPECT_EQ(statusesRead(), 1);
    EXPECT_NE(result.text().find("przerwano, nie sprawdzono: 2"), std::string::npos) << result.text();
}

// A login the registry refuses is noted with the producer's documents; nothing else is asked.
TEST_F(Refresh, RefusedLoginIsNotedWithItsDocuments) {
    const RefreshResult result = refreshStatuses(*m_archive, *m_registry, m_view, request("złe"));
    EXPECT_EQ(result.failed, 3);
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(result.lines[0], "Producent " + test::Producer + ": logowanie do rejestru nie powiodło się");
    EXPECT_EQ(statusesRead(), 0);
}

// What the record of sent documents learned of an unknown outcome (a run settled it while the
// archive could not be written) settles the archive's record without asking the registry.
TEST_F(Refresh, UnknownOutcomeTheRecordOfSentDocumentsKnowsIsTakenFromIt) {
    archive::KeptDocument lost = underWay(4);
    lost.number.clear();
    lost.outcome = "nieznany";
    lost.statusCode.clear();
    lost.statusText.clear();
    m_archive->keepDocument(lost);
    usage::SentDocuments(Path_DATA, test::Producer)
        .update(
            usage::SentDocument{lost.animal, lost.herd, {}, lost.newDirection, {}, lost.sentAt, "odrzucony"},
            Now());

    const RefreshResult result = refreshStatuses(*m_archive, *m_registry, m_view, request());
    EXPECT_EQ(result.resolved, 1);
    EXPECT_EQ(result.statuses, 3);
    // The token and the three statuses: no animal's details, no list of documents.
    EXPECT_EQ(requests(), 4u);
    for (const auto& d : m_archive->documents())
        if (d.animal == lost.animal) {
            EXPECT_EQ(d.outcome, "odrzucony");
        }
}

// A write that knows less than the kept record (the status alone, an outcome settled later)
// leaves what the record holds.
TEST_F(Refresh, HistoryMergesEachWriteIntoTheKeptSend) {
    ArchiveDocumentLog log(m_root / "Historia.sqlite", {}, m_view);
    usage::LoggedDocument d;
    d.producer = test::Producer;
    d.animal = "PL007";
    d.herd = "002";
    d.oldType = "typ ML";
    d.newType = "typ ML";
    d.oldDirection = "kierunek ML";
    d.newDirection = "OP";
    d.sentAt = "2026-12-02 08:00:00";
    d.outcome = "nieznany";
    log.sent(d);

    usage::LoggedDocument settled;
    settled.producer = d.producer;
    settled.animal = d.animal;
    settled.newDirection = d.newDirection;
    settled.sentAt = d.sentAt;
    settled.outcome = "przyjęty";
    settled.number = number(7);
    log.sent(settled);
    settled.outcome.clear();
    settled.statusCode = "8";
    settled.statusText = "Zatwierdzony - decyzja pozytywna";
    settled.statusReadAt = "2026-12-03 09:00:00";
    log.status(settled);

    const auto a = archive::Archive::open(m_root / "Historia.sqlite", m_view);
    const auto kept = a->documents();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].herd, "002");
    EXPECT_EQ(kept[0].oldDirection, "kierunek ML");
    EXPECT_EQ(kept[0].oldType, "typ ML");
    EXPECT_EQ(kept[0].outcome, "przyjęty");
    EXPECT_EQ(kept[0].number, number(7));
    EXPECT_EQ(kept[0].statusCode, "8");
    EXPECT_EQ(kept[0].statusReadAt, "2026-12-03 09:00:00");
    EXPECT_FALSE(needsRefresh(kept[0]));
}

// The refresh, the window's filters and the usage change agree on which statuses end a
// document's handling; an outcome "nieznany" is asked about whatever its status.
TEST(DocumentStatus, TheArchiveAndTheUsageChangeAgreeOnFinalStatuses) {
    for (int code = 0; code <= 19; ++code) {
        archive::KeptDocument d = underWay(1);
        d.statusCode = std::to_string(code);
        EXPECT_EQ(needsRefresh(d), !usage::isFinalStatus(d.statusCode)) << code;
        EXPECT_EQ(archive::documentStatusFinal(d), usage::isFinalStatus(d.statusCode)) << code;
        d.outcome = "nieznany";
        EXPECT_TRUE(needsRefresh(d)) << code;
    }
    archive::KeptDocument refused = underWay(1);
    refused.outcome = "odrzucony";
    EXPECT_FALSE(needsRefresh(refused));
}

}  // namespace
