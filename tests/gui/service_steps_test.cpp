/*
 * Checks which instructions for setting up the service are given, using temporary folders that
 * look like a build, an installation and a bare copy.
 */
#include "gui/options/service_steps.h"
#include "support/files.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// The steps fit the copy that runs: built in a clone of the sources, or installed with its unit.
TEST(ServiceSteps, FitTheCopyOfTheProgramThatRuns) {
    const TempDir built;
    // A CMakeCache.txt in the folder above "bin" marks a build, so the steps speak of building and
    // installing.
    Spit(built.Get() / "CMakeCache.txt", "CMAKE_HOME_DIRECTORY:INTERNAL=/src/qx5\n");
    EXPECT_THAT(ServiceSteps("QX5Serv", built.Get() / "bin", false),
                AllOf(HasSubstr("scripts/build && sudo cmake --install build/release"),
                      HasSubstr("sudo systemctl enable --now QX5Serv"), HasSubstr(built.Get().native())));

    const TempDir installed;
    const Path unitFile = Spit(installed.Get() / "lib/systemd/system/QX5Serv.service", "[Unit]\n");
    // With true as the last argument the unit needs no linking, and the steps go straight to
    // enabling it.
    const std::string known = ServiceSteps("QX5Serv", installed.Get() / "bin", true);
    EXPECT_THAT(known, AllOf(HasSubstr(unitFile.native()), HasSubstr("sudo systemctl enable --now QX5Serv"),
                             HasSubstr("journalctl -u QX5Serv"), Not(HasSubstr("cmake")), Not(HasSubstr("link"))));
    // The same folder with false: the unit file is there but must be linked first, by its full
    // path.
    EXPECT_THAT(ServiceSteps("QX5Serv", installed.Get() / "bin", false),
                AllOf(HasSubstr("sudo systemctl link " + unitFile.native()), Not(HasSubstr("cmake"))));

    // Neither a cache nor a unit file: the steps say which file is lacking and where it belongs.
    const TempDir bare;
    EXPECT_THAT(ServiceSteps("QX5Serv", bare.Get() / "bin", false),
                AllOf(HasSubstr("lacks the unit file"), HasSubstr("lib/systemd/system/QX5Serv.service"),
                      Not(HasSubstr("cmake"))));
}

} // namespace
} // namespace qx5::test
