/*
 * Keeps one scratch folder per process and writes fuzz inputs into it as files.
 */
#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <fstream>
#include <system_error>

namespace kv::fuzz {
namespace {

struct Scratch {
    std::filesystem::path path;
    Scratch() {
        // The process number keeps fuzzers running side by side apart.
        path = std::filesystem::temp_directory_path() / ("kv_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

const std::filesystem::path& scratchFolder() {
    // Made on the first call and removed when the program exits normally; abort() skips the
    // destructor.
    static Scratch scratch;
    return scratch.path;
}

std::filesystem::path writeScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const auto path = scratchFolder() / name;
    // Truncating matters because names are reused: a shorter input must not keep the tail of a
    // longer one.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

}  // namespace kv::fuzz
