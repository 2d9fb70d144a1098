/*
 * Receives a file under a hidden name and gives it a free visible one at the end. The constructor
 * claims a name and opens the data file; `Publish` renames it, going back to `ClaimFreeName` for
 * as long as the name turns out to be taken.
 */
#include "channels/incoming_file.h"

#include "common/transfer/file_numbers.h"
#include "platform/file_names.h"
#include "platform/files.h"

namespace qx5 {

IncomingFile::IncomingFile(const Path& folder, const std::string& name) : folder_(folder), wanted_(name), name_(name) {
    ClaimFreeName();
    file_ = std::make_unique<DurableFile>(FullName());
}

void IncomingFile::ClaimFreeName() {
    for (;;) {
        const Path path = FullName();
        if (!FileExists(path))
            if (auto claim = Claims().TryClaim(path)) {
                claim_ = std::move(claim);
                return;
            }
        // Built from `wanted_`, not from the last try, so that changes to the name do not pile up.
        name_ = GetNextFileName(wanted_);
    }
}

const std::string& IncomingFile::Publish() {
    // Another program may have taken the name since it was claimed.
    while (!file_->CommitNoReplace(FullName())) {
        claim_.reset();
        name_ = GetNextFileName(wanted_);
        ClaimFreeName();
    }
    claim_.reset();
    return name_;
}

std::vector<Path> RemoveCutOffReceptions(const Path& folder) {
    std::vector<Path> removed;
    for (const Path& place : {folder, folder / std::string(kIncomingBackupFolder)}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(place.native(), error)) {
            if (!entry.is_regular_file(error) || !IsHiddenTempName(entry.path()))
                continue;
            // Read before the removal, as there is no size afterwards. A size that cannot be read
            // comes back as the largest number and counts as data.
            const bool held = entry.file_size(error) > 0;
            if (std::filesystem::remove(entry.path(), error) && held)
                removed.push_back(entry.path());
        }
    }
    return removed;
}

} // namespace qx5
