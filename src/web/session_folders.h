#pragma once

#include "platform/path.h"

#include <cstdint>
#include <string_view>

namespace qx5 {

/// A session's folder below the temporary root, which holds its uploads. The server marks each one it makes, so
/// that cleaning up at a start removes only those, whatever else the root holds.
Path SessionFolder(const Path& tempRoot, std::string_view sessionId);
/// Where uploads are written while they arrive.
Path SessionUploadFolder(const Path& tempRoot, std::string_view sessionId);
/// Makes both folders, the root owner-only.
Path MakeSessionUploadFolder(const Path& tempRoot, std::string_view sessionId);

/// The bytes of the files in the session's folder, links not followed and files still arriving (under hidden names)
/// left out; 0 when it has none.
std::int64_t SessionFolderBytes(const Path& tempRoot, std::string_view sessionId);
/// Removes the folder of a session that has ended, if the server made one.
void RemoveSessionFolder(const Path& tempRoot, std::string_view sessionId);

/// Removes the session folders the server made, never following a link. Gives how many.
int ClearSessionFolders(const Path& tempRoot);

} // namespace qx5
