#pragma once

// The journal of a usage change: what the run has learned about every animal it submitted,
// kept in the data folder so that a run that dies (a crash, a killed process, a power cut) does
// not lose the document numbers it was given, and the next run does not send them again.
//
// There is one journal per producer and direction ("Dziennik_ZTUKU_<producer>_<direction>.json").
// It holds the records of the result table as they are: an animal's record is written with the
// outcome "nieznany" before its document goes out and rewritten with the registry's answer
// once it has been read, so a journal found at the start always tells which animals may have
// reached the registry. Every write replaces the whole file atomically (a temporary file,
// flushed, renamed over the journal). A run that ends normally removes its journal once its
// results were handed on; a journal that is found at the start therefore always belongs to a
// run that did not end normally.

#include <filesystem>
#include <string>
#include <string_view>

#include "framework/core/TestStop.h"

namespace kv::core {
class MemTable;
}

namespace kv::usage {

class UsageJournal {
  public:
    UsageJournal(const std::string& folder, const std::string& producer, const std::string& direction);

    const std::filesystem::path& path() const { return m_path; }
    // The lock a run of this producer and direction holds for its whole length.
    std::filesystem::path lockPath() const;
    bool exists() const;

    // Appends the journal's records to `table` (fields of tukuFields()). Throws KvError with a
    // message for the user when the file cannot be read or is not a journal of this producer and
    // direction; `table` is then unchanged.
    void load(core::MemTable& table) const;
    // Replaces the journal with the records of `table`. Throws IoError.
    void save(const core::MemTable& table) const;
    // Removes the journal; a journal that is not there is no error. Throws IoError.
    void remove() const;

  private:
    std::filesystem::path m_path;
    std::string m_producer;
    std::string m_direction;
};

// A producer number or a direction as a part of a file name: letters and digits as they are,
// anything else as %XX, so that no number can name another folder.
std::string journalFileNamePart(const std::string& text);

// The test stop points of the usage change (framework/core/TestStop.h): "before-post",
// "after-post", "recorded" (per animal), "before-status", "status" (per document),
// "after-print", and "journal-<step>" inside every journal write (the steps of the atomic
// write: "created", "written", "synced", "renamed").
using kv::testStopPoint;

}  // namespace kv::usage
