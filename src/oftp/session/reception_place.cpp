#include "oftp/session/reception_place.h"

#include "platform/file_names.h"

namespace qx5 {

bool ReceptionNameTaken(const TGroupFileList& group, const Path& folder, const std::string& name) {
    const Path memberIn = group.InDir();
    // A file waiting for its post-processing in "Backup" will be published under that name too.
    return FileExists(folder / name) || (folder != memberIn && FileExists(memberIn / name)) ||
           FileExists(memberIn / std::string(kIncomingBackupFolder) / name);
}

} // namespace qx5
