#include "common/folders/dir_manager.h"

#include "common/registry.h"
#include "foundation/text.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/services.h"
#include "platform/system/process.h"
#include "platform/system_info.h"

#include <cstdlib>

namespace qx5 {
namespace {

constexpr std::pair<const char*, const char*> kProgramFolders[] = {
    {"LOG", "Log"},       {"DBASE", "DB"}, {"PREF", "Config"},   {"STATE", "State"},       {"EDI", "EDI"},
    {"MSGS", "EDI/Msgs"}, {"DICT", "EDI"}, {"FLTENG", "FltEng"}, {"CERT", "Certificates"},
};

/// The XDG Base Directory Specification has relative values ignored.
Path XdgFolder(const char* variable, const char* belowHome) {
    const char* value = std::getenv(variable);
    return value && *value == '/' ? Path(value) : HomeFolder() / belowHome;
}

/// %TEMP% is the user's own, not /tmp: fixed names below it hold batch files and uploads.
std::map<std::string, Path> SystemFolders(const std::optional<Path>& base) {
    const Path home = base ? *base : HomeFolder();
    const Path data = base ? *base : XdgFolder("XDG_DATA_HOME", ".local/share");
    return {{"PROFILE", home},
            {"PERSONAL", DirectoryExists(home / "Documents") ? home / "Documents" : home},
            {"TEMP", base ? *base / "Temp" : XdgFolder("XDG_CACHE_HOME", ".cache")},
            {"APPDATA", data},
            {"LOCAL_APPDATA", data},
            {"COMMON_APPDATA", data}};
}

/// `rest` below `folder`, with native separators and none at the end.
Path Below(const Path& folder, std::string_view rest) {
    Path path = folder;
    for (const std::string& name : SplitStrings(ReplaceAll(rest, "\\", "/"), '/'))
        if (!name.empty() && name != ".")
            path /= name;
    return path;
}

Path Native(std::string_view path) {
    if (path == ".")
        return path;
    return Below(path.starts_with('/') || path.starts_with('\\') ? "/" : "", path);
}

std::optional<Path> Absolute(const std::optional<Path>& folder) {
    if (!folder)
        return std::nullopt;
    const Path path = std::filesystem::absolute(*folder).lexically_normal();
    return path.has_filename() ? path : path.parent_path();
}

struct Placeholder {
    std::string name;
    std::string_view rest;
};

std::optional<Placeholder> LeadingPlaceholder(std::string_view path, char mark) {
    const std::size_t end = path.find(mark, 1);
    if (!path.starts_with(mark) || end == path.npos || end == 1 || path.find_first_of("/\\") < end)
        return std::nullopt;
    return Placeholder{UpperCase(path.substr(1, end - 1)), path.substr(end + 1)};
}

} // namespace

TDirManager& DirMan() {
    return Service<TDirManager>();
}

TDirManager::TDirManager(const std::optional<Path>& basePath)
    : basePath_(Absolute(basePath)), systemFolders_(SystemFolders(basePath_)),
      dataRoot_(basePath_ ? *basePath_ : systemFolders_.at("COMMON_APPDATA") / "Velmora Software" / "QX5") {
    for (const auto& [name, folder] : kProgramFolders)
        programFolders_[name] = dataRoot_ / folder;
    programFolders_["ODET"] = OwnExecutable().parent_path();
}

Path TDirManager::ProgramFolder(const std::string& name) const {
    const std::lock_guard lock(mutex_);
    const auto found = programFolders_.find(name);
    return found == programFolders_.end() ? dataRoot_ : found->second;
}

Path TDirManager::Decode(std::string_view path) const {
    if (const auto placeholder = LeadingPlaceholder(path, '$'))
        return Below(ProgramFolder(placeholder->name), placeholder->rest);
    if (const auto placeholder = LeadingPlaceholder(path, '%'))
        if (const auto found = systemFolders_.find(placeholder->name); found != systemFolders_.end())
            return Below(found->second, placeholder->rest);
    return Native(path);
}

Path TDirManager::Decode(std::string_view path, const Path& base) const {
    const auto placeholder = LeadingPlaceholder(path, '$');
    return placeholder ? Below(base, placeholder->rest) : Decode(path);
}

Path TDirManager::Locate(std::string_view path) const {
    return ResolveCaseBlind(Decode(path));
}

Path TDirManager::MakeFolder(std::string_view path) const {
    const Path folder = Decode(path);
    ForceDirectories(folder);
    return folder;
}

void TDirManager::SetRootKey(std::string_view key) {
    for (const std::string& name : Registry().ValueNames(key)) {
        const std::string folder = Registry().ReadAs<std::string>(key, name).value_or("");
        if (folder.empty())
            continue;
        const Path decoded = Decode(folder);
        const std::lock_guard lock(mutex_);
        programFolders_[UpperCase(name)] = decoded.is_absolute() ? decoded : Below(dataRoot_, folder);
    }
}

} // namespace qx5
