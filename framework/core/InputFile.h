#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "framework/core/Errors.h"

namespace kv {

// The largest input file of each kind that is read, many times the largest real one: a
// settings file holds a few kilobytes, a journal some hundred bytes per animal, the producer
// list 156 bytes per producer, an animals file some 30 bytes per animal, a template some
// tens of kilobytes, a saved report some kilobytes per page; the record of sent documents
// keeps some hundred bytes per document for 90 days.
namespace inputLimit {
inline constexpr std::uint64_t Settings = 4ull << 20;
inline constexpr std::uint64_t Journal = 64ull << 20;
inline constexpr std::uint64_t SentDocuments = 64ull << 20;
inline constexpr std::uint64_t ProducerList = 16ull << 20;
inline constexpr std::uint64_t AnimalsFile = 16ull << 20;
inline constexpr std::uint64_t Template = 16ull << 20;
inline constexpr std::uint64_t Password = 4096;
inline constexpr std::uint64_t SavedReport = 512ull << 20;
}  // namespace inputLimit

// Why an input file was not read.
class InputFileError : public IoError {
  public:
    enum class Reason { Missing, NotRegular, TooLarge, Unreadable };
    InputFileError(Reason reason, const std::string& message, std::string path)
        : IoError(message, std::move(path)), m_reason(reason) {}
    Reason reason() const { return m_reason; }

  private:
    Reason m_reason;
};

// Reads a whole input file of at most `maxBytes` bytes. Only a regular file is read: a folder,
// a pipe or a device is refused before it is opened (and it is opened without waiting, should
// it have become one in between), so neither endless input nor a missing writer holds the
// program. Throws InputFileError: "Plik … nie jest zwykłym plikiem", "Plik … jest za duży …",
// or one that cannot be opened or read.
std::string readInputFile(const std::filesystem::path& path, std::uint64_t maxBytes);

// The same, but nullopt when there is nothing of that name.
std::optional<std::string> readInputFileIfPresent(const std::filesystem::path& path, std::uint64_t maxBytes);

// "4 MB", "4096 bajtów": a limit as the messages show it.
std::string sizeLimitText(std::uint64_t bytes);

}  // namespace kv
