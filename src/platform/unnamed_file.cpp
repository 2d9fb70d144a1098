#include "platform/unnamed_file.h"

#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qx5 {
namespace {

/// Before 6.0 the kernel left the umask out of an unnamed file's rights on file systems without ACLs.
bool KernelMakesUnnamedFilesWithTheirRights() {
    static const bool makes = [] {
        utsname system{};
        return uname(&system) == 0 && std::atoi(system.release) >= 6;
    }();
    return makes;
}

} // namespace

UnnamedFile::UnnamedFile(const Path& folder) {
    if (KernelMakesUnnamedFilesWithTheirRights())
        fd_ = FileDescriptor(open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
}

void UnnamedFile::Name(const Path& name) {
    if (fd_) {
        // Through /proc, since a link from the descriptor itself needs a right that the program does not have.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
        const bool named = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        fd_.Close();
        if (named)
            return;
    }
    // A taken name fails here as well, and so with the reason that counts.
    TFileStreamEx(name, FileMode::CreateNew);
}

} // namespace qx5
