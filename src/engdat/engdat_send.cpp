/*
 * Moves data files into a new work folder, hands them with a job document to CreateEngdat, and
 * moves them back when that throws, refuses or its run fails. SendFilesAsEngdat takes paths from
 * anywhere and remembers where each came from, while QueueEngdatFromFolder takes names from one
 * folder and needs no such list. The standing job packer picks the files of a job and goes through
 * SendFilesAsEngdat. The result of a run arrives in a callback after the call has returned, so the
 * callbacks own what their clean-up needs.
 */
#include "engdat/engdat_send.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "engdat/engdat_manager.h"
#include "engdat/engdat_processing.h"
#include "engdat/register_engdat.h"
#include "jobs/files/file_list.h"
#include "partners/oftp_partner_read.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"
#include "platform/guid.h"

#include <filesystem>
#include <memory>
#include <set>

namespace qx5 {
namespace {

TEngDatVersion PartnerVersion(const TOFTPPartnerRead& partner) {
    return getEngDatVersionType(partner.GetFlagField(PartnerFlag::EngDatVersion));
}

// An entry is added only after its move has succeeded, so the list holds exactly the files that
// may have to go back.
struct MovedFile {
    Path original;
    Path inWork;
};

/// Puts the files that are still in the work folder back, and removes the folder once nothing is left in it.
void GiveBack(const Path& work, const std::vector<MovedFile>& files) {
    // The try sits inside the loop so that one failed move does not keep the other files from
    // going back. A file that has meanwhile appeared at the original path is not overwritten; the
    // moved one then stays in the work folder.
    for (const MovedFile& file : files)
        try {
            if (FileExists(file.inWork) && !FileExists(file.original))
                MoveFile(file.inWork, file.original);
        } catch (const std::exception& error) {
            SysWatch().Error(error.what());
        }
    // A directory is removed only when it is empty, so files that could not go back survive; the
    // error code takes that failure instead of an exception.
    std::error_code ignored;
    std::filesystem::remove(work, ignored);
}

/// Moves what is left in the work folder back into `folder`, as far as that is still there.
void GiveBackInto(const Path& work, const Path& folder) {
    // Goes by what the folder holds, not by the names asked for, so it also fits when only some of
    // the files had been moved.
    for (const FileInfo& file : ListFolder(work))
        try {
            if (DirectoryExists(folder) && !FileExists(folder / file.name))
                MoveFile(work / file.name, folder / file.name);
        } catch (const std::exception& error) {
            SysWatch().Error(error.what());
        }
    std::error_code ignored;
    std::filesystem::remove(work, ignored);
}

} // namespace

void QueueEngdatFromFolder(XmlDocument document, const Path& folder, const std::vector<std::string>& names,
                           std::string remoteID) {
    // A new GUID for each call keeps packages that are built at the same time apart, even when
    // their files have equal names.
    const Path work = DirMan().Decode("$DATA$\\Engdat\\Work") / Guid::New().ToString();
    ForceDirectories(work);
    try {
        for (const std::string& name : names)
            MoveFile(folder / name, work / name);
        // Captures both paths by value, because the run ends after this function has returned.
        const auto finished = [work, folder](const TRunOnceData& result) {
            if (result.result != TFilterGraphResult::fgrOk)
                GiveBackInto(work, folder);
            else {
                std::error_code ignored;
                std::filesystem::remove(work, ignored);
            }
        };
        // A refusal becomes an exception so that it takes the same way back through the catch
        // block as a failed move.
        if (!CreateEngdat(std::move(document), work, {.remoteID = std::move(remoteID), .onFinished = finished}))
            throw Exception(Tr("The filter engine is not running, so no ENGDAT package can be built."));
    } catch (...) {
        GiveBackInto(work, folder);
        throw;
    }
}

bool SendsEngdat(const TOFTPPartnerRead& partner) {
    const TEngDatVersion version = PartnerVersion(partner);
    return version == TEngDatVersion::V1Type || version == TEngDatVersion::V2Type || version == TEngDatVersion::V3Type;
}

void SendFilesAsEngdat(const TOFTPPartnerRead& partner, const std::vector<Path>& files, DateTime nextTry,
                       TRunOnceFinishedEvent onFinished) {
    TEngdatManager* manager = EngDatManager();
    if (!manager)
        throw Exception(Tr("The ENGDAT settings are not loaded."));
    const std::string key = partner.GetKeyCode();
    const Path work = DirMan().Decode("$DATA$\\Engdat\\Work") / Guid::New().ToString();
    ForceDirectories(work);
    // Shared, because both the catch block and the callback, which outlives this call, need the
    // list.
    auto moved = std::make_shared<std::vector<MovedFile>>();
    try {
        std::vector<std::string> names;
        std::set<std::string> taken;
        // Files from different folders meet in one here: a/x.dat and b/x.dat would both become
        // x.dat. Checking all names before the first move means that a duplicate leaves every file
        // where it is.
        for (const Path& file : files)
            if (!taken.insert(file.filename()).second)
                throw EConvertError(
                    Format(Tr("Two files named \"%s\" cannot go into one ENGDAT package."), file.filename().native()));
        for (const Path& file : files) {
            MoveFile(file, work / file.filename());
            moved->push_back({file, work / file.filename()});
            names.push_back(file.filename());
        }
        // The false leaves file descriptions out, since the next call appends one for each file.
        // Numbering starts at 2 because the message itself is number 1, so three files get 2, 3
        // and 4.
        XmlDocument document = manager->GetXMLData(key, false, PartnerVersion(partner));
        GenerateDefaultEFCs(document, names, 2);
        GenerateDefaultExtInfo(document, partner);
        // A failed build has put the work folder back as it was, so the files can go back where they came from.
        auto finished = [work, moved, onFinished = std::move(onFinished)](const TRunOnceData& result) {
            // Runs after success as well, when it moves only what still lies in the work folder
            // under its original name. It comes before onFinished, so that the caller's handler
            // runs after the files have been given back.
            GiveBack(work, *moved);
            if (onFinished)
                onFinished(result);
        };
        if (!CreateEngdat(std::move(document), work, {.nextTry = nextTry, .onFinished = std::move(finished)}))
            throw Exception(Tr("The filter engine is not running, so no ENGDAT package can be built."));
    } catch (...) {
        GiveBack(work, *moved);
        throw;
    }
}

void EngdatStandingJobPacker::Pack(const TPartnerDB& partner, TFileList& files) {
    const auto* oftp = dynamic_cast<const TOFTPPartnerRead*>(&partner);
    if (!oftp || !SendsEngdat(*oftp))
        return;
    std::vector<Path> data;
    // Collected first and removed afterwards, so that the list does not change while it is being
    // walked. Files with a package name stay in the list and are not packed a second time.
    for (const auto& line : files)
        if (!IsEngdatPackageName(line->PhysicalFileName()))
            data.push_back(line->FullFileName());
    if (data.empty())
        return;
    // Not one of them goes out unpacked: those that could not be packed wait for the next run.
    for (const Path& file : data)
        files.RemoveFile(file);
    // A failure is logged and goes no further, so the caller can carry on with what is left in the
    // list.
    try {
        SendFilesAsEngdat(*oftp, data);
    } catch (const std::exception& error) {
        SysWatch().Error(Format(Tr("The files for partner %s could not be packed as ENGDAT: %s"), partner.GetKeyCode(),
                                error.what()));
    }
}

} // namespace qx5
