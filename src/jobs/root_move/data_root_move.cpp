#include "jobs/root_move/data_root_move.h"

#include "common/backup/backup_manager.h"
#include "common/folders/dir_manager.h"
#include "common/registry.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "foundation/db/data_base.h"
#include "foundation/text.h"
#include "jobs/list/job_file.h"
#include "platform/durable_file.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"

namespace qx5 {
namespace {

/// Where the data of this root was kept when it was last used: beside the data, so that a backup carries it.
constexpr std::string_view kDataRootValue = "DataRoot";

/// The columns in which partner tables keep their folders.
constexpr std::string_view kFolderColumns[] = {"INDIR", "OUTDIR", "DIRIN", "DIROUT"};

/// The settings that hold folders below the data root.
const Setting<std::string>* const kFolderSettings[] = {&kBaseIn, &kBaseOut, &kBackupDestinationPath};

Path Normal(const Path& folder) {
    const Path path = folder.lexically_normal();
    return path.has_filename() ? path : path.parent_path();
}

/// `path` relative to `root` when it lies inside it ("." for the root itself).
std::optional<Path> RelativeInside(const Path& path, const Path& root) {
    Path relative = path.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    return relative;
}

/// The same folder below `$DATA$`, for a column too narrow for the new root.
std::string WithPlaceholder(const Path& relative) {
    return ReplaceAll("$DATA$/" + relative.generic_string(), "/", "\\");
}

class Mover {
public:
    Mover(const Path& from, const Path& to) : move_{Normal(from), Normal(to), {}, {}} {}

    RootMove Done() && { return std::move(move_); }

    void Tables(const Path& folder) {
        for (const FileInfo& file : ListFolder(folder, "*.dbf")) {
            try {
                Table(folder / file.name);
            } catch (const std::exception& error) {
                move_.problems.push_back(Format("%s: %s", folder / file.name, error.what()));
            }
        }
    }

    void Jobs(const Path& file) {
        if (!FileExists(file))
            return;
        try {
            JobFileContent content = ReadJobFile(ReadFile(file));
            if (!content.damage.empty()) {
                // The job list reports a damaged file itself and keeps it aside; a rewrite would lose what follows.
                move_.problems.push_back(Format("%s: %s", file, content.damage));
                return;
            }
            std::vector<MovedPath> moved;
            for (StoredJob& job : content.jobs)
                for (JobFileEntry& entry : job.files)
                    if (const auto after = PathIntoRoot(entry.file.native(), move_.from, move_.to)) {
                        moved.push_back({file.string(), entry.file.string(), *after});
                        entry.file = *after;
                    }
            if (moved.empty())
                return;
            WriteFileDurably(file, WriteJobFile(content.jobs));
            move_.moved.insert(move_.moved.end(), moved.begin(), moved.end());
        } catch (const std::exception& error) {
            move_.problems.push_back(Format("%s: %s", file, error.what()));
        }
    }

    void Store(const PathStore& store) {
        if (!FileExists(store.file))
            return;
        std::vector<MovedPath> moved;
        try {
            store.move(store.file, [&](std::string_view stored, const std::string& where) {
                auto after = PathIntoRoot(stored, move_.from, move_.to);
                if (after)
                    moved.push_back({where, std::string(stored), *after});
                return after;
            });
            move_.moved.insert(move_.moved.end(), moved.begin(), moved.end());
        } catch (const std::exception& error) {
            move_.problems.push_back(Format("%s: %s", store.file, error.what()));
        }
    }

    void FolderSettings() {
        for (const Setting<std::string>* setting : kFolderSettings) {
            if (!Settings().ValueExists(setting->path))
                continue;
            const std::string before = Settings().Get(*setting);
            if (const auto after = PathIntoRoot(before, move_.from, move_.to)) {
                Settings().Set(*setting, *after);
                move_.moved.push_back({std::string(setting->path), before, *after});
            }
        }
    }

private:
    void Table(const Path& file) {
        std::vector<std::size_t> columns;
        {
            const TDataBase table(file, DBMode::Read);
            for (std::size_t index = 0; index < table.GetFieldCount(); ++index)
                if (std::ranges::find(kFolderColumns, table.GetField(index).GetName()) != std::end(kFolderColumns))
                    columns.push_back(index);
        }
        if (columns.empty())
            return;
        TDataBase table(file, DBMode::Write);
        for (bool more = table.GetFirstSet(); more; more = table.GetNextSet()) {
            if (table.GetDeleted())
                continue;
            bool changed = false;
            for (const std::size_t column : columns)
                changed |= Field(table, column);
            if (changed)
                table.SaveSet();
        }
    }

