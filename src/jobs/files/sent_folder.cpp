/*
 * Tracks sent files from their registration until a receipt books them, in a list indexed by
 * receipt name and by file name, and in register files inside "sent". Registering a file normally
 * appends one line, while removals wait for a rewrite of the whole register. A receipt takes the
 * entry out and moves its file to the backup folder, after waiting for any move into "sent" that
 * is still going on. One mutex guards each folder's state, and a counted object shared by all
 * users of a folder path keeps two objects from writing the same register.
 */
#include "jobs/files/sent_folder.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "foundation/dates.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "jobs/files/line_value.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"
#include "platform/services.h"

#include <set>

namespace qx5 {
namespace {

constexpr std::size_t kItemCount = 5;
constexpr int kLastNamesake = 999999;

void LogFailure(const Path& folder, const std::exception& error) {
    LogFault(error, Format(Tr("Error saving flags for \"%s\": [%s] %s"), folder, GradeTag(error), error.what()));
}

} // namespace

// Validate checks the entries that Load brought in and may add booked receipts, so the older ones
// must stand in `bookedOrder_` before it runs. ReportStrays needs the entries to tell a stray from
// a registered file.
TSentFolder::TSentFolder(Path outDir) : outDir_(std::move(outDir)) {
    Load();
    LoadKeptReceipts();
    LoadBookedReceipts();
    Validate();
    ReportStrays();
}

Path TSentFolder::SentDir() const {
    return outDir_ / kSentFolder;
}

// This key joins a receipt to its file. Date "20240131", time "101500", counter 7 and virtual name
// "ORDERS" give "2024013110150000007ORDERS". Keys read from the disk are compared with newly built
// ones, so a change of format would orphan the entries already registered.
std::string TSentFolder::CreateName(const TSentFileFlags& file) {
    return Format("%s%s%05d%s", file.fileDate, file.fileTime, file.fileTimeCounter, file.virtualName);
}

// The name is written with "=" as a character to escape, since Load splits at the first one. Date,
// time, counter and virtual name are stored only as parts of that name.
std::string TSentFolder::LineOf(const Entry& entry) {
    const TSentFileFlags& file = entry.file;
    const std::vector<std::string> items = {ToLineValue(file.fileName), GPIDToString(file.fileID),
                                            std::to_string(file.fileSize), std::to_string(file.flags),
                                            ToLineValue(file.fileHash)};
    return ToLineValue(entry.name, "=") + "=" + ToCommaText(items) + "\r\n";
}

void TSentFolder::Load() {
    const Path file = ResolveCaseBlind(SentDir() / kSentRegisterName);
    if (!FileExists(file))
        return;
    const Bytes text = ReadFile(file);
    const std::size_t whole = text.rfind('\n') + 1; // a crash may have cut the last line
    // After a cut last line the next registration rewrites the register instead of appending to
    // the fragment. Without any line break rfind gives npos, and npos + 1 is 0, so nothing is
    // read; an empty file compares 0 with 0 and stays appendable.
    appendable_ = whole == text.size();
    for (const std::string& line : SplitLines(BytesView(text).substr(0, whole))) {
        const std::size_t equals = line.find('=');
        const auto items = ParseCommaText(line.substr(equals + 1));
        if (equals == line.npos || items.size() < kItemCount)
            continue;
        Entry entry{FromLineValue(line.substr(0, equals)), {}};
        entry.file.fileName = Tail(FromLineValue(items[0]), "/");
        entry.file.fileID = StringToGPIDDef(items[1], 0);
        entry.file.fileSize = StrToInt64Def(items[2], 0);
        entry.file.flags = StrToIntDef(items[3], 0);
        entry.file.fileHash = FromLineValue(items[4]);
        Put(entry);
    }
}

// The indexes are cleared first because their keys are read from the list node, which goes last.
// Only the record of a failed move is dropped: AddArrivingFile records a new arrival before Put
// erases an older entry of that file name, and Arrived must still find it. The result is the
// following entry, for loops and for inserting in the same place.
TSentFolder::Entries::iterator TSentFolder::Erase(Entries::iterator entry) {
    if (const auto arrival = arrivals_.find(entry->file.fileName);
        arrival != arrivals_.end() && !arrival->second.moving)
        arrivals_.erase(arrival);
    byName_.erase(entry->name);
    byFileName_.erase(entry->file.fileName);
    return entries_.erase(entry);
}

// Keeps both names and file names unique, so one new entry can displace two: with A=x and B=y in
// the list, putting A=y erases B, then A, and takes A's position. When Load reads the register, a
// later line thus wins over an earlier one, which lets an appended line replace an old one.
void TSentFolder::Put(const Entry& entry) {
    if (const auto sameFile = byFileName_.find(entry.file.fileName); sameFile != byFileName_.end()) {
        Erase(sameFile->second);
        changed_ = true;
    }
    auto place = entries_.end();
    if (const auto sameName = byName_.find(entry.name); sameName != byName_.end()) {
        place = Erase(sameName->second);
        changed_ = true;
    }
    byName_[entry.name] = byFileName_[entry.file.fileName] = entries_.insert(place, entry);
}

void TSentFolder::AddFileToSent(const TSentFileFlags& file, EntrySync sync) {
    std::unique_lock lock(mutex_);
    MakeRoomFor(file, lock);
    Register(file, sync);
}

void TSentFolder::AddArrivingFile(const TSentFileFlags& file, Path from, EntrySync sync) {
    std::unique_lock lock(mutex_);
    MakeRoomFor(file, lock);
    arrivals_[file.fileName] = {.from = std::move(from)};
    Register(file, sync);
}

void TSentFolder::MakeRoomFor(const TSentFileFlags& file, std::unique_lock<std::mutex>& lock) {
    if (file.flags & kSentSpecialFile)
        return;
    // A namesake still on its way into "sent" cannot be renamed yet. The wait releases the lock,
    // so the indexes are looked up only afterwards.
    arrived_.wait(lock, [&] {
        const auto arrival = arrivals_.find(file.fileName);
        return arrival == arrivals_.end() || !arrival->second.moving;
    });
    const auto namesake = byFileName_.find(file.fileName);
    const Path taken = SentDir() / file.fileName;
    // The same file, registered again or under another virtual name, takes its own place.
    if (namesake == byFileName_.end() || namesake->second->file.fileID == file.fileID ||
        namesake->second->name == CreateName(file) || !FileExists(taken))
        return;
    Entry kept = *namesake->second;
    try {
        // Numbered as received files are when their names clash; a number of its own keeps the system's running
        // number, and the lock that guards it, out of the register's lock.
        for (int number = 1; number <= kLastNamesake && kept.file.fileName == file.fileName; ++number) {
            // For "a.txt" the first try is "a.txt~000001"; if an entry has that name or the move
            // finds it taken, "a.txt~000002" follows. Success changes `kept`, which ends the loop.
            const std::string name = Format("%s~%06d", file.fileName, number);
            if (!byFileName_.contains(name) && MoveFileNoReplace(taken, SentDir() / name))
                kept.file.fileName = name;
        }
        if (kept.file.fileName == file.fileName)
            throw EOSError("MoveFile", EEXIST);
        moved_.Add(SentDir()); // on the disk before the register that names it
    } catch (const EOSError& error) {
        SysWatch().Warning(Format(Tr("\"%s\" in \"%s\" waits for its receipt, but could not make room for a file of "
                                     "that name sent since, which takes its place: %s"),
                                  file.fileName, SentDir(), SysErrorMessage(error.Code())));
        return;
    }
    Erase(namesake->second);
    Put(kept);
    // The register names it anew; an appended line would leave its old line to lose it at the next reading.
    changed_ = true;
    appendable_ = false;
}

void TSentFolder::Arrived(const std::string& fileName) {
    {
        const std::lock_guard lock(mutex_);
        const auto arrival = arrivals_.find(fileName);
        if (arrival == arrivals_.end())
            return;
        // Nothing is left to track when the file is in "sent", or when it is at neither place.
        // Otherwise the record stays with `moving` off, so that MoveFileToBackup fetches the file
        // from where it still lies.
        if (FileExists(SentDir() / fileName) || !FileExists(arrival->second.from))
            arrivals_.erase(arrival);
        else
            arrival->second.moving = false;
    }
    // All waiters share this condition variable, whichever file they wait for, so waking a single
    // one could miss the right one.
    arrived_.notify_all();
}

void TSentFolder::Register(const TSentFileFlags& file, EntrySync sync) {
    SettleMovesLocked();
    const Entry entry{CreateName(file), file};
    Put(entry);
    // Rewriting the register for each file of a large job would take quadratic time.
    if (appendable_)
        Append(entry, sync);
    // This is a second test and not an else, because a failed Append clears `appendable_`; the
    // rewrite then replaces any fragment it left. WriteLocked would do nothing without `changed_`.
    if (!appendable_) {
        changed_ = true;
        WriteLocked();
    }
}

void TSentFolder::Append(const Entry& entry, EntrySync sync) {
    try {
        TFileStreamEx file(ResolveCaseBlind(SentDir() / kSentRegisterName), FileMode::ReadWrite);
        file.WriteAt(file.Size(), LineOf(entry));
        // An entry synced by the caller is written back by that sync, on the session's lane: starting the write-back
        // here would spend on the session the time that moving the sync to the lane saves.
        if (sync == EntrySync::Now)
            file.Sync();
    } catch (const Exception&) {
        appendable_ = false;
    }
}

void TSentFolder::SyncEntries() {
    // The sync runs without the lock, so that other sessions' receipts need not wait for the disk. A register
    // written anew meanwhile was synced whole by its writer.
    Path file;
    {
        const std::lock_guard lock(mutex_);
        file = ResolveCaseBlind(SentDir() / kSentRegisterName);
    }
    try {
        TFileStreamEx(file, FileMode::ReadWrite).Sync();
    } catch (const Exception&) {
        // It is unknown which appended lines lasted, so the register is written whole from memory.
        // Should that fail too, both flags stay as set here and the next registration tries again.
        const std::lock_guard lock(mutex_);
        appendable_ = false;
        changed_ = true;
        WriteLocked();
    }
}

void TSentFolder::SettleMoves() {
    const std::lock_guard lock(mutex_);
    SettleMovesLocked();
}

void TSentFolder::SettleMovesLocked() {
    try {
        moved_.Sync();
    } catch (const std::exception& error) {
        LogFailure(SentDir(), error);
    }
}

// Under the lock, the entry goes first, then the receipt is remembered, then the file moves. A
// receipt without an entry changes nothing and gives nullopt. The register is not written here:
// `changed_` leaves that to the next write.
std::optional<TSentFileFlags> TSentFolder::MoveFileToBackup(const TSentFileFlags& receipt, FolderSync sync) {
    std::unique_lock lock(mutex_);
    const std::string name = CreateName(receipt);
    auto found = byName_.find(name);
    if (found == byName_.end())
        return std::nullopt;
    // A session that has just registered the file may still be moving it into "sent": the receipt, maybe from a
    // crossing call, takes it once it is there, so that no file is ever in "sent" without its entry.
    const std::string fileName = found->second->file.fileName;
    // Another thread may erase the entry during the wait, hence the copied file name and the
    // second lookup after it.
    arrived_.wait(lock, [&] {
        const auto arrival = arrivals_.find(fileName);
        return arrival == arrivals_.end() || !arrival->second.moving;
    });
    found = byName_.find(name);
    if (found == byName_.end())
        return std::nullopt; // another receipt for it came meanwhile
    TSentFileFlags file = found->second->file;
    // Entries read by Load have these four fields empty. The receipt matched by the name built
    // from them, so its values complete the result for the caller.
    file.virtualName = receipt.virtualName;
    file.fileDate = receipt.fileDate;
    file.fileTime = receipt.fileTime;
    file.fileTimeCounter = receipt.fileTimeCounter;
    Path from = SentDir() / file.fileName;
    // This must come before Erase, which drops the record of a failed move along with the entry.
    if (const auto arrival = arrivals_.find(file.fileName); arrival != arrivals_.end())
        from = arrival->second.from; // its move into "sent" failed
    Erase(found->second);
    changed_ = true;
    RememberBooked(name, file.fileName);
    if (!(file.flags & kSentSpecialFile)) {
        const Path to = outDir_ / kOutgoingBackupFolder / file.fileName;
        try {
            ForceDirectories(to.parent_path());
            MoveFileReplacing(from, to, sync);
            if (sync == FolderSync::ByCaller) {
                // A move between folders changes both of them, so both need the later sync.
                moved_.Add(to.parent_path());
                moved_.Add(from.parent_path());
            }
        } catch (const EOSError& error) {
            // The receipt counts all the same; the file waits where it is for the operator.
            SysWatch().Warning(Format(Tr("The receipt for \"%s\" was booked, but the file could not be moved to "
                                         "\"%s\": %s"),
                                      from, to.parent_path(), SysErrorMessage(error.Code())));
        }
    }
    return file;
}

void TSentFolder::LoadKeptReceipts() {
    const Path file = SentDir() / kKeptReceiptsName;
    if (!FileExists(file))
        return;
    const Bytes text = ReadFile(file);
    for (const std::string& line : SplitLines(BytesView(text).substr(0, text.rfind('\n') + 1))) {
        const std::size_t equals = line.find('=');
        if (equals != line.npos)
            keptReceipts_[FromLineValue(line.substr(0, equals))] = line.substr(equals + 1);
    }
}

void TSentFolder::SaveKeptReceipts() {
    Bytes text;
    for (const auto& [name, when] : keptReceipts_)
        text += ToLineValue(name, "=") + "=" + when + "\r\n";
    try {
        ForceDirectories(SentDir());
        WriteFileDurably(SentDir() / kKeptReceiptsName, text);
    } catch (const std::exception& error) {
        LogFailure(SentDir(), error);
    }
}

void TSentFolder::LoadBookedReceipts() {
    const Path file = SentDir() / kBookedReceiptsName;
    if (!FileExists(file))
        return;
    const Bytes text = ReadFile(file);
    for (const std::string& line : SplitLines(BytesView(text).substr(0, text.rfind('\n') + 1))) {
        const std::size_t equals = line.find('=');
        const auto items = equals == line.npos ? std::vector<std::string>() : ParseCommaText(line.substr(equals + 1));
        if (items.size() < 2)
            continue;
        const std::string name = FromLineValue(line.substr(0, equals));
        // The line holds the time first and the file name second, the struct the reverse. Only a
        // new name joins `bookedOrder_`; a repeated one just overwrites its value.
        if (booked_.insert_or_assign(name, TBookedReceipt{FromLineValue(items[1]), FromLineValue(items[0])}).second)
            bookedOrder_.push_back(name);
    }
}

/// Written with the register, which is on the disk before the partner hears that its receipt was taken.
void TSentFolder::RememberBooked(const std::string& name, const std::string& fileName) {
    // `booked_` and `bookedOrder_` must hold the same names, each once, because WriteLocked looks
    // up the ordered names with `at`, which throws on a gap. A name booked again gets the new file
    // name and time but keeps its old place in the order.
    if (booked_.insert_or_assign(name, TBookedReceipt{fileName, DateTimeToStrFmt("YYYY-MM-DD hh:nn:ss", qx5::Now())})
            .second)
        bookedOrder_.push_back(name);
    // With 1000 names remembered, the 1001st joins at the back and the oldest leaves both
    // containers.
    while (bookedOrder_.size() > kBookedRemembered) {
        booked_.erase(bookedOrder_.front());
        bookedOrder_.pop_front();
    }
    bookedChanged_ = true;
}

void TSentFolder::NoteBooked(const TSentFileFlags& receipt, const std::string& fileName) {
    const std::lock_guard lock(mutex_);
    RememberBooked(CreateName(receipt), fileName);
    changed_ = true;
}

std::optional<TBookedReceipt> TSentFolder::FindBooked(const TSentFileFlags& receipt) {
    const std::lock_guard lock(mutex_);
    const auto found = booked_.find(CreateName(receipt));
    return found == booked_.end() ? std::nullopt : std::optional(found->second);
}

bool TSentFolder::KeepReceipt(const TSentFileFlags& receipt) {
    const std::lock_guard lock(mutex_);
    // try_emplace leaves an existing value alone, so a repeated receipt keeps the time of the
    // first and causes no write.
    if (!keptReceipts_.try_emplace(CreateName(receipt), DateTimeToStrFmt("YYYY-MM-DD hh:nn:ss", qx5::Now())).second)
        return false;
    SaveKeptReceipts();
    return true;
}

bool TSentFolder::TakeKeptReceipt(const TSentFileFlags& offer) {
    const std::lock_guard lock(mutex_);
    if (keptReceipts_.erase(CreateName(offer)) == 0)
        return false;
    SaveKeptReceipts();
    return true;
}

bool TSentFolder::WithdrawFile(const TSentFileFlags& file) {
    const std::lock_guard lock(mutex_);
    const auto found = byName_.find(CreateName(file));
    if (found == byName_.end())
        return false;
    const std::string name = found->second->file.fileName;
    Erase(found->second);
    changed_ = true;
    DeleteFile(SentDir() / name);
    return true;
}

void TSentFolder::Validate() {
    const std::lock_guard lock(mutex_);
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        const auto arrival = arrivals_.find(entry->file.fileName);
        // A special file's entry stays without a look at the disk, and a file still moving keeps
        // its entry though it is not there yet. After a failed move neither applies, so the entry
        // goes unless "sent" has the file.
        const bool holds = (entry->file.flags & kSentSpecialFile) || FileExists(SentDir() / entry->file.fileName) ||
                           (arrival != arrivals_.end() && arrival->second.moving);
        // A file that went on to "backup" with its entry still here was booked by a receipt just before a kill, whose
        // answer may never have reached the partner: the receipt, sent again, is to be known.
        if (!holds && FileExists(outDir_ / kOutgoingBackupFolder / entry->file.fileName))
            RememberBooked(entry->name, entry->file.fileName);
        entry = holds ? std::next(entry) : Erase(entry);
    }
}

