/*
 * Keeps the list of files found in one partner's outgoing folder and plans changes to it. A load
 * function comes first: it sets folder_, list_ and listedFor_, and Find and Remove work on that
 * list. LoadForJob throws when the folder is not usable, while LoadForPackage reports it and
 * leaves a list that no folder was loaded into. PlanCopies and PackMembers keep no state; they
 * decide what is copied or packed and leave the copying, writing and deleting to others.
 */
#include "gui/jobs/new_job/outgoing_files.h"

#include "common/dialogs/my_windows.h"
#include "gui/jobs/new_job/new_job_rules.h"
#include "jobs/list/job_list.h"
#include "jobs/list/odet_job.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {
namespace {

constexpr std::size_t kOftpVirtualNameWidth = 26;

} // namespace

void OutgoingFiles::LoadForJob(const TPartnerDB& partner) {
    // This can throw, so it comes before the old list is replaced. LoadDir has to run before
    // CompareFileList, which works on the loaded lines.
    folder_ = PrepareOutgoingFolder(partner);
    list_ = CreateFileListFromDB(partner);
    list_->destPath = folder_;
    list_->LoadDir(folder_);
    JobList().CompareFileList(*list_, partner.GetKeyCode());
    listedFor_ = partner.GetKeyCode();
}

void OutgoingFiles::LoadForPackage(const TPartnerDB& partner) {
    list_ = CreateFileListFromDB(partner);
    listedFor_ = partner.GetKeyCode();
    try {
        folder_ = PrepareOutgoingFolder(partner);
    } catch (const Exception& error) {
        folder_.clear();
        MyWin().ShowError(error.what());
        return;
    }
    list_->SetEngFileHandling(TEngDatFileHandling::engEXCLUDE);
    list_->destPath = folder_;
    list_->LoadDir(folder_);
    // Files that another job of this partner sends are not packed a second time.
    JobList().CompareFileList(*list_, partner.GetKeyCode());
}

TFileLine* OutgoingFiles::Find(const Path& file) const {
    return list_ ? list_->Find(file) : nullptr;
}

void OutgoingFiles::Rename(TFileLine& line, const std::string& typed, bool oftpPartner) {
    const std::string name = Path(typed).filename().native();
    // Counted after ToAnsi, where a letter such as ü is one byte instead of the two of UTF-8. A
    // name of 26 fits; with 27 the message is shown and SetVirtualFileName is not called.
    if (oftpPartner && ToAnsi(name).size() > kOftpVirtualNameWidth) {
        MyWin().ShowError(Format(Tr("The virtual file name \"%s\" is longer than %d characters."), name,
                                 static_cast<int>(kOftpVirtualNameWidth)));
    } else {
        line.SetVirtualFileName(name);
    }
    line.LoadExtInfo(ExtInfo::LoadOrCreate);
}

// The entry leaves the list only once the move or deletion has worked, so a failure keeps it
// listed. A value of how other than those two leaves the file on disk alone.
bool OutgoingFiles::Remove(const Path& file, RemovedFile how) {
    TFileLine* line = Find(file);
    if (!line)
        return false;
    if (how == RemovedFile::toErrorFolder) {
        const Path errorFolder = folder_ / std::string(kErrorFolder);
        if (!line->MoveFileTo(errorFolder, {})) {
            MyWin().ShowError(
                Format(Tr("Error moving file \"%s\" to \"%s\": %s"), file, errorFolder, line->LastError()));
            return false;
        }
    } else if (how == RemovedFile::deleted && !line->DeleteFile()) {
        MyWin().ShowError(Format(Tr("Error deleting file \"%s\": %s"), file, line->LastError()));
        return false;
    }
    // By the line itself: a moved line has its new name.
    list_->RemoveIf([line](const TFileLine& listed) { return &listed == line; });
    return true;
}

std::vector<std::pair<Path, Path>> PlanCopies(const Path& folder, const std::vector<Path>& chosen) {
    std::vector<std::pair<Path, Path>> copies;
    for (const Path& file : chosen) {
        // Missing files, folders, empty files and names starting with a dot are passed over
        // without a message.
        const auto info = StatFile(file);
        if (!info || info->isFolder || info->size == 0 || file.filename().native().starts_with('.'))
            continue;
        const Path target = folder / file.filename();
        if (FileExists(target) &&
            !MyWin().Confirm(Format(Tr("The file \"%s\" already exists. Replace it?"), target.filename())))
            continue;
        copies.emplace_back(file, target);
    }
    return copies;
}

bool PackMembers(const Path& folder, const std::string& typed, const std::vector<TarSource>& members,
                 const ArchiveWriter& write,
                 const std::function<std::optional<std::string>(const Path&)>& removeOriginal) {
    const Path archive = TarArchivePath(folder, typed);
    if (FileExists(archive)) {
        MyWin().ShowError(Format(Tr("The file \"%s\" already exists. Please choose another name."), archive));
        return false;
    }
    // Originals go only after the writer reports success. One that cannot be removed is reported,
    // yet the result stays true because the archive is written.
    if (!write(archive, members))
        return false;
    for (const TarSource& member : members)
        if (const std::optional<std::string> reason = removeOriginal(member.file))
            MyWin().ShowError(Format(Tr("Error deleting file \"%s\": %s"), member.file, *reason));
    return true;
}

} // namespace qx5
