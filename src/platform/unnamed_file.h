#pragma once

#include "platform/file_descriptor.h"
#include "platform/path.h"

namespace qx5 {

/// An empty file that is made before it has a name, so that only naming it changes its folder. Making a file can take
/// a file system long (ext4 without a journal steps over every inode freed in the last minutes), and the folder stays
/// locked meanwhile: its renames and lookups wait. Where the file system or the kernel makes no unnamed files, or
/// makes them without the rights that a new file gets, `Name` makes the file under its name at once.
class UnnamedFile {
public:
    /// Never throws: what fails is reported by `Name`.
    explicit UnnamedFile(const Path& folder);
    /// Gives the file `name`, in the folder it was made in, which must not be taken; a file is named once (a second
    /// call makes another). Throws `EFCreateError`.
    void Name(const Path& name);

private:
    FileDescriptor fd_; ///< until named; none where no unnamed file could be made
};

} // namespace qx5
