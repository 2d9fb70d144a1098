/*
 * Archives EDI messages and keeps the inbox and outbox entries that point into the archive. Add
 * identifies the data without the lock, then takes the archive's lock, rotates the archive if it
 * is due, stores the data and lists it. Index 0 stands for the current archive throughout, so a
 * rotation renumbers the entries of all three lists before anything new is stored. Methods ending
 * in Locked expect that lock to be held by their caller. Open has to run before the lists are
 * used, since it loads them and registers what a backup copies.
 */
#include "ediprocessing/edi_message_store.h"

#include "common/backup/backup_manager.h"
#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "edi/messages/message_container.h"
#include "edi/model/db_list.h"
#include "ediprocessing/arrival_checks.h"
#include "ediprocessing/edi_settings.h"
#include "foundation/stream_window.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/scope_exit.h"

#include <set>

namespace qx5 {
namespace {

constexpr std::string_view kInboxFile = "$DATA$\\EDIInbox.dat";
constexpr std::string_view kOutboxFile = "$DATA$\\EDIOutbox.dat";
constexpr std::string_view kOldListFile = "$DATA$\\MsgList2.dat";

// Logs only; the callers set the archive's local failure flag themselves, right after this call.
void ReportAddFailed(const std::exception& error) {
    LogFault(error, Tr("Adding message to archive failed.") + " " +
                        Format(Tr("A fatal error occurred: [%s] %s"), GradeTag(error), error.what()));
}

} // namespace

// The archive is built first because each list is constructed with it. Inbox and outbox have a
// file of their own and share the path of the older list file; the archive list has neither and is
// never loaded or saved here.
EdiMessageStore::EdiMessageStore() : archive_(DirMan().Decode("$DBASE$")) {
    inbox_ = std::make_unique<TMessageList>(TMessageListType::mltInBox, archive_, true, DirMan().Decode(kInboxFile),
                                            DirMan().Decode(kOldListFile));
    outbox_ = std::make_unique<TMessageList>(TMessageListType::mltOutBox, archive_, true, DirMan().Decode(kOutboxFile),
                                             DirMan().Decode(kOldListFile));
    archiveList_ = std::make_unique<TMessageList>(TMessageListType::mltArchive, archive_, false, Path());
}

EdiMessageStore::~EdiMessageStore() {
    // A list whose automatic save failed is saved with its next change, which may never come.
    inbox_->SaveChanges();
    // Both lists are written before the archive's data file is closed.
    outbox_->SaveChanges();
    archive_.CloseDataFile();
}

void EdiMessageStore::Open() {
    // Checked before anything is registered or loaded, so a failed Open leaves no backup
    // registrations behind.
    if (!archive_.AllFilesAvailable())
        throw Exception(Tr("The message archive is not available."));
    RegisterBackups();
    inbox_->Load();
    outbox_->Load();
    // Moved only after both loads, because both lists were given this path in the constructor. If
    // a load throws, the old file stays where it is for the next start.
    if (const Path old = DirMan().Decode(kOldListFile); FileExists(old)) {
        const Path kept = DirMan().Decode("$DATA$\\MsgList2.bkp");
        Path target = kept;
        // Never overwrites an earlier copy: the first free name of MsgList2.bkp, MsgList2.bkp1,
        // MsgList2.bkp2 and so on is taken.
        for (int n = 1; !MoveFileNoReplace(old, target); ++n)
            target = kept.native() + std::to_string(n);
    }
}

void EdiMessageStore::RegisterBackups() {
    using enum TBackupType;
    // Goes with the list files and the message data files, so that they are copied under the
    // archive's lock and no message is added between one file and the next.
    const BackupHooks locked{[this] { StartBackup(); }, [this] { EndBackup(); }};
    Backup().RegisterFiles({std::string(kInboxFile), std::string(kOutboxFile), "$DBASE$\\Messages.dat"},
                           btManualAndDaily, locked);
    Backup().RegisterDataBase("$DBASE$\\MessageLog.dbf", btManualAndDaily);
    Backup().RegisterDBDirectory("$DBASE$\\Backup", "MessageLog*.dbf", btManualAndDaily);
    Backup().RegisterDirectory("$DBASE$\\Backup", "Messages*.dat", btManualAndDaily, false, locked);
    Backup().RegisterFiles({"$PREF$\\vda.prf", "$PREF$\\ConvRule.dat", "$DBASE$\\dbdef.dat", "$DATA$\\ASCX12.dat",
                            "$DATA$\\edifact.dat", "$DATA$\\ff.dat", "$DATA$\\xml.dat", "$EDI$\\increments.dat",
                            "$EDI$\\workspaces.dat"},
                           btAll);
    if (const Path dbdef = DirMan().Decode("$DBASE$\\dbdef.dat"); FileExists(dbdef)) {
        TDBList tables;
        tables.LoadFromFile(dbdef);
        // Several definitions may name the same table; the set lets each table be registered once.
        std::set<std::string> names;
        for (const TDBListItem& item : tables.Items())
            if (names.insert(std::string(AsBytes(item.dbName))).second)
                Backup().RegisterDataBase("$DBASE$\\" + std::string(AsBytes(item.dbName)), btAll);
    }
    for (const std::string_view mask : {"*.msg", "*.mss", "*.cnv"})
        Backup().RegisterDirectory("$MSGS$", std::string(mask), btAll);
    for (const std::string_view mask : {"CodeLists.*", "*.cds"})
        Backup().RegisterDirectory("$DICT$", std::string(mask), btAll);
    if (DirectoryExists(DirMan().Decode("$MSGS$\\Filter")))
        Backup().RegisterDirectory("$MSGS$\\Filter", "*.flt", btAll);
    Backup().RegisterFiles({"$DICT$\\Edifact.S2", "$DICT$\\Edifact.S3", "$DICT$\\Edifact.S4", "$DICT$\\Edifact.S4G",
                            "$DICT$\\Edifact.S3G"},
                           btAll);
    // Mapping scripts fill the master data, and printouts and labels read it: it is the station's data, not its
    // configuration.
    for (const std::string_view table : MasterTableNames())
        Backup().RegisterDataBase("$DBASE$\\" + std::string(table), btManualAndDaily);
    Backup().RegisterFile("$LOG$\\Action.log", btManualAndDaily);
}

// The lists are locked through the archive's lock, which a backup holds from start to end, on its one thread.
void EdiMessageStore::StartBackup() {
    // The lock is kept in a member because it has to outlive this call: EndBackup releases it. The
    // data file is closed under it, so the copy does not meet a file held open here.
    backupHold_ = std::unique_lock(archive_.Mutex());
    archive_.CloseDataFileLocked(backupHold_);
}

void EdiMessageStore::EndBackup() {
    // Does nothing when no lock is held, so an end without a start is harmless.
    if (backupHold_.owns_lock())
        backupHold_.unlock();
}

void EdiMessageStore::SetChangeQueue(const MsgListChangeQueue& queue) {
    inbox_->SetOnChangeQueue(queue);
    outbox_->SetOnChangeQueue(queue);
}

// Works on inbox and outbox only, and does nothing unless deletion is switched on in the settings.
void EdiMessageStore::CheckExpired() {
    if (!Settings().Get(kEdiDeleteMsgs))
        return;
    const int days = Settings().Get(kEdiDeleteAfter);
    inbox_->CheckExpired(days, Now());
    outbox_->CheckExpired(days, Now());
}

std::optional<int> EdiMessageStore::RotateIfDueLocked(const ArchiveLockHeld& held, std::int64_t bytes) {
    // The setting counts units of 1048576 bytes. It is widened before the multiplication: 4096
    // would give 4294967296, which no longer fits a 32-bit int.
    const std::int64_t maxBytes = static_cast<std::int64_t>(Settings().Get(kEdiMaxDBSize)) * 1048576;
    if (!archive_.RotationDueLocked(held, bytes, Settings().Get(kEdiMaxEntries), maxBytes))
        return std::nullopt;
    // All three lists let go of the archive's database before it is rotated.
    for (TMessageList* list : {inbox_.get(), outbox_.get(), archiveList_.get()})
        list->ReleaseDBLocked(held);
    const int n = archive_.BackupMessageLogLocked(held);
    // No new index means that nothing was moved, so the entries keep index 0.
    if (n <= 0)
        return std::nullopt;
    // Entries at index 0 now belong to the rotated archive n. Inbox and outbox are saved at once,
    // since a stale file would point its entries into the new, empty archive after a restart.
    for (TMessageList* list : {inbox_.get(), outbox_.get()}) {
        list->ChangeDBIndexLocked(held, 0, n);
        list->SaveLocked(held);
    }
    archiveList_->ChangeDBIndexLocked(held, 0, n);
    return n;
}

TMsgListItem* EdiMessageStore::Add(Stream& stream, std::string_view partnerID, TEDIViewMode viewMode,
                                   TMessageContainer* container, const TQueryDBOverwrite& queryOverwrite) {
    // Cleared at the start and set again by an exception below, which lets a caller tell such a
    // failure from data that was merely not identified or not stored.
    archive_.SetLocalFailure(false);
    const std::optional<ArchiveIdentities> identities = Identify(stream, container);
    if (!identities)
        return nullptr;
    std::unique_lock lock(archive_.Mutex());
    std::optional<int> rotatedTo;
    TMsgListItem* added = AddLocked(lock, {stream, partnerID, viewMode, *identities, queryOverwrite}, rotatedTo);
    // The handler runs after the lock is released. The index comes back through rotatedTo and not
    // through the result, so a rotation is reported even when storing the message then fails.
    lock.unlock();
    if (rotatedTo && onArchiveIndexChange_)
        onArchiveIndexChange_(*rotatedTo);
    return added;
}

/// A file that comes without its container is split here, from a window on the stream rather than a copy, and the
/// container goes before the lock is taken: an import then holds its messages once, and not while others wait.
std::optional<ArchiveIdentities> EdiMessageStore::Identify(Stream& stream, TMessageContainer* container) {
    const std::int64_t position = stream.Position();
    // Puts the position back on every way out, exceptions included, because AddLocked archives
    // from that position on.
    const ScopeExit keep([&] { stream.Seek(position); });
    try {
        if (container)
            return ArchiveIdentities::Read(*container);
        TMessageContainer own;
        StreamWindow data(stream, position);
        if (!own.LoadFromStream(data)) {
            ReportUnidentified(own.TypeHint(), std::string());
            return std::nullopt;
        }
        return ArchiveIdentities::Read(own);
    } catch (const std::exception& error) {
        ReportAddFailed(error);
        archive_.SetLocalFailure(true);
        return std::nullopt;
    }
}

/// The operator is asked whether an entry may be replaced with the lock let go, so that the screens and the EDI thread
/// go on meanwhile. An entry of the same identification that is stored only after the look-up is replaced, as the
/// store replaces one when nobody is asked.
TMsgListItem* EdiMessageStore::AddLocked(std::unique_lock<ArchiveLock>& lock, const Request& request,
                                         std::optional<int>& rotatedTo) {
    Stream& stream = request.stream;
    const std::string_view partnerID = request.partnerID;
    const TEDIViewMode viewMode = request.viewMode;
    const ArchiveIdentities& identities = request.identities;
    try {
        // Only the bytes from the position on count: 5000 bytes at position 200 ask for 4800.
        // Rotating comes before storing, so the new message lands in the fresh archive under index
        // 0.
        rotatedTo = RotateIfDueLocked(lock, stream.Size() - stream.Position());
        TQueryDBOverwrite queryOverwrite;
        if (request.queryOverwrite && identities.Count() > 0) {
            // The look-up uses the first identification alone, whatever the number of messages in
            // the data.
            const auto info = identities.Of(0);
            const bool listed = info && archive_.MessageInDBLocked(lock, *info, partnerID);
            bool replace = true;
            if (listed) {
                lock.unlock();
                // Takes the lock again even when the question throws; both the handler below and
                // the unlock in Add rely on it being held.
                const ScopeExit relock([&lock] { lock.lock(); });
                replace = request.queryOverwrite();
            }
            // The store gets the answer already given, so it never asks the operator while the
            // lock is held.
            queryOverwrite = [replace] { return replace; };
        }
        const OperationPtr current = SysWatch().CurrentOperation();
        const TGPID gpid = current ? current->GetGPID() : 0;
        const auto stored = archive_.StoreLocked(lock, stream, partnerID, identities, gpid, Now(), queryOverwrite);
        if (!stored)
            return nullptr;
        TMessageList* list = viewMode == TEDIViewMode::evmInbox    ? inbox_.get()
                             : viewMode == TEDIViewMode::evmOutbox ? outbox_.get()
                                                                   : nullptr;
        // For a view mode other than inbox or outbox the data is archived but has no list entry to
        // return.
        if (!list)
            return nullptr;
        // The entry of the replaced message goes first, so the list does not show the same message
        // twice.
        if (stored->replacedEntry)
            if (TMsgListItem* old = list->FindMsgLocked(lock, stored->info, partnerID, viewMode))
                list->RemoveLocked(lock, *old);
        return list->AddItemLocked(lock, 0, stored->record, viewMode, false);
    } catch (const std::exception& error) {
        ReportAddFailed(error);
        archive_.SetLocalFailure(true);
        return nullptr;
    }
}

bool EdiMessageStore::GetMessage(const TMsgListItem& item, Stream& stream) {
    // A child has no storage place of its own: its parent names the archive and the record, and
    // the child's index picks the message. Index -1 asks for the whole file.
    const TMsgListItem& record = item.Parent() ? *item.Parent() : item;
    return archive_.GetMessageFromDB(record.dbaseIdx, record.dbasePtr, item.Parent() ? item.index : -1, stream);
}

} // namespace qx5
