/*
 * Chooses one of four instructions by looking for two files near the program folder and, only if
 * these leave it open, by whether systemd knows the unit; the commands that fit every case are
 * then appended.
 */
#include "gui/options/service_steps.h"

#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {

std::string ServiceSteps(const std::string& unit, const Path& programFolder, bool unitKnown) {
    // With the folder /opt/x/bin and the unit "u", the prefix is /opt/x and the unit file
    // /opt/x/lib/systemd/system/u.service.
    const Path prefix = programFolder.parent_path();
    const Path unitFile = prefix / "lib/systemd/system" / (unit + ".service");
    std::string steps;
    // CMake leaves this file in a build folder. It is tested first so that a build is told to
    // install, not that its unit file is missing.
    if (FileExists(prefix / "CMakeCache.txt"))
        steps = Format(Tr("This copy runs from its build folder \"%2$s\". To install it and start the service, in the "
                          "clone of its sources:\n"
                          "    scripts/build && sudo cmake --install build/release\n"
                          "    sudo systemd-sysusers && sudo systemctl enable --now %1$s"),
                       unit, prefix.native());
    else if (!FileExists(unitFile))
        steps = Format(Tr("This installation lacks the unit file \"%s\", which is installed with the program as the "
                          "operator's guide says."),
                       unitFile.native());
    else if (unitKnown)
        steps = Format(Tr("The unit \"%2$s\" came with this installation. To start the service, now and at each "
                          "boot:\n"
                          "    sudo systemd-sysusers && sudo systemctl enable --now %1$s"),
                       unit, unitFile.native());
    else
        steps = Format(Tr("The unit \"%2$s\" came with this installation, and systemd does not know it yet. To start "
                          "the service, now and at each boot:\n"
                          "    sudo systemctl link %2$s\n"
                          "    sudo systemd-sysusers && sudo systemctl enable --now %1$s"),
                       unit, unitFile.native());
    // The numbered placeholder lets the single argument fill each command.
    return steps + "\n" +
           Format(Tr("To see its state: systemctl status %1$s\n"
                     "To stop, start or restart it: sudo systemctl stop %1$s (start, restart)\n"
                     "To read its warnings and errors: journalctl -u %1$s\n"
                     "To keep it from starting at boot: sudo systemctl disable %1$s\n"
                     "The operator's guide (F1) says more."),
                  unit);
}

} // namespace qx5
