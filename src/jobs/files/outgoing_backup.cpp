#include "jobs/files/outgoing_backup.h"

#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "foundation/text.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/folder_listing.h"

#include <algorithm>
#include <set>

namespace qx5 {
namespace {

bool Inside(const Path& folder, const Path& root) {
    const Path relative = folder.lexically_relative(root);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

/// The outgoing folders of all partners inside the data root, each once.
std::set<Path> OutgoingFolders() {
    const Path root = DirMan().DataRoot();
    std::set<Path> folders;
    Partners().ForEachPartnerRecord([&](const TPartnerDB& partner) {
        const std::string stored = partner.GetDirOutgoing();
        if (Trim(stored).empty())
            return;
        if (const Path folder = DirMan().Decode(stored).lexically_normal(); Inside(folder, root))
            folders.insert(folder);
    });
    return folders;
}

/// A file that went on its way between the listing and the copy is no loss; any other failure is told.
void Take(const Path& file, const AddToBackup& add) {
    try {
        add(file);
    } catch (const std::exception& error) {
        if (FileExists(file))
            SysWatch().Warning(
                Format(Tr("Failed to create backup of file \"%s\": [%s] %s"), file, GradeTag(error), error.what()));
    }
}

/// The files of `folder` and its flag files; of the dot files only those `kept`, as the others are our temporary files.
void TakeFolder(const Path& folder, std::initializer_list<std::string_view> kept, const AddToBackup& add) {
    for (const FileInfo& file : ListFolder(folder, "*", {.internalNames = true}))
        if (!file.name.starts_with('.') || std::ranges::find(kept, file.name) != kept.end())
            Take(folder / file.name, add);
}

} // namespace

void BackUpOutgoingFolders(const AddToBackup& add) {
    for (const Path& folder : OutgoingFolders()) {
        TakeFolder(folder, {}, add);
        TakeFolder(folder / kSentFolder, {kKeptReceiptsName, kBookedReceiptsName}, add);
    }
}

} // namespace qx5
