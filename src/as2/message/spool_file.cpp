/*
 * Creates a hidden temporary file under a fresh name and deletes it on destruction unless it was
 * kept.
 */
#include "as2/message/spool_file.h"

#include "platform/files.h"

namespace qx5 {

SpoolFile::SpoolFile(const Path& folder)
    : name_(HiddenTempName(folder)), stream_(std::make_unique<TFileStreamEx>(name_, FileMode::CreateNew)) {}

SpoolFile::~SpoolFile() {
    // Closed first, since some platforms refuse to delete an open file.
    stream_.reset();
    if (!kept_ && !name_.empty()) {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove(name_, ignored);
    }
}

std::unique_ptr<TFileStreamEx> SpoolFile::OpenForReading() const {
    return std::make_unique<TFileStreamEx>(name_, FileMode::Read);
}

} // namespace qx5