void TSentFolder::ReportStrays() {
    const std::lock_guard lock(mutex_);
    std::vector<FileInfo> files;
    try {
        files = ListFolder(SentDir());
    } catch (const EOSError&) {
        return; // what cannot be read is reported by the moves
    }
    // Once a program run is enough.
    static std::mutex reportedMutex;
    // Shared by the objects of all folders, so opening a folder again does not repeat its
    // warnings. It needs a mutex of its own, as `mutex_` guards a single folder.
    static std::set<Path> reported;
    const std::lock_guard once(reportedMutex);
    for (const FileInfo& file : files) {
        if (byFileName_.contains(file.name) || !reported.insert(SentDir() / file.name).second)
            continue;
        SysWatch().Warning(Format(Tr("\"%s\" is in \"%s\" without its entry in the register, so that no receipt "
                                     "can book it. Check with the partner whether it arrived; then move it to "
                                     "\"%s\", or back to send it again."),
                                  file.name, SentDir(), outDir_ / kOutgoingBackupFolder));
    }
}

void TSentFolder::UpdateFile() {
    const std::lock_guard lock(mutex_);
    WriteLocked();
}

void TSentFolder::WriteLocked() {
    SettleMovesLocked();
    if (!changed_)
        return;
    Bytes text;
    for (const Entry& entry : entries_)
        text += LineOf(entry);
    try {
        ForceDirectories(SentDir());
        // Booked receipts reach the disk before the register loses their entries. After a stop
        // between the two writes, the next start finds the old entry and already knows the
        // receipt; in the reverse order both could be gone.
        if (bookedChanged_) {
            Bytes booked;
            for (const std::string& name : bookedOrder_) {
                const TBookedReceipt& receipt = booked_.at(name);
                booked += ToLineValue(name, "=") + "=" +
                          ToCommaText(
                              std::vector<std::string>{ToLineValue(receipt.bookedAt), ToLineValue(receipt.fileName)}) +
                          "\r\n";
            }
            WriteFileDurably(SentDir() / kBookedReceiptsName, booked);
            bookedChanged_ = false;
        }
        WriteFileDurably(ResolveCaseBlind(SentDir() / kSentRegisterName), text);
        // A failed write skips this, so `changed_` stays set and the next call tries again.
        changed_ = false;
        appendable_ = true;
    } catch (const std::exception& error) {
        LogFailure(SentDir(), error);
    }
}

