/*
 * Checks the exact text that versionLine builds from a version number and a set of flags, from no
 * flags at all to all six.
 */
#include <gtest/gtest.h>

#include "dialogs/core/AboutInfo.h"

namespace {

TEST(VersionLine, FlagsFollowTheVersionInTheirOrder) {
    const kv::FileVersion v{1, 2, 3, 4};
    struct Case {
        kv::dialogs::VersionFlags flags;
        const char* line;
    };
    kv::dialogs::VersionFlags debugPre;
    debugPre.debug = debugPre.preRelease = true;
    kv::dialogs::VersionFlags special;
    special.specialBuild = true;
    kv::dialogs::VersionFlags all{true, true, true, true, true, true};
    // Without flags the bracket is left out whole; several flags are joined by a comma and a
    // blank.
    const Case cases[] = {
        {{}, "Ver.: 1.2.3.4"},
        {debugPre, "Ver.: 1.2.3.4 [Dedug, PreRelease]"},
        {special, "Ver.: 1.2.3.4 [SpecialBuild]"},
        {all, "Ver.: 1.2.3.4 [Dedug, InfoInferred, Patched, PreRelease, PrivateBuild, SpecialBuild]"},
    };
    for (const Case& c : cases) EXPECT_EQ(kv::dialogs::versionLine(v, c.flags), c.line);
}

}  // namespace
