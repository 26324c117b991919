#include "tests/e2e/FaultFixture.h"

#include <unistd.h>

#include "framework/core/AppPaths.h"

namespace kv::e2e {
nlohmann::json registryData(const Herds& herds, const nlohmann::json& faults) {
    test::RegistryData data;
    int index = 0;
    for (const auto& [code, numbers] : {std::pair{"001", herds.herd1}, std::pair{"002", herds.herd2}}) {
        std::vector<test::AnimalSpec> cows;
        for (const auto& number : numbers) {
            // The index runs on across both herds: the first cow gets 1 % 9 + 1 = 2, so
            // 2019-02-10, and the eighth 2019-09-10. The month stays within 1 to 9, which the
            // fixed "0" before it needs.
            const std::string born = "2019-0" + std::to_string(++index % 9 + 1) + "-10";
            cows.emplace_back(number, born, "XX", "ML", "ML", true);
        }
        data.herd(code, std::move(cows));
    }
    data.documents(nlohmann::json::array()).faults(faults);
    return data.doc();
}

const char* faultName(Fault fault) {
    switch (fault) {
        case Fault::ErrorStatus:
            return "ErrorStatus";
        case Fault::Drop:
            return "Drop";
        case Fault::Delay:
            return "Delay";
        case Fault::Truncated:
            return "Truncated";
        case Fault::NotJson:
            return "NotJson";
        case Fault::TokenExpiry:
            return "TokenExpiry";
        case Fault::Deep:
            return "Deep";
    }
    return "?";
}

nlohmann::json faultEntry(Fault fault, nlohmann::json match, int count) {
    nlohmann::json f = std::move(match);
    // The download test passes 0 for a lasting fault and 1 for one that hits a single request.
    f["count"] = count;
    switch (fault) {
        case Fault::ErrorStatus:
            f["status"] = 500;
            f["body"] = R"({"komunikat":"Awaria usługi"})";
            break;
        case Fault::Drop:
            f["action"] = "drop";
            break;
        case Fault::Delay:
            f["action"] = "delay";
            f["delayMs"] = 5000;
            break;
        case Fault::Truncated:
            f["action"] = "truncate";
            break;
        case Fault::NotJson:
            f["status"] = 200;
            f["body"] = "<html>Przerwa techniczna</html>";
            f["contentType"] = "text/html";
            break;
        case Fault::TokenExpiry:
            f["action"] = "expire";
            break;
        case Fault::Deep:
            f["status"] = 200;
            // The brackets balance, so the body is well-formed JSON and only its depth gives a
            // reason to refuse it.
            f["body"] = "{\"komunikat\":" + std::string(80000, '[') + std::string(80000, ']') + "}";
            break;
    }
    return f;
}

registry::RegistrySettings shortSettings(registry::RegistrySettings s, Fault fault) {
    // The delay (5 s) outlasts the idle time-out of one second by far: a client that looks at
    // its clock late, on a loaded machine, still finds it over. Everything else gets a margin
    // for slow sanitizer builds.
    const auto idle =
        fault == Fault::Delay ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(8000);
    // The settings came by value, so writing through these pointers leaves the caller's own
    // untouched.
    for (registry::TransferPolicy* p : {&s.token, &s.get, &s.post})
        *p = registry::TransferPolicy{idle, Reconnections};
    return s;
}

void expectTablesConsistent(const core::ResultTables& tables) {
    int herdRows = 0;
    for (int slot = 0; slot < core::HerdSlotCount; ++slot) {
        const core::MemTable& rz = tables.mdRZ(slot);
        const core::MemTable& gt = tables.mdGT(slot);
        const int ilosc = gt.requireField(core::fld::Ilosc);
        int sum = 0;
        // A cell that holds no int adds nothing to the sum.
        for (int r = 0; r < gt.recordCount(); ++r)
            if (const kv::core::FieldValue v = gt.cell(r, ilosc); std::holds_alternative<int>(v))
                sum += std::get<int>(v);
        EXPECT_EQ(sum, rz.recordCount()) << "slot " << slot << ": Ilosc against read-out rows";
        const int where = rz.requireField(core::fld::GdzieRozpatrzono);
        for (int r = 0; r < rz.recordCount(); ++r)
            EXPECT_FALSE(core::MemTable::toText(rz.cell(r, where)).empty())
                << "slot " << slot << " row " << r << " unclassified";
        // Slot 0 holds the total and is left out here: herds of five and three rows must add up to
        // its eight.
        if (slot > 0) herdRows += rz.recordCount();
    }
    EXPECT_EQ(herdRows, tables.mdRZ(0).recordCount()) << "herd tables against the total";
}

// Keeps the row order, so a comparison with an expected list checks the order of the animals too.
std::vector<std::string> animalNumbers(const core::MemTable& table) {
    const int f = table.requireField(core::fld::NumerIdentyfikacyjny);
    std::vector<std::string> out;
    for (int r = 0; r < table.recordCount(); ++r) out.push_back(core::MemTable::toText(table.cell(r, f)));
    return out;
}

bool containsInOrder(const std::string& text, const std::string& pattern) {
    std::size_t at = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t star = pattern.find('*', from);
        const std::string part =
            pattern.substr(from, star == std::string::npos ? std::string::npos : star - from);
        // Taking the earliest match leaves the most text for later parts. With "serwer *:*" and
        // "serwer localhost:80", "serwer " ends at 7, ":" is found at 16, and the empty last part
        // matches at 17.
        const std::size_t found = text.find(part, at);
        if (found == std::string::npos) return false;
        at = found + part.size();
        if (star == std::string::npos) return true;
        from = star + 1;
    }
}

void EmptyDataFolder::SetUp() {
    // The process id keeps test programs running side by side out of each other's folder.
    m_dir = std::filesystem::temp_directory_path() / ("kv_e2e_data_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
    Path_DATA = m_dir.string() + "/";
}

void EmptyDataFolder::TearDown() {
    // With an error code a failed removal does not throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

}  // namespace kv::e2e
