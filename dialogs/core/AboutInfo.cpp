#include "dialogs/core/AboutInfo.h"

#include "framework/core/IniFile.h"

namespace kv::dialogs {

VersionFlags VersionFlags::current() {
    const platform::ExecutableVersion& v = ExecutableVersionInfo();
    VersionFlags f;
    f.debug = v.debug;
    f.infoInferred = v.infoInferred;
    f.patched = v.patched;
    f.preRelease = v.preRelease;
    f.privateBuild = v.privateBuild;
    f.specialBuild = v.specialBuild;
    return f;
}

std::string versionLine(const FileVersion& version, const VersionFlags& flags) {
    std::string line = "Ver.: " + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                       std::to_string(version.release) + "." + std::to_string(version.build);
    std::string suffix;
    // "Dedug" is how the window has always spelled it.
    const std::pair<bool, const char*> names[] = {
        {flags.debug, "Dedug"},
        {flags.infoInferred, "InfoInferred"},
        {flags.patched, "Patched"},
        {flags.preRelease, "PreRelease"},
        {flags.privateBuild, "PrivateBuild"},
        {flags.specialBuild, "SpecialBuild"},
    };
    // The suffix doubles as the state: while empty, the next name opens the bracket, later ones
    // add a comma. Debug and patched give " [Dedug, Patched]"; no flags leave no bracket at all.
    for (const auto& [set, name] : names) {
        if (!set) continue;
        suffix += suffix.empty() ? " [" : ", ";
        suffix += name;
    }
    if (!suffix.empty()) suffix += "]";
    return line + suffix;
}

std::string supportContact() {
    const std::string contact = IniFile(ProgramIni()).readString("SUPPORT", "Contact", "");
    // A missing entry and an empty one both read as "", so both give the default.
    return contact.empty() ? std::string(DefaultSupportContact) : contact;
}

}  // namespace kv::dialogs
