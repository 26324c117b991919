#pragma once

#include <QStringList>
#include <filesystem>

namespace kv::report {

// The report font travels with the program, so that a print has the same letters, bold text
// and page breaks on every machine: "fonts" beside the executable, or share/KV_DSB/fonts of an
// installed tree. Empty when neither is there.
std::filesystem::path reportFontsFolder();

// Makes the fonts of `folder` (its .ttf files) known to the running Qt Gui application, once per
// application; returns the families they hold. A font that is missing or unreadable is no
// error: the system's fonts stand in for it.
QStringList registerReportFonts(const std::filesystem::path& folder);
// The same for reportFontsFolder().
QStringList registerReportFonts();

}  // namespace kv::report
