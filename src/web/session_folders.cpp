/*
 * Makes, measures and removes one folder per session below a temporary root. A marker file,
 * written when a folder is made, is what both removing functions ask for before they delete
 * anything. Nothing is kept in memory: the shape of an id, the marker and the layout on the disk
 * are all they share, so folders left by an earlier run are still recognised.
 */
#include "web/session_folders.h"

#include "platform/files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace qx5 {
namespace {

constexpr std::string_view kMarker = ".qx5-web-session";

// Letters and digits only, so an id that passes holds neither a separator nor "..", and names a
// direct child of the root.
bool IsSessionId(std::string_view name) {
    return name.size() == 15 && std::ranges::all_of(name, [](unsigned char c) { return std::isalnum(c) != 0; });
}

} // namespace

Path SessionFolder(const Path& tempRoot, std::string_view sessionId) {
    return tempRoot / std::string(sessionId);
}

Path SessionUploadFolder(const Path& tempRoot, std::string_view sessionId) {
    return SessionFolder(tempRoot, sessionId) / "tmp";
}

Path MakeSessionUploadFolder(const Path& tempRoot, std::string_view sessionId) {
    namespace fs = std::filesystem;
    if (!IsSessionId(sessionId))
        throw Exception("Not a session id");
    ForceDirectories(tempRoot);
    // Set on each call, also for a root that already existed, and before the session's folder is
    // made in it.
    fs::permissions(tempRoot, fs::perms::owner_all, fs::perm_options::replace);
    const Path folder = SessionFolder(tempRoot, sessionId);
    ForceDirectories(folder / "tmp");
    if (!FileExists(folder / std::string(kMarker)))
        std::ofstream(folder / std::string(kMarker)).flush();
    return folder / "tmp";
}

std::int64_t SessionFolderBytes(const Path& tempRoot, std::string_view sessionId) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::int64_t bytes = 0;
    if (!IsSessionId(sessionId))
        return 0;
    // The error-code forms end the walk instead of throwing: a missing folder gives 0, and a
    // failed step gives the sum so far.
    for (auto entry = fs::recursive_directory_iterator(SessionFolder(tempRoot, sessionId), error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        if (fs::is_regular_file(entry->symlink_status(error)) && !IsHiddenTempName(entry->path()))
            bytes += static_cast<std::int64_t>(entry->file_size(error));
    }
    return bytes;
}

void RemoveSessionFolder(const Path& tempRoot, std::string_view sessionId) {
    namespace fs = std::filesystem;
    std::error_code error;
    const Path folder = SessionFolder(tempRoot, sessionId);
    // A missing marker, or a link under its name, is no regular file, so the call returns quietly.
    if (!IsSessionId(sessionId) || !fs::is_regular_file(fs::symlink_status(folder / std::string(kMarker), error)))
        return;
    fs::remove_all(folder, error);
    if (error)
        throw EOSError(folder.string(), error.value());
}

int ClearSessionFolders(const Path& tempRoot) {
    namespace fs = std::filesystem;
    int removed = 0;
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(tempRoot, error)))
        return 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(tempRoot, error)) {
        const fs::file_status status = entry.symlink_status(error);
        const std::string name = entry.path().filename().string();
        if (error || !fs::is_directory(status) || !IsSessionId(name) ||
            !fs::is_regular_file(fs::symlink_status(entry.path() / std::string(kMarker), error)))
            continue;
        // remove_all takes links away as links, and follows none of them.
        fs::remove_all(entry.path(), error);
        // A failed removal ends the loop with an exception, so the entries after it stay.
        if (error)
            throw EOSError(entry.path().string(), error.value());
        ++removed;
    }
    return removed;
}

} // namespace qx5
