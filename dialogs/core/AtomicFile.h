#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

// Reads a whole file as bytes. Throws IoError when it cannot be opened or read.
std::string readWholeFile(const std::filesystem::path& path);

// Replaces `target` with `bytes` so that a crash at any moment leaves either the old or the
// new content: the bytes go to a temporary file in the same folder, are flushed to the disk,
// and the temporary is renamed over the target; the folder entry is flushed as well.
// Throws IoError (and leaves no temporary behind) when any step fails.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// Copies `from` over `to` with the same guarantee for `to`.
void copyFileAtomically(const std::filesystem::path& from, const std::filesystem::path& to);

// Called between the steps of every atomic write ("created", "written", "synced", "renamed"),
// so that tests can end the process there and look at what a crash leaves. None by default.
using AtomicWriteStepHook = std::function<void(std::string_view step)>;
void setAtomicWriteStepHook(AtomicWriteStepHook hook);

}  // namespace kv
