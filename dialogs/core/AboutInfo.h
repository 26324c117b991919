#pragma once

#include <string>

#include "framework/core/AppPaths.h"

namespace kv::dialogs {

// The version flags of the program file, in the order the about window lists them.
struct VersionFlags {
    bool debug = false;
    bool infoInferred = false;
    bool patched = false;
    bool preRelease = false;
    bool privateBuild = false;
    bool specialBuild = false;

    // The flags of the program file: from its version resource on Windows; elsewhere debug and
    // pre-release follow the build options and the others never apply.
    static VersionFlags current();
};

// "Ver.: 1.2.3.4" and, when any flag is set, " [" the flags joined by ", " "]".
std::string versionLine(const FileVersion& version, const VersionFlags& flags);

// The support contact of the about window: ProgramIni "SUPPORT" "Contact".
std::string supportContact();
inline constexpr const char* DefaultSupportContact = "pomoc@kolvarenta.pl";

}  // namespace kv::dialogs
