#pragma once

#include "platform/path.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qx5 {

/// Resolves the folder placeholders of stored paths, for any thread.
///
/// The program's folders stand between dollar signs: $DATA$ (the data root), $LOG$, $DBASE$, $PREF$, $STATE$, $EDI$,
/// $MSGS$, $DICT$, $FLTENG$, $CERT$, and $ODET$ (the folder of the programs). Any other name gives the data root.
/// The system's folders stand between percent signs: %TEMP%, %PERSONAL%, %PROFILE%, %APPDATA%, %LOCAL_APPDATA% and
/// %COMMON_APPDATA%. Any other name there is no placeholder.
class TDirManager {
public:
    /// With a base path, that is the data root, and the system's folders lie below it too.
    explicit TDirManager(const std::optional<Path>& basePath = {});

    /// The native path, without a trailing separator. Only a placeholder at the very start counts, so a dollar sign
    /// in a file name is harmless; but backslashes become separators, so append names from outside afterwards.
    Path Decode(std::string_view path) const;
    /// The same, with `base` in place of whichever dollar placeholder the path starts with.
    Path Decode(std::string_view path, const Path& base) const;
    /// `Decode` for a definition, table or configuration file: what exists is found whatever its letter case.
    Path Locate(std::string_view path) const;
    /// `Decode` for a folder, which is made when it is missing.
    Path MakeFolder(std::string_view path) const;

    const Path& DataRoot() const { return dataRoot_; }
    /// The `-basepath` of this instance, to be handed on to the programs that it starts.
    const std::optional<Path>& BasePath() const { return basePath_; }

    /// Takes the operator's own folders from this key of `Registry()`: each value is named for a dollar placeholder.
    /// A relative folder is taken from the data root.
    void SetRootKey(std::string_view key);

private:
    Path ProgramFolder(const std::string& name) const;

    const std::optional<Path> basePath_;
    const std::map<std::string, Path> systemFolders_;
    const Path dataRoot_;
    mutable std::mutex mutex_;
    std::map<std::string, Path> programFolders_;
};

TDirManager& DirMan();

} // namespace qx5
