#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The program keeps file and folder names as UTF-8 text (std::string). A std::filesystem::path
// made straight from a std::string reads it in the system's narrow code page, which on Windows
// is not UTF-8 (MinGW's library even takes it byte by byte), so Polish names would name other
// files there. Every path made from our text, and every text made from a path, goes through
// these two; on Linux they are plain copies.
namespace kv {

inline std::filesystem::path pathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace kv
