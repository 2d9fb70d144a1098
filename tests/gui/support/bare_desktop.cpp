/*
 * Shadows the system's xdg-open by putting a folder with a script of that name first in PATH, and
 * restores the saved PATH on destruction.
 */
#include "gui/support/bare_desktop.h"

#include <cstdlib>
#include <filesystem>

namespace qx5::test {

BareDesktop::BareDesktop() {
    const char* path = std::getenv("PATH");
    // Kept as a copy, because the setenv below may invalidate the pointer from getenv.
    path_ = path ? path : "/usr/bin:/bin";
    const Path opener = Spit(folder_.Get() / "xdg-open",
                             "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    setenv("PATH", (folder_.Get().native() + ":" + path_).c_str(), 1);
}

BareDesktop::~BareDesktop() {
    setenv("PATH", path_.c_str(), 1);
}

} // namespace qx5::test
