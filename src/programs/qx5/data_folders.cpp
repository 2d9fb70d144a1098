#include "programs/qx5/data_folders.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/product/version.h"
#include "foundation/db/data_base.h"
#include "foundation/ini_file.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"
#include "platform/system_info.h"

namespace qx5 {
namespace {

/// Read where it lies, and never copied: it holds a password.
constexpr std::string_view kDefaultsFile = "defaults.ini";

/// The folders of the data root whose state files are written durably, beside the data root itself and the partners'
/// folders, which their own owners look through.
constexpr std::string_view kStateFolders[] = {"$STATE$", "$STATE$\\Batches", "$PREF$",
                                              "$DBASE$", "$DATA$\\Received", "$DATA$\\Preparing"};

/// The shipped folders that are copied, and where to: the operator may have moved each of them.
constexpr std::pair<std::string_view, std::string_view> kShippedFolders[] = {
    {".", "$DATA$"}, {"DB", "$DBASE$"}, {"EDI", "$EDI$"}, {"EDI", "$DICT$"}, {"EDI/Msgs", "$MSGS$"}};

std::optional<std::string> TestWritePermissions(std::initializer_list<std::string_view> folders) {
    std::string failed;
    for (const std::string_view name : folders) {
        const Path folder = DirMan().Decode(name);
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        if (!HasWritePermission(folder))
            failed += folder.string() + "\n";
    }
    if (failed.empty())
        return std::nullopt;
    return Format(Tr("ERROR: %s does not have write permission for the following directories:"), kProductName) +
           "\n\n" + failed;
}

void CopyMissingFiles(const Path& from, const Path& to) {
    for (const FileInfo& file : ListFolder(from)) {
        const Path target = ResolveCaseBlind(to / file.name);
        if (file.name == kDefaultsFile || FileExists(target))
            continue;
        ForceDirectories(to);
        static_cast<void>(CopyFileNoReplace(from / file.name, target));
    }
}

} // namespace

std::optional<std::string> TestWritePermissionsGENERAL() {
    return TestWritePermissions({"$DATA$", "$LOG$", "$DBASE$", "$PREF$"});
}

void RemoveLeftStateTemporaries() {
    // Writers of this run may be at work already, so only what an earlier run left goes.
    const SystemTime started = ProcessStartTime();
    for (const std::string_view folder : kStateFolders)
        for (const Path& file : RemoveLeftTemporaries(DirMan().Decode(folder), started))
            SysWatch().Hint(Format(Tr("Removed \"%s\", a temporary file that the end of the program left."), file));
}

std::optional<std::string> TestWritePermissionsEDI() {
    return TestWritePermissions({"$EDI$", "$MSGS$", "$DICT$"});
}

Path ShippedFolder() {
    return DirMan().Decode("$ODET$").parent_path() / "share/qx5";
}

void InstallShippedData(const Path& shippedFolder) {
    for (const auto& [from, to] : kShippedFolders) {
        try {
            CopyMissingFiles(shippedFolder / from, DirMan().Decode(to));
        } catch (const Exception& error) {
            SysWatch().ErrorFmt(Tr("The shipped files could not be put into \"%s\": %s"), DirMan().Decode(to),
                                error.what());
        }
    }
}

std::string ShippedPDXDefaultPassword(const Path& shippedFolder) {
    return ToUtf8(TMyMemIniFile::Load(shippedFolder / kDefaultsFile).ReadString("PDXPreferences", "DefaultPassword"));
}

bool DataUpdateNeeded() {
    const Path table = DirMan().Locate("$DBASE$\\Partner.dbf");
    return FileExists(table) && !TDataBase(table, DBMode::Read).GetFieldByName("GROUPCODE");
}

} // namespace qx5
