#pragma once

#include "updateqx/updater_factory.h"

#include "platform/path.h"

#include <functional>
#include <optional>
#include <string>

namespace qx5 {

/// The older generation whose data is imported, in the order the wizard offers them.
enum class ImportSource { None, Halden, HaldenQX, Radudu };

/// The import and update chain: the import groups of the source, then the updates of today's tables.
class ImportRun {
public:
    /// Shows a folder chooser with the title; none when the user cancelled.
    using FolderChooser = std::function<std::optional<Path>(const std::string& title)>;

    ImportRun(TUpdaterFactory& factory, FolderChooser chooser);
    ~ImportRun();
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;

    /// Runs each group while those before it succeeded. False when any failed, the last updates included.
    bool Run(ImportSource source);

    /// The question for a step of `group`, or none when the group needs no folder.
    QueryParamsHandler QueryFor(const std::string& group);

private:
    void AskFolder(const std::string& title, TQueryStringParams& params);
    void AskRaduduFolder(TQueryStringParams& params);
    /// Takes the folder for the run, or refuses it in the log and forgets it, so that the asking step fails.
    bool Take(const Path& folder, TQueryStringParams& params);

    TUpdaterFactory& factory_;
    FolderChooser chooser_;
    ImportSource source_ = ImportSource::None;
    std::optional<Path> chosen_; ///< once chosen, every later question of the run gets it
};

/// The groups that an import from `source` runs, in order, before the last updates.
std::vector<std::string> ImportGroups(ImportSource source);

/// The folder that an import from `source` takes without asking, where there is one.
std::optional<Path> KnownImportFolder(ImportSource source);
/// Why `folder` cannot be the source of an import from `source`: it is not there, or holds nothing that the import
/// takes. None when it may be.
std::optional<std::string> RefuseImportSource(ImportSource source, const Path& folder);

} // namespace qx5