TAllSentFolders& AllSentFolders() {
    return Service<TAllSentFolders>();
}

std::shared_ptr<TSentFolder> TAllSentFolders::GetSentFolder(const Path& outDir) {
    // The added "" gives a trailing separator, so "data/out", "data/out/" and "data/./out" all
    // become "data/out/" and share one object.
    const Path key = (outDir / "").lexically_normal();
    const std::lock_guard lock(mutex_);
    OpenFolder& open = folders_[key];
    // Loading under the lock keeps two callers from loading the same folder. If the constructor
    // throws, the count stays 0 and the next call tries again.
    if (!open.folder)
        open.folder = std::make_unique<TSentFolder>(key);
    ++open.openCount;
    // The pointer does not own the folder, `folders_` does; its deleter only gives one use back.
    return {open.folder.get(), [this, key](TSentFolder*) { PutSentFolder(key); }};
}

// Each returned use writes the changes, and the last one also removes the object. The lock spans
// both steps, so a new opening cannot read the register before it is written.
void TAllSentFolders::PutSentFolder(const Path& key) {
    const std::lock_guard lock(mutex_);
    OpenFolder& open = folders_.at(key);
    const bool last = --open.openCount == 0;
    if (last)
        open.folder->Validate();
    open.folder->UpdateFile();
    if (last)
        folders_.erase(key);
}

} // namespace qx5
