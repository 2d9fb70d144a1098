/*
 * Lists folders in two ways: `ListFolder` filters by name, looks at each remaining entry and
 * sorts, while `ListEntryIds` takes just what the folder itself holds. `StampOf` condenses a
 * folder's state into a value that can be compared with an earlier one. The `Dir...` functions at
 * the end go through `ReadableFiles`, which turns an unreadable folder into an empty list, so
 * their callers cannot tell the two apart.
 */
#include "platform/folder_listing.h"

#include "platform/file_names.h"
#include "platform/format.h"
#include "platform/text_match.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace qx5 {
namespace {

std::vector<FileInfo> ReadableFiles(const Path& folder, std::string_view mask) {
    try {
        return ListFolder(folder, mask);
    } catch (const EOSError&) {
        return {};
    }
}

} // namespace

std::vector<FileInfo> ListFolder(const Path& folder, std::string_view mask, const ListOptions& options) {
    std::vector<FileInfo> entries;
    std::error_code error;
    // Incrementing with `error` ends the loop on a failure instead of throwing; the check after
    // the loop then reports it.
    for (std::filesystem::directory_iterator entry(folder, error), end; entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename();
        // Names are tested first, which spares a `stat` for each entry that is not wanted.
        if ((!options.internalNames && IsInternalFileName(name)) || !MatchesMask(name, mask))
            continue;
        // Entries that have vanished, dangling links and devices have no info and are left out.
        if (auto info = StatFile(entry->path()); info && (info->isFolder ? options.folders : options.files))
            entries.push_back(std::move(*info));
    }
    if (error && error.value() != ENOENT)
        throw EOSError(Format(Tr("Cannot read folder \"%s\""), folder), error.value());
    std::ranges::sort(entries, [](const FileInfo& a, const FileInfo& b) {
        const int order = CompareText(a.name, b.name);
        // Names that differ only in case, such as "A.txt" and "a.txt", are ordered by their bytes,
        // so the result does not depend on the order in which the folder gives them.
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return entries;
}

std::optional<FolderStamp> StampOf(const Path& folder) {
    struct stat status;
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    // The change time is included because a program can set the modification time back, as
    // `SetFileTime` does, but not the change time.
    return FolderStamp{.device = status.st_dev,
                       .inode = status.st_ino,
                       .modifiedNs = nanoseconds(status.st_mtim),
                       .changedNs = nanoseconds(status.st_ctim)};
}

std::vector<FolderEntryId> ListEntryIds(const Path& folder) {
    std::vector<FolderEntryId> entries;
    const auto close = [](DIR* open) { ::closedir(open); };
    const std::unique_ptr<DIR, decltype(close)> dir(::opendir(folder.c_str()), close);
    if (!dir)
        return entries;
    // The name is copied because the next `readdir` may overwrite the entry. A read error ends the
    // loop like the end of the folder, keeping what was found.
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            entries.push_back({std::string(name), entry->d_ino});
    }
    return entries;
}

std::vector<std::string> DirContent(const Path& folder, std::string_view mask) {
    std::vector<std::string> names;
    for (FileInfo& file : ReadableFiles(folder, mask))
        names.push_back(std::move(file.name));
    return names;
}

bool DirContainsFiles(const Path& folder, std::string_view mask) {
    return !ReadableFiles(folder, mask).empty();
}

FolderSummary DirContainsFilesEx(const Path& folder) {
    const std::vector<FileInfo> files = ReadableFiles(folder, "*");
    if (files.empty())
        return {};
    // Dereferencing the maximum needs at least one file, which the return above ensures.
    return {files.size(), DateTime::FromSystem(std::ranges::max_element(files, {}, &FileInfo::modified)->modified)};
}

std::string DirContentPreview(const Path& folder, std::string_view mask, std::size_t maxLines) {
    std::vector<std::string> lines = DirContent(folder, mask);
    // The mark takes the place of a name: five names with `maxLines` 3 give two names and "[...]",
    // while three names are shown in full. With `maxLines` 0 no line is left to hold the mark, and
    // the text is empty.
    if (lines.size() > maxLines) {
        lines.resize(maxLines);
        if (!lines.empty())
            lines.back() = "[...]";
    }
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

} // namespace qx5
