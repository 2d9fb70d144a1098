#include "ediprocessing/message_archive.h"

#include "ediprocessing/archived_message_reader.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "foundation/db/db_manager.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"
#include "platform/scope_exit.h"

#include <set>

namespace qx5 {
namespace {

constexpr FieldType Character = FieldType::Character, Numeric = FieldType::Numeric, Stamp = FieldType::DateTime;
namespace f = msglog;

const TDataBaseField kMessageLog[] = {
    {"TDATE", Character, 6},      {"SENDER", Character, 80},    {"TYP", Character, 20},    {"STARTIDX", Numeric, 10},
    {"ENDIDX", Numeric, 10},      {"ID1", Character, 14},       {"CUSTNO", Character, 35}, {"RECEIVER", Character, 80},
    {"ID2", Character, 14},       {"MSGCOUNT", Numeric, 5},     {"GPID", Character, 20},   {"SRCDATE", Stamp},
    {"SRCEXTRA", Character, 255}, {"PRNSTATE", Numeric, 1},     {"PRNWHEN", Stamp},        {"SNDSTATE", Numeric, 1},
    {"SNDWHEN", Stamp},           {"SNDEXTRA", Character, 255}, {"XRPSTATE", Numeric, 1},  {"XRPWHEN", Stamp},
    {"XRPEXTRA", Character, 80},  {"EXPSTATE", Numeric, 1},     {"EXPWHEN", Stamp},        {"EXPEXTRA", Character, 255},
};

struct MasterTable {
    std::string_view name;
    std::vector<TDataBaseField> fields;
};

const MasterTable kMasterTables[] = {
    {"Abladestelle.dbf", {{"KDNR", Character, 9}, {"ASKURZ", Character, 5}, {"ASLANG", Character, 40}}},
    {"FrachtF.dbf", {{"KDNR", Character, 9}, {"FNR", Character, 14}, {"FNAME", Character, 14}}},
    {"KdAdressen.dbf",
     {{"KDNR", Character, 14},
      {"NAME_1", Character, 35},
      {"NAME_2", Character, 35},
      {"STR", Character, 35},
      {"PLZORT", Character, 35},
      {"EXTRA", Character, 35},
      {"FAX", Character, 25},
      {"RE_NAME1", Character, 35},
      {"RE_NAME2", Character, 35},
      {"RE_STR", Character, 35},
      {"RE_ORT", Character, 35},
      {"TEL", Character, 25}}},
    {"Lagerort.dbf", {{"KDNR", Character, 9}, {"LOKURZ", Character, 7}, {"LOLANG", Character, 40}}},
    {"Packmittel.dbf", {{"PACKNR", Character, 22}, {"PACKKG", Numeric, 14, 3}}},
    {"SachnrKunde.dbf",
     {{"KDNR", Character, 9}, {"SACHNR", Character, 22}, {"SACHBEZ", Character, 32}, {"KGJEME", Numeric, 14, 3}}},
};

constexpr int kMemoBlockSize = 400;
constexpr std::string_view kTable = "MessageLog.dbf";
constexpr std::string_view kData = "Messages.dat";
constexpr std::string_view kBackup = "Backup";

std::string AddFailed(std::string_view reason) {
    return Tr("Adding message to archive failed.") + " " + std::string(reason);
}

/// What the table keeps of a value: cut to the field's width, without trailing blanks.
AnsiString Stored(AnsiView value, int width) {
    AnsiString kept(value.substr(0, static_cast<std::size_t>(width)));
    while (!kept.empty() && kept.back() == ' ')
        kept.pop_back();
    return kept;
}

int WidthOf(std::string_view name) {
    return std::ranges::find(kMessageLog, name, &TDataBaseField::name)->width;
}

void WriteIdentification(TDataBase& table, const UniqueInfo& info, std::string_view partnerID) {
    table.Field(f::TDATE).SetAsString(info.date);
    table.Field(f::SENDER).SetAsString(AsAnsi(partnerID));
    table.Field(f::TYP).SetAsString(info.type);
    table.Field(f::ID1).SetAsString(info.id1);
    table.Field(f::CUSTNO).SetAsString(info.custNo);
    table.Field(f::ID2).SetAsString(info.id2);
}

/// A record as new: no states, times or texts.
void ClearStates(TDataBase& table) {
    for (const std::string_view state : {f::PRNSTATE, f::SNDSTATE, f::XRPSTATE, f::EXPSTATE})
        table.Field(state).SetAsInt(0);
    for (const std::string_view when : {f::PRNWHEN, f::SNDWHEN, f::XRPWHEN, f::EXPWHEN})
        table.Field(when).SetAsDateTime({});
    for (const std::string_view text : {f::SRCEXTRA, f::SNDEXTRA, f::XRPEXTRA, f::EXPEXTRA})
        table.Field(text).SetAsString({});
}

/// Writes the record into its slot: the one it reuses, or a new one at the end, whose number must be `expected`.
void SaveInto(TDataBase& table, RecNo reuse, RecNo expected) {
    table.SetDeleted(false);
    table.SaveSet();
    if (reuse == 0 && table.GetRecNo() != expected)
        throw Exception(
            Format("The archive table grew by another hand (record %d in place of %d).", table.GetRecNo(), expected));
}

} // namespace

TMessageArchive::TMessageArchive(Path folder) : folder_(std::move(folder)) {}

TMessageArchive::~TMessageArchive() = default;

Path TMessageArchive::TableFile(int dbIndex) const {
    if (dbIndex <= 0)
        return ResolveCaseBlind(folder_ / kTable);
    return ResolveCaseBlind(folder_ / kBackup / Format("MessageLog%d.dbf", dbIndex));
}

Path TMessageArchive::DataFile(int dbIndex) const {
    if (dbIndex <= 0)
        return ResolveCaseBlind(folder_ / kData);
    return ResolveCaseBlind(folder_ / kBackup / Format("Messages%d.dat", dbIndex));
}

std::vector<std::string_view> MasterTableNames() {
    std::vector<std::string_view> names;
    for (const MasterTable& master : kMasterTables)
        names.push_back(master.name);
    return names;
}

bool TMessageArchive::AllFilesAvailable() {
    const std::lock_guard lock(mutex_);
    try {
        ForceDirectories(folder_);
    } catch (const EOSError& error) {
        SysWatch().Error(Format(Tr("Error creating directory \"%s\": %s"), folder_.native(), error.what()));
    }
    try {
        FinishInterruptedRotation();
        if (!FileExists(TableFile(0)))
            TDataBase::CreateTable(TableFile(0), kMessageLog, kMemoBlockSize);
        for (const MasterTable& master : kMasterTables)
            if (!FileExists(ResolveCaseBlind(folder_ / master.name)))
                TDataBase::CreateTable(folder_ / master.name, master.fields, kMemoBlockSize);
        return true;
    } catch (const std::exception& error) {
        LogFault(error, Format(Tr("Error creating database: [%s] %s"), GradeTag(error), error.what()));
        return false;
    }
}

/// A rotation renames the table first and then the data file. When it broke off in between, the data file follows.
void TMessageArchive::FinishInterruptedRotation() {
    if (FileExists(TableFile(0)) || !FileExists(DataFile(0)))
        return;
    for (int n = 1; FileExists(TableFile(n)); ++n)
        if (!FileExists(TableFile(n + 1)) && !FileExists(DataFile(n))) {
            MoveFile(DataFile(0), folder_ / kBackup / Format("Messages%d.dat", n));
            SysWatch().Warning(Format(Tr("The rotation of the message archive into \"%s\" was interrupted and has "
                                         "now been completed."),
                                      TableFile(n).native()));
        }
}

TFileStreamEx& TMessageArchive::OpenDataFile() {
    if (!dataFile_)
        dataFile_ = std::make_unique<TFileStreamEx>(folder_ / kData, FileMode::OpenAlways);
    return *dataFile_;
}

TFileStreamEx& TMessageArchive::DataFileOf(const ArchiveLockHeld& /*held*/, int dbIndex,
                                           std::unique_ptr<TFileStreamEx>& backupFile) {
    if (dbIndex <= 0)
        return OpenDataFile();
    backupFile = std::make_unique<TFileStreamEx>(DataFile(dbIndex), FileMode::Read);
    return *backupFile;
}

void TMessageArchive::CloseDataFile() {
    const std::lock_guard lock(mutex_);
    CloseDataFileLocked(lock);
}

void TMessageArchive::CloseDataFileLocked(const ArchiveLockHeld& /*held*/) {
    dataFile_.reset();
}

bool TMessageArchive::RotationDue(std::int64_t bytes, int maxEntries, std::int64_t maxBytes) {
    const std::lock_guard lock(mutex_);
    return RotationDueLocked(lock, bytes, maxEntries, maxBytes);
}

bool TMessageArchive::RotationDueLocked(const ArchiveLockHeld& /*held*/, std::int64_t bytes, int maxEntries,
                                        std::int64_t maxBytes) {
    const RecNo records = TDataBase(TableFile(0), DBMode::Read).GetSetCount();
    if (records >= maxEntries) {
        SysWatch().Status(Format(Tr("Limit for maximum archive entries exceeded (%d)"), records));
        return true;
    }
    const auto stat = StatFile(DataFile(0));
    const std::int64_t size = dataFile_ ? dataFile_->Size() : stat ? stat->size : 0;
    if ((dataFile_ || stat) && size + bytes > maxBytes) {
        SysWatch().Status(Format(Tr("Size limit for message archive exceeded (%s)"), FileSizeToString(size)));
        return true;
    }
    return false;
}

int TMessageArchive::BackupMessageLog() {
    const std::lock_guard lock(mutex_);
    return BackupMessageLogLocked(lock);
}

int TMessageArchive::BackupMessageLogLocked(const ArchiveLockHeld& held) {
    const Path backup = folder_ / kBackup;
    try {
        ForceDirectories(backup);
    } catch (const EOSError& error) {
        SysWatch().Warning(Format(Tr("Error creating backup of message archive: Error creating backup directory (%s)."),
                                  error.what()));
        return -1;
    }
    CloseDataFileLocked(held);
    index_.reset();
    DBMan().DoCleanup();
    int n = 1;
    while (FileExists(TableFile(n)) || FileExists(DataFile(n)))
        ++n;
    const Path table = backup / Format("MessageLog%d.dbf", n);
    SysWatch().Status(Format(Tr("Backing up message archive as \"%s\""), table.native()));
    try {
        if (!FileExists(DataFile(0)))
            TFileStreamEx(folder_ / kData, FileMode::Create).Sync();
        // Renaming keeps the records where they are, so a rotation costs the same however large the archive is.
        MoveFile(TableFile(0), table);
        MoveFile(DataFile(0), backup / Format("Messages%d.dat", n));
        SyncFolder(backup);
        TDataBase::CreateTable(folder_ / kTable, kMessageLog, kMemoBlockSize);
        SyncFolder(folder_);
    } catch (const std::exception& error) {
        SysWatch().Warning(
            Format(Tr("Error creating backup of message archive: [%s] %s"), GradeTag(error), error.what()));
        FinishInterruptedRotation();
        if (FileExists(table) && !FileExists(TableFile(0)) && !FileExists(DataFile(n)))
            MoveFile(table, folder_ / kTable);
        return -1;
    }
    for (const std::string& cache : DirContent(folder_, "messagelog*.cqy"))
        DeleteFile(folder_ / cache);
    return n;
}

TMessageArchive::Key TMessageArchive::KeyOf(const UniqueInfo& info, std::string_view partnerID) {
    const AnsiString parts[] = {Stored(info.date, WidthOf(f::TDATE)),    Stored(info.id1, WidthOf(f::ID1)),
                                Stored(info.custNo, WidthOf(f::CUSTNO)), Stored(info.type, WidthOf(f::TYP)),
                                Stored(info.id2, WidthOf(f::ID2)),       Stored(AsAnsi(partnerID), WidthOf(f::SENDER))};
    Key key;
    for (const AnsiString& part : parts)
        key.append(AsBytes(part)).push_back('\x01');
    return key;
}

void TMessageArchive::LoadIndex(TDataBase& table) {
    if (index_)
        return;
    index_.emplace();
    for (bool more = table.GetFirstSet(); more; more = table.GetNextSet()) {
        if (table.Field(f::STARTIDX).GetAsInt() < 0) // children are found through their parent
            continue;
        const UniqueInfo info{.date = table.Field(f::TDATE).GetAsString(),
                              .custNo = table.Field(f::CUSTNO).GetAsString(),
                              .id1 = table.Field(f::ID1).GetAsString(),
                              .id2 = table.Field(f::ID2).GetAsString(),
                              .type = table.Field(f::TYP).GetAsString()};
        index_->try_emplace(KeyOf(info, AsBytes(table.Field(f::SENDER).GetAsString())), table.GetRecNo());
    }
}

std::optional<RecNo> TMessageArchive::MessageInDB(const UniqueInfo& info, std::string_view partnerID, int dbIndex) {
    const std::lock_guard lock(mutex_);
    return MessageInDBLocked(lock, info, partnerID, dbIndex);
}

std::optional<RecNo> TMessageArchive::MessageInDBLocked(const ArchiveLockHeld& /*held*/, const UniqueInfo& info,
                                                        std::string_view partnerID, int dbIndex) {
    if (!FileExists(TableFile(dbIndex)))
        return std::nullopt;
    TDataBase table(TableFile(dbIndex), DBMode::Read);
    const Key key = KeyOf(info, partnerID);
    if (dbIndex <= 0) {
        LoadIndex(table);
        const auto found = index_->find(key);
        return found == index_->end() ? std::nullopt : std::optional(found->second);
    }
    for (bool more = table.GetFirstSet(); more; more = table.GetNextSet()) {
        const UniqueInfo stored{.date = table.Field(f::TDATE).GetAsString(),
                                .custNo = table.Field(f::CUSTNO).GetAsString(),
                                .id1 = table.Field(f::ID1).GetAsString(),
                                .id2 = table.Field(f::ID2).GetAsString(),
                                .type = table.Field(f::TYP).GetAsString()};
        if (table.Field(f::STARTIDX).GetAsInt() >= 0 &&
            KeyOf(stored, AsBytes(table.Field(f::SENDER).GetAsString())) == key)
            return table.GetRecNo();
    }
    return std::nullopt;
}

/// The children of a parent record, in their order. The walk stops at a record that is no child of this parent, and
/// at one that it has seen, so that a damaged chain cannot take another interchange's records.
std::vector<RecNo> TMessageArchive::ChainOf(TDataBase& table, RecNo parent) {
    std::vector<RecNo> chain;
    table.LoadSet(parent);
    const AnsiString first = table.Field(f::RECEIVER).GetAsString();
    if (first.empty() || !IsValidIntStr(first))
        return chain;
    std::set<RecNo> seen{parent};
    for (RecNo next = StrToInt64(first); next > 0 && next <= table.GetSetCount() && seen.insert(next).second;) {
        table.LoadSet(next);
        if (table.GetDeleted() || table.Field(f::STARTIDX).GetAsInt() != -parent)
            break;
        chain.push_back(next);
        next = -table.Field(f::ENDIDX).GetAsInt();
    }
    return chain;
}

std::int64_t TMessageArchive::AppendData(Stream& data) {
    TFileStreamEx& file = OpenDataFile();
    const std::int64_t offset = file.Size();
    try {
        file.Seek(offset);
        CopyStream(data, file);
        file.Sync();
    } catch (...) {
        file.SetSize(offset);
        throw;
    }
    return offset;
}

std::optional<ArchivedMessage> TMessageArchive::Store(Stream& data, std::string_view partnerID,
                                                      const ArchiveIdentities& identities, TGPID gpid, DateTime now,
                                                      const TQueryDBOverwrite& queryOverwrite) {
    const std::lock_guard lock(mutex_);
    return StoreLocked(lock, data, partnerID, identities, gpid, now, queryOverwrite);
}

std::optional<ArchivedMessage> TMessageArchive::StoreLocked(const ArchiveLockHeld& held, Stream& data,
                                                            std::string_view partnerID,
                                                            const ArchiveIdentities& identities, TGPID gpid,
                                                            DateTime now, const TQueryDBOverwrite& queryOverwrite) {
    const std::int64_t start = data.Position();
    const ScopeExit rewind([&data] { data.Seek(0); });
    lastStoreFailedLocally_ = false;
    try {
        if (identities.Count() == 0) {
            SysWatch().Error(AddFailed(Tr("No (identifiable) message to add found in data.")));
            return std::nullopt;
        }
        const auto info = identities.Of(0);
        if (!info) {
            SysWatch().Error(AddFailed(Tr("Unable to extract information for unique identification of message.")));
            return std::nullopt;
        }
        SysWatch().Status(Format(Tr("Extracted unique identification data: \"%s\", \"%s\", \"%s\", \"%s\", \"%s\""),
                                 info->date, info->custNo, info->id1, info->id2, info->type));

        TDataBase table(TableFile(0), DBMode::Write);
        LoadIndex(table);
        const int count = identities.Count();
        std::vector<RecNo> reuse; // parent first, then its children
        ArchivedMessage result{.record = 0, .info = *info};
        if (const auto existing = MessageInDBLocked(held, *info, partnerID)) {
            const std::string same = Tr("A message with same identification data already exists in archive.");
            if (queryOverwrite && !queryOverwrite()) {
                SysWatch().Error(same + " " + Tr("Replace aborted by user."));
                return std::nullopt;
            }
            SysWatch().Hint(same + " " + Tr("Replacing existing archive entry."));
            reuse.push_back(*existing);
            std::ranges::copy(ChainOf(table, *existing), std::back_inserter(reuse));
            result.replacedEntry = true;
        }

        // Each record's number is known before any is written, so every record is written once.
        const std::size_t needed = count > 1 ? static_cast<std::size_t>(count) + 1 : 1;
        std::vector<RecNo> slots(reuse.begin(),
                                 reuse.begin() + static_cast<std::ptrdiff_t>(std::min(needed, reuse.size())));
        for (RecNo next = table.GetSetCount() + 1; slots.size() < needed; ++next)
            slots.push_back(next);
        const auto reused = [&](std::size_t slot) { return slot < reuse.size() ? reuse[slot] : 0; };
        const auto place = [&](std::size_t slot) {
            if (reused(slot) != 0)
                table.LoadSet(reused(slot));
            else
                table.NewSet();
        };

        data.Seek(start);
        const std::int64_t offset = AppendData(data);
        const std::int64_t length = data.Position() - start;
        SysWatch().Status(Format(Tr("%d bytes added to archive."), length), 1);

        // Children whose identification cannot be read are left out, so the chain is made of those that can.
        std::vector<std::pair<int, UniqueInfo>> children;
        for (int i = 0; count > 1 && i < count; ++i) {
            if (auto child = identities.Of(i))
                children.emplace_back(i, std::move(*child));
            else
                SysWatch().Error(AddFailed(Tr("Error reading data for identification.")));
        }
        slots.resize(count > 1 ? children.size() + 1 : 1);

        place(0);
        WriteIdentification(table, *info, partnerID);
        table.Field(f::STARTIDX).SetAsInt(offset);
        table.Field(f::ENDIDX).SetAsInt(length);
        table.Field(f::RECEIVER).SetAsString(slots.size() > 1 ? AsAnsi(std::to_string(slots[1])) : AnsiView());
        // Without a single child that could be read, the interchange is archived as one message, which the lists take.
        table.Field(f::MSGCOUNT).SetAsInt(count > 1 && children.empty() ? 1 : count);
        table.Field(f::GPID).SetAsString(AsAnsi(GPIDToString(gpid)));
        table.Field(f::SRCDATE).SetAsDateTime(now);
        ClearStates(table);
        SaveInto(table, reused(0), slots[0]);

        for (std::size_t c = 0; c < children.size(); ++c) {
            const std::size_t slot = c + 1;
            place(slot);
            WriteIdentification(table, children[c].second, partnerID);
            table.Field(f::STARTIDX).SetAsInt(-slots[0]);
            table.Field(f::ENDIDX).SetAsInt(slot + 1 < slots.size() ? -slots[slot + 1] : 0);
            table.Field(f::RECEIVER).SetAsString({});
            table.Field(f::MSGCOUNT).SetAsInt(-children[c].first);
            table.Field(f::GPID).SetAsString(AsAnsi(GPIDToString(gpid)));
            table.Field(f::SRCDATE).SetAsDateTime(now);
            ClearStates(table);
            SaveInto(table, reused(slot), slots[slot]);
        }
        for (std::size_t left = slots.size(); left < reuse.size(); ++left) {
            table.LoadSet(reuse[left]);
            table.SetDeleted(true);
            table.SaveSet();
        }
        result.record = slots[0];
        (*index_)[KeyOf(*info, partnerID)] = slots[0];
        return result;
    } catch (const std::exception& error) {
        index_.reset(); // what was written before the failure is read again
        lastStoreFailedLocally_ = true;
        LogFault(error, AddFailed(Format(Tr("A fatal error occurred: [%s] %s"), GradeTag(error), error.what())));
        return std::nullopt;
    }
}

bool TMessageArchive::GetMessageFromDB(int dbIndex, RecNo record, int msgIndex, Stream& target) {
    return ArchivedMessageReader(*this).GetMessageFromDB(dbIndex, record, msgIndex, target);
}

void TMessageArchive::ReadMessages(std::span<const ArchiveMessageRef> messages, const ArchiveMessageVisitor& visit) {
    ArchivedMessageReader(*this).ReadMessages(messages, visit);
}

} // namespace qx5
