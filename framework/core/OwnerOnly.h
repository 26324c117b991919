#pragma once

#include <filesystem>

namespace kv::platform {

#ifdef _WIN32
// Creates `path` for writing, failing when it exists, with rights for the current user and the
// system account alone: an explicit, protected access list, so that nothing is inherited from
// the folder (where ProgramData lets every user read). The rights are there from the moment
// the file exists. Returns a C runtime file descriptor, or -1 with errno set (EEXIST when the
// file exists).
int createOwnerOnlyFile(const std::filesystem::path& path);
#endif

}  // namespace kv::platform
