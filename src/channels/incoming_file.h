#pragma once

#include "platform/claim_table.h"
#include "platform/durable_file.h"

#include <memory>
#include <string>
#include <vector>

namespace qx5 {

/// A file that a peer sends into an incoming folder. It is written under a hidden name and published under its
/// name, or the next free one, by a rename that never replaces; without `Publish` it vanishes. Until then its name
/// is claimed, so parallel receptions never pick the same one.
class IncomingFile {
public:
    /// `name` must be a safe bare name (`IsSafeFileName`).
    IncomingFile(const Path& folder, const std::string& name);

    const std::string& Name() const { return name_; }
    bool Renamed() const { return name_ != wanted_; }
    Path FullName() const { return folder_ / name_; }
    DurableFile& File() { return *file_; }

    /// Makes the file visible and gives its name, which may have changed once more.
    const std::string& Publish();

private:
    void ClaimFreeName();

    Path folder_;
    std::string wanted_;
    std::string name_;
    FileClaim claim_;
    std::unique_ptr<DurableFile> file_;
};

/// Removes what receptions that the end of the program cut off left in the incoming folder `folder` and in its
/// "Backup" folder: their data under hidden names, which no session can find again. A parked restart stays.
/// Only while nothing receives, at the start. Gives the files removed that held data: an empty one is a spare made
/// ahead for a file that never came, and goes unnamed.
std::vector<Path> RemoveCutOffReceptions(const Path& folder);

} // namespace qx5
