// The producer list file "KNTRH_V002.DAT" as any bytes: read, sorted for the list window,
// unscrambled for the detail dialog, and one entry appended to it.
//
// Expected outcomes: a damaged file (a length that is no whole number of records) and the
// KvError/IoError of a write. Anything else, and a record that does not survive being written
// and read again, is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "dialogs/core/KntrhList.h"
#include "framework/core/Errors.h"
#include "fuzz/FuzzSupport.h"

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto folder = kv::fuzz::scratchFolder() / "kntrh";
    std::filesystem::create_directories(folder);
    std::filesystem::remove(folder / "KNTRH_V002.SAV");
    std::filesystem::remove(folder / "KNTRH_V002.~DAT");
    kv::fuzz::writeScratchFile("kntrh/KNTRH_V002.DAT", data, size);

    kv::dialogs::KntrhList list(folder, "Kv7mQz");
    kv::fuzz::QuietUser user(true);
    try {
        const auto contents = list.read();
        require(contents.damaged == (size % kv::dialogs::kntrh::RecordSize != 0), "damaged flag");
        require(contents.records.size() == size / kv::dialogs::kntrh::RecordSize, "record count");
        for (const auto& record : contents.records) {
            // What a record holds is what is written back for it.
            require(
                kv::dialogs::kntrh::decodeRecord(kv::dialogs::kntrh::encodeRecord(record).data()) == record,
                "record round trip");
            (void)list.dane(record);
        }
        const auto sorted = list.ReadData(user);
        require(sorted.size() == contents.records.size(), "sorted list size");
        const std::int32_t id = list.nextId();
        if (!contents.records.empty()) (void)list.find(contents.records.front().ID);

        kv::dialogs::KntrhDane dane;
        dane.NAZWA = "Gospodarstwo Żółw";
        dane.LOGIN = "jan";
        dane.HASLO = "tajne&ąż";
        dane.PRODUCENT = "123456789";
        const std::int32_t added = list.add(dane, user);
        if (added != 0) {
            require(added == id, "new entry's ID");
            const auto entry = list.find(added);
            require(entry.has_value(), "new entry found");
            require(list.dane(*entry).HASLO == dane.HASLO, "password round trip");
        }
    } catch (const kv::KvError&) {
        // A file that cannot be read or written is reported to the user.
    }
    return 0;
}
