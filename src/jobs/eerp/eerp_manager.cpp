#include "jobs/eerp/eerp_manager.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "jobs/eerp/received_files.h"
#include "jobs/files/line_value.h"
#include "platform/durable_file.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/services.h"

namespace qx5 {
namespace {

constexpr std::string_view kExtension = ".eerp";

std::string NamePrefix(std::string_view keyCode) {
    return MakeValidFileName(keyCode) + "-";
}

} // namespace

Bytes ReceiptText(const TEERPInfo& info) {
    Bytes text;
    const auto put = [&](std::string_view key, std::string_view value) {
        text.append(key).append("=").append(ToLineValue(value)).append("\r\n");
    };
    const auto putIfSet = [&](std::string_view key, std::string_view value) {
        if (!value.empty())
            put(key, value);
    };
    putIfSet("EERPType", info.eerpType == TEERPType::NERP ? "1" : "");
    putIfSet("SignEERP", info.signEERP ? "1" : "");
    put("inDir", info.inDir.native());
    put("Date", info.date);
    put("Time", info.time);
    put("VirtFileName", info.virtFileName);
    put("PhysFileName", info.physFileName);
    put("SFID", info.sfid);
    putIfSet("ownSFID", info.ownSFID);
    putIfSet("ErrText", info.errText);
    putIfSet("fileHash", info.fileHash);
    put("fileSize", std::to_string(info.fileSize));
    put("timeExt", std::to_string(info.timeExt));
    put("errNum", std::to_string(info.errNum));
    put("gid", GPIDToString(info.gpid));
    return text;
}

namespace {

/// The virtual file that a receipt acknowledges.
VirtualFileId IdOf(const TEERPInfo& info) {
    return {.name = info.virtFileName, .date = info.date, .time = info.time, .timeCounter = info.timeExt};
}

} // namespace

std::optional<TEERPInfo> ReceiptFromText(BytesView text, const std::string& keyCode) {
    std::map<std::string, std::string, CaseBlindLess> values;
    for (const std::string& line : SplitLines(text)) {
        if (const std::size_t equals = line.find('='); equals != line.npos)
            values.emplace(line.substr(0, equals), FromLineValue(line.substr(equals + 1)));
    }
    for (const char* key : {"inDir", "Date", "Time", "VirtFileName", "PhysFileName", "SFID", "gid"})
        if (!values.contains(key))
            return std::nullopt;
    return TEERPInfo{.eerpType = values["EERPType"] == "1" ? TEERPType::NERP : TEERPType::EERP,
                     .signEERP = values["SignEERP"] == "1",
                     .inDir = values["inDir"],
                     .date = values["Date"],
                     .time = values["Time"],
                     .virtFileName = values["VirtFileName"],
                     .physFileName = values["PhysFileName"],
                     .sfid = values["SFID"],
                     .ownSFID = values["ownSFID"],
                     .errText = values["ErrText"],
                     .fileHash = values["fileHash"],
                     .fileSize = StrToInt64Def(values["fileSize"], 0),
                     .timeExt = StrToIntDef(values["timeExt"], 0),
                     .errNum = StrToIntDef(values["errNum"], 0),
                     .gpid = StringToGPIDDef(values["gid"], 0),
                     .keyCode = keyCode};
}

void ClaimedEERP::Confirm() {
    queue_->Deleted(file_);
    claim_.reset();
}

TEERPManager& EERPManager() {
    return Service<TEERPManager>();
}

void CreateEERP(TFileLine& line) {
    EERPManager().StoreEERP(line.GetStr(TExtFileVar::efv_PartnerKey), line.ReceiptInfo());
}

TEERPManager::TEERPManager() : workDir_(DirMan().Decode("$DATA$\\EERP")) {}

Path TEERPManager::FileOf(std::string_view keyCode, const TEERPInfo& info) const {
    return workDir_ / NamePrefix(keyCode).append(GPIDToString(info.gpid)).append(kExtension);
}

void TEERPManager::StoreEERP(std::string_view keyCode, const TEERPInfo& info, Durability when,
                             std::optional<Path> spare) const {
    const Path target = FileOf(keyCode, info);
    const bool sync = when == Durability::Now;
    const Bytes text = ReceiptText(info);
    // Written and synced aside; only its hidden name's arrival and the rename change the folder.
    std::optional<DurableFile> output;
    if (spare) {
        try {
            output.emplace(target, *spare);
        } catch (const EOSError&) {
            // Gone or not ours to write: the receipt gets a file of its own.
            std::error_code ignored;
            ChangeQueueFolder([&] { std::filesystem::remove(*spare, ignored); });
        }
    }
    if (!output) {
        ForceDirectories(workDir_);
        OwnChange([&] { output.emplace(target); }, [] {});
    }
    output->Write(text);
    if (sync)
        output->Sync();
    const Path written = output->Release();
    try {
        OwnChange([&] { MoveFileReplacing(written, target, FolderSync::ByCaller); },
                  [&] {
                      // Known as read: a session looks for the receipt of each file offered, so reading back every
                      // receipt just written would cost a file read for each file received.
                      const StoredFileId stored = StoredFileId::Of(target);
                      known_.PutRead(target.filename(), stored.inode, stored.size,
                                     ReceiptFromText(text, std::string(keyCode)));
                  });
    } catch (const std::exception&) {
        OwnChange([&] { DeleteFile(written); }, [] {});
        throw;
    }
    if (sync)
        SyncFolder(workDir_);
}

bool TEERPManager::Holds(std::string_view keyCode, const TEERPInfo& info) const {
    try {
        return ReceiptFromText(ReadFile(FileOf(keyCode, info)), info.keyCode).has_value();
    } catch (const EOSError&) {
        return false;
    }
}

void TEERPManager::OwnChange(const std::function<void()>& change, const std::function<void()>& noteChange) const {
    const std::scoped_lock lock(readMutex_);
    const bool known = stamp_ && StampOf(workDir_) == stamp_;
    stamp_.reset();
    change();
    if (known) {
        noteChange();
        stamp_ = StampOf(workDir_);
    }
}

void TEERPManager::Deleted(const Path& file) const {
    OwnChange([&] { DeleteFile(file); }, [&] { known_.Erase(file.filename()); });
}

/// Keeps a damaged receipt out of the queue, and tells what it may have held.
void TEERPManager::SetAside(const Path& file, const std::string& keyCode) const {
    try {
        Path kept;
        OwnChange([&] { kept = MoveDamagedFileAside(file); }, [&] { known_.Erase(file.filename()); });
        SysWatch().ErrorFmt(Tr("The owed receipt \"%s\" of partner \"%s\" is damaged and was kept as \"%s\". It is "
                               "not sent: the partner waits in vain for the receipt of one received file."),
                            file, keyCode, kept);
    } catch (const std::exception& error) {
        SysWatch().ErrorFmt(Tr("The owed receipt \"%s\" of partner \"%s\" is damaged: %s"), file, keyCode,
                            error.what());
    }
}

/// None for a file that is gone or cannot be read, for a damaged one, which `setAside` then moves aside, and for a
/// receipt of the wrong kind.
std::optional<TEERPInfo> TEERPManager::ReadSendable(const Path& file, const std::string& keyCode, Receipts which,
                                                    bool setAside) const {
    try {
        std::optional<TEERPInfo> info = ReceiptFromText(ReadFile(file), keyCode);
        if (!info) {
            if (setAside)
                SetAside(file, keyCode);
            return std::nullopt;
        }
        if (which == Receipts::All || info->eerpType == TEERPType::EERP)
            return info;
    } catch (const EOSError&) {
        // It stays for a later session.
    }
    return std::nullopt;
}

std::optional<TEERPInfo> TEERPManager::KnownSendable(const Path& file, const std::string& keyCode) const {
    const StoredFileId now = StoredFileId::Of(file);
    if (now.inode == 0)
        return std::nullopt;
    const std::scoped_lock lock(readMutex_);
    const TEERPInfo* known = known_.WrittenAs(file.filename(), now.inode, now.size);
    if (!known)
        return std::nullopt;
    // A file read for another partner whose names it bears as well says the same.
    TEERPInfo info = *known;
    info.keyCode = keyCode;
    return info;
}

/// Stops at the first hit: listing the whole queue for each receipt would take quadratic time, and so would reading
/// the folder for each. Each file is tried outside the lock, since trying it may set it aside.
bool TEERPManager::AnyFileOf(const std::string& keyCode, const std::function<bool(const Path&)>& accepts) const {
    const std::string prefix = NamePrefix(keyCode);
    std::optional<std::string> name;
    for (;;) {
        {
            const std::scoped_lock lock(readMutex_);
            KnowFolder();
            name = known_.NameAfter(prefix, name);
        }
        if (!name)
            return false;
        if (accepts(workDir_ / *name))
            return true;
    }
}

bool TEERPManager::HasStoredEERP(const std::string& keyCode) const {
    return AnyFileOf(keyCode, [](const Path&) { return true; });
}

bool TEERPManager::EERPAvailable(const KeyCodes& keyCodes, Receipts which) const {
    return std::ranges::any_of(keyCodes, [&](const std::string& keyCode) {
        return AnyFileOf(keyCode, [&](const Path& file) {
            return !Claims().IsClaimed(file) && ReadSendable(file, keyCode, which).has_value();
        });
    });
}

std::optional<ClaimedEERP> TEERPManager::GetNextEERPtoSend(const KeyCodes& keyCodes, Receipts which) const {
    std::optional<ClaimedEERP> next;
    for (const std::string& keyCode : keyCodes) {
        const auto take = [&](const Path& file) {
            FileClaim claim = Claims().TryClaim(file);
            if (!claim)
                return false;
            // A session sends the receipts of all the files that it took: most were written by this program just
            // before, and what they say stands while each file does as it was written.
            std::optional<TEERPInfo> info = KnownSendable(file, keyCode);
            if (!info)
                info = ReadSendable(file, keyCode, which, true);
            if (info)
                next.emplace(*this, std::move(*info), file, std::move(claim));
            return next.has_value();
        };
        if (AnyFileOf(keyCode, take))
            break;
    }
    return next;
}

void TEERPManager::KnownReceipts::PutRead(const std::string& name, std::uint64_t inode, std::int64_t size,
                                          std::optional<TEERPInfo> info) {
    Erase(name);
    if (info && info->eerpType != TEERPType::EERP)
        info.reset();
    if (info)
        byId_[IdOf(*info)].insert(name);
    files_.emplace(name, File{.inode = inode, .written = size, .info = std::move(info)});
}

std::optional<std::string> TEERPManager::KnownReceipts::NameAfter(std::string_view prefix,
                                                                  const std::optional<std::string>& after) const {
    const auto next = after ? files_.upper_bound(*after) : files_.lower_bound(prefix);
    if (next == files_.end() || !next->first.starts_with(prefix))
        return std::nullopt;
    return next->first;
}

void TEERPManager::KnownReceipts::Unindex(const std::string& name, const File& file) {
    if (!file.info)
        return;
    const VirtualFileId id = IdOf(*file.info);
    if (const auto named = byId_.find(id); named != byId_.end()) {
        named->second.erase(name);
        if (named->second.empty())
            byId_.erase(named);
    }
}

void TEERPManager::KnownReceipts::Erase(const std::string& name) {
    if (const auto file = files_.find(name); file != files_.end()) {
        Unindex(name, file->second);
        files_.erase(file);
    }
    unread_.erase(name);
}

void TEERPManager::KnownReceipts::Relist(std::vector<FolderEntryId> entries, std::string_view extension) {
    std::map<std::string, File, std::less<>> listed;
    std::set<std::string, std::less<>> unread;
    for (FolderEntryId& entry : entries) {
        if (!EndsWithText(entry.name, extension))
            continue;
        const auto before = files_.find(entry.name);
        if (before != files_.end() && before->second.inode == entry.inode && entry.inode != 0 &&
            !unread_.contains(entry.name)) {
            listed.emplace(std::move(entry.name), std::move(before->second));
        } else {
            unread.insert(entry.name);
            listed.emplace(std::move(entry.name), File{.inode = entry.inode});
        }
    }
    files_ = std::move(listed);
    unread_ = std::move(unread);
    byId_.clear();
    for (const auto& [name, file] : files_)
        if (file.info)
            byId_[IdOf(*file.info)].insert(name);
}

void TEERPManager::KnownReceipts::ReadUnread(
    std::string_view prefix, const std::function<std::optional<TEERPInfo>(const std::string& name)>& read) {
    for (auto name = unread_.lower_bound(prefix); name != unread_.end() && name->starts_with(prefix);) {
        std::optional<TEERPInfo> info = read(*name);
        if (info && info->eerpType != TEERPType::EERP)
            info.reset();
        if (info)
            byId_[IdOf(*info)].insert(*name);
        files_.at(*name).info = std::move(info);
        name = unread_.erase(name);
    }
}

const TEERPInfo* TEERPManager::KnownReceipts::Find(std::string_view prefix, const VirtualFileId& id) const {
    const auto named = byId_.find(id);
    if (named == byId_.end())
        return nullptr;
    for (const std::string& name : named->second)
        if (name.starts_with(prefix))
            return &*files_.at(name).info;
    return nullptr;
}

const TEERPInfo* TEERPManager::KnownReceipts::WrittenAs(const std::string& name, std::uint64_t inode,
                                                        std::int64_t size) const {
    const auto file = files_.find(name);
    if (file == files_.end() || file->second.inode != inode || file->second.written != size || !file->second.info ||
        unread_.contains(name))
        return nullptr;
    return &*file->second.info;
}

void TEERPManager::KnowFolder() const {
    // Stamped before it is listed: a change while it is listed makes the next look-up list it again.
    const std::optional<FolderStamp> now = StampOf(workDir_);
    if (now && now == stamp_)
        return;
    known_.Relist(ListEntryIds(workDir_), kExtension);
    stamp_ = now;
}

std::optional<TEERPInfo> TEERPManager::FindOwedEERP(const std::string& keyCode, const VirtualFileId& id) const {
    const std::string prefix = NamePrefix(keyCode);
    const std::scoped_lock lock(readMutex_);
    KnowFolder();
    known_.ReadUnread(
        prefix, [&](const std::string& name) { return ReadSendable(workDir_ / name, keyCode, Receipts::EERPOnly); });
    const TEERPInfo* owed = known_.Find(prefix, id);
    if (!owed)
        return std::nullopt;
    // A file read for another partner whose names it bears as well says the same.
    TEERPInfo info = *owed;
    info.keyCode = keyCode;
    return info;
}

} // namespace qx5