    bool Field(TDataBase& table, std::size_t column) {
        TDBField& field = table.GetField(column);
        const std::string before = ToUtf8(field.GetAsString());
        const auto after = PathIntoRoot(before, move_.from, move_.to);
        if (!after)
            return false;
        std::string stored = *after;
        if (ToAnsi(stored).size() > static_cast<std::size_t>(field.Definition().width))
            stored = WithPlaceholder(Path(*after).lexically_relative(move_.to));
        if (ToAnsi(stored).size() > static_cast<std::size_t>(field.Definition().width)) {
            move_.problems.push_back(
                Format(Tr("%s, %s: \"%s\" does not fit the column"), table.GetFileName(), field.GetName(), stored));
            return false;
        }
        field.SetAsString(ToAnsi(stored));
        move_.moved.push_back({Format("%s, %s", table.GetFileName(), field.GetName()), before, stored});
        return true;
    }

    RootMove move_;
};

} // namespace

std::optional<std::string> PathIntoRoot(std::string_view stored, const Path& from, const Path& to) {
    const std::string trimmed(Trim(stored));
    if (!trimmed.starts_with('/') && !trimmed.starts_with('\\'))
        return std::nullopt;
    const Path path = Normal(ReplaceAll(trimmed, "\\", "/"));
    const Path root = Normal(from);
    const Path target = Normal(to);
    const auto relative = RelativeInside(path, root);
    if (!relative)
        return std::nullopt;
    // Data moved into a folder of its old root: a path into the new root was moved at an earlier try already.
    if (RelativeInside(target, root) && RelativeInside(path, target))
        return std::nullopt;
    std::string moved = (*relative == "." ? target : target / *relative).string();
    if (trimmed.ends_with('/') || trimmed.ends_with('\\'))
        moved += '/';
    return moved;
}

RootMove MoveStoredPaths(const Path& from, const Path& to, std::span<const PathStore> stores) {
    Mover mover(from, to);
    mover.Tables(DirMan().Decode("$DBASE$"));
    mover.Jobs(DirMan().Decode(kJobFile));
    for (const PathStore& store : stores)
        mover.Store(store);
    mover.FolderSettings();
    return std::move(mover).Done();
}

std::optional<RootMove> FollowDataRoot(std::span<const PathStore> stores) {
    const Path root = DirMan().DataRoot();
    const auto recorded = Registry().ReadAs<std::string>(kRegistryRoot, kDataRootValue);
    std::optional<RootMove> move;
    if (recorded && !recorded->empty() && Normal(*recorded) != Normal(root))
        move = MoveStoredPaths(*recorded, root, stores);
    // A store that could not be moved keeps the old root recorded, so that the next start tries again.
    if (!recorded || (move && move->problems.empty()))
        Registry().Write(kRegistryRoot, kDataRootValue, root.string());
    return move;
}

std::vector<std::string> DescribeRootMove(const RootMove& move) {
    std::vector<std::string> lines;
    if (!move.moved.empty())
        lines.push_back(Format(Tr("The data was kept in \"%s\" before: %d stored paths into that folder now point into "
                                  "\"%s\"."),
                               move.from, move.moved.size(), move.to));
    else if (move.problems.empty())
        lines.push_back(
            Format(Tr("The data was kept in \"%s\" before; no stored path pointed into that folder."), move.from));
    else
        lines.push_back(Format(Tr("The data was kept in \"%s\" before; no stored path that could be read pointed into "
                                  "that folder."),
                               move.from));
    for (const MovedPath& path : move.moved)
        lines.push_back(Format(Tr("%s: \"%s\" became \"%s\"."), path.where, path.before, path.after));
    for (const std::string& problem : move.problems)
        lines.push_back(Format(Tr("Not moved: %s"), problem));
    if (!move.problems.empty())
        lines.push_back(Tr("What could not be moved is tried again at the next start."));
    return lines;
}

} // namespace qx5
