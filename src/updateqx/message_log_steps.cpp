#include "updateqx/message_log_steps.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "foundation/dates.h"
#include "foundation/db/data_base.h"
#include "foundation/db/db_manager.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/scope_exit.h"

namespace qx5 {
namespace {

constexpr std::string_view kLiveTable = "$DBASE$\\MessageLog.dbf";
constexpr std::string_view kTemplateTable = "$DBASE$\\EmptyML.dbf";
constexpr std::string_view kBackupFolder = "$DBASE$\\Backup";
constexpr std::string_view kBackupMask = "MessageLog*.dbf";

constexpr FieldType Character = FieldType::Character, Numeric = FieldType::Numeric, Stamp = FieldType::DateTime;

const TDataBaseField kGpidField{"GPID", Character, 20};
const TDataBaseField kMsgCountField{"MSGCOUNT", Numeric, 5};
constexpr std::string_view kSrcDate = "SRCDATE";

/// The fields of the message list, in the order in which they are added.
const TDataBaseField kMessageListFields[] = {
    kGpidField,
    {"SRCDATE", Stamp},
    {"SRCEXTRA", Character, 255},
    {"PRNSTATE", Numeric, 1},
    {"PRNWHEN", Stamp},
    {"SNDSTATE", Numeric, 1},
    {"SNDWHEN", Stamp},
    {"SNDEXTRA", Character, 255},
    {"XRPSTATE", Numeric, 1},
    {"XRPWHEN", Stamp},
    {"XRPEXTRA", Character, 80},
    {"EXPSTATE", Numeric, 1},
    {"EXPWHEN", Stamp},
    {"EXPEXTRA", Character, 255},
};

std::optional<Path> Existing(std::string_view storedPath) {
    return FindCaseBlind(DirMan().Decode(storedPath));
}

std::vector<MessageLogTable> Backups() {
    std::vector<MessageLogTable> tables;
    const auto folder = Existing(kBackupFolder);
    if (!folder)
        return tables;
    for (const FileInfo& file : ListFolder(*folder, kBackupMask))
        tables.push_back({*folder / file.name, file.name});
    return tables;
}

bool HasField(const Path& table, std::string_view name) {
    const TDataBase base(table, DBMode::Read);
    return base.GetFieldByName(name) != nullptr;
}

void AddField(const Path& table, const TDataBaseField& field) {
    TDataBase base(table, DBMode::Write);
    base.ExtendDataBase(field);
}

/// TDATE holds "YYMMDD"; two-digit years are 1950 to 2049.
void ConvertDates(TDataBase& table) {
    TDBField& date = table.Field("TDATE");
    TDBField& source = table.Field(kSrcDate);
    for (RecNo number = 1; number <= table.GetSetCount(); ++number) {
        table.LoadSet(number);
        if (const auto parsed = StrToDateTimeFmt("YYMMDD", AsBytes(date.GetAsString())))
            source.SetAsDateTime(*parsed);
        else
            source.SetAsString("");
        table.SaveSet();
    }
}

} // namespace

std::vector<MessageLogTable> ExistingMessageLogs() {
    std::vector<MessageLogTable> tables;
    if (const auto live = Existing(kLiveTable))
        tables.push_back({*live, "MessageLog"});
    if (const auto empty = Existing(kTemplateTable))
        tables.push_back({*empty, "EmptyML"});
    for (MessageLogTable& backup : Backups())
        tables.push_back(std::move(backup));
    return tables;
}

bool TDBUpdaterBase::CheckAllMessageLogs(const char* failureFormat, const char* successText, const TableCheck& check) {
    for (const MessageLogTable& table : ExistingMessageLogs())
        if (!check(table.file)) {
            SysWatch().Warning(Format(TrUpdater(failureFormat), table.label));
            return false;
        }
    SysWatch().Status(TrUpdater(successText));
    return true;
}

void TDBUpdaterBase::UpdateAllMessageLogs(const char* format, const TableUpdate& update) {
    for (const MessageLogTable& table : ExistingMessageLogs()) {
        try {
            update(table.file);
        } catch (const std::exception& error) {
            SysWatch().Error(Format(TrUpdater("Fatal error while updating \"%s\": %s"), table.label, error.what()));
            return;
        }
        SysWatch().Status(Format(TrUpdater(format), table.label));
    }
}

bool TUpdateMsgLogDbf::IsUpToDate() {
    return CheckAllMessageLogs(TrUpdaterNoop("%s is missing field GPID"),
                               TrUpdaterNoop("GPID present in all data bases"),
                               [](const Path& table) { return HasField(table, kGpidField.name); });
}

void TUpdateMsgLogDbf::Execute() {
    UpdateAllMessageLogs(TrUpdaterNoop("GPID added to %s"), [](const Path& table) { AddField(table, kGpidField); });
}

bool TUpdateMsgLogDbf::Verify() {
    return CheckAllMessageLogs(TrUpdaterNoop("%s is missing field GPID"), TrUpdaterNoop("GPID added to all data bases"),
                               [](const Path& table) { return HasField(table, kGpidField.name); });
}

bool TUpdateMsgLogDbf_MsgCount::IsUpToDate() {
    return CheckAllMessageLogs(TrUpdaterNoop("%s is missing field MSGCOUNT"),
                               TrUpdaterNoop("Field MSGCOUNT present in all data bases"),
                               [](const Path& table) { return HasField(table, kMsgCountField.name); });
}

void TUpdateMsgLogDbf_MsgCount::Execute() {
    UpdateAllMessageLogs(TrUpdaterNoop("MSGCOUNT added to %s"),
                         [](const Path& table) { AddField(table, kMsgCountField); });
}

bool TUpdateMsgLogDbf_MsgCount::Verify() {
    return CheckAllMessageLogs(TrUpdaterNoop("%s is missing field MSGCOUNT"),
                               TrUpdaterNoop("Field MSGCOUNT added to all data bases"),
                               [](const Path& table) { return HasField(table, kMsgCountField.name); });
}

bool TMsgLogDBUpdater2::HasSrcDate(const Path& table) {
    return HasField(table, kSrcDate);
}

bool TMsgLogDBUpdater2::IsUpToDate() {
    bool upToDate = true;
    if (const auto live = Existing(kLiveTable)) {
        upToDate = HasSrcDate(*live);
        SysWatch().Status(upToDate ? TrUpdater("MsgList-Update already applied to MessageLog.")
                                   : TrUpdater("MsgList-Update needed for MessageLog"));
    } else {
        SysWatch().Status(TrUpdater("MessageLog not found."));
    }
    if (upToDate)
        if (const auto empty = Existing(kTemplateTable)) {
            upToDate = HasSrcDate(*empty);
            SysWatch().Status(upToDate ? TrUpdater("MsgList-Update already applied to EmptyML.")
                                       : TrUpdater("MsgList-Updated needed for EmptyML"));
        }
    // A backup that an earlier run could not finish is still to be done.
    for (const MessageLogTable& backup : Backups())
        upToDate = upToDate && HasSrcDate(backup.file);
    return upToDate;
}

void TMsgLogDBUpdater2::Execute() {
    failed_ = false;
    if (const auto live = Existing(kLiveTable))
        failed_ |= !UpdateTable(*live, true);
    // The template is made by the message archive when it needs one; a missing one is nothing to update.
    if (const auto empty = Existing(kTemplateTable))
        failed_ |= !UpdateTable(*empty, false);
    if (Existing(kBackupFolder)) {
        SysWatch().Status(TrUpdater("Updating DB backups"));
        for (const MessageLogTable& backup : Backups())
            failed_ |= !UpdateTable(backup.file, true);
    }
}

bool TMsgLogDBUpdater2::UpdateTable(const Path& table, bool convertDates) {
    const std::string name = table.filename().string();
    SysWatch().Status(Format(TrUpdater("Updating %s"), name));
    const Path copy = HiddenTempName(table.parent_path());
    const ScopeExit removeCopy([&] {
        DBMan().DoCleanup();
        std::error_code ignored;
        std::filesystem::remove(copy, ignored);
    });
    try {
        CopyFileReplacing(table, copy);
        {
            TDataBase base(copy, DBMode::Write);
            const bool hadSrcDate = base.GetFieldByName(kSrcDate) != nullptr;
            for (const TDataBaseField& field : kMessageListFields)
                base.ExtendDataBase(field);
            if (convertDates && !hadSrcDate)
                ConvertDates(base);
        }
        DBMan().DoCleanup();
        MoveFileReplacing(copy, table);
    } catch (const std::exception& error) {
        SysWatch().Error(Format(TrUpdater("Fatal error while updating \"%s\": %s"), name, error.what()));
        return false;
    }
    SysWatch().Status(Format(TrUpdater("MsgList-Update applied to %s."), name));
    return true;
}

bool TMsgLogDBUpdater2::Verify() {
    bool complete = !failed_;
    if (const auto live = Existing(kLiveTable); live && !HasSrcDate(*live)) {
        SysWatch().Warning(TrUpdater("MessageLog is missing field SRCDATE"));
        complete = false;
    }
    if (const auto empty = Existing(kTemplateTable); empty && !HasSrcDate(*empty)) {
        SysWatch().Warning(TrUpdater("EmptyML is missing field SRCDATE"));
        complete = false;
    }
    for (const MessageLogTable& backup : Backups())
        if (!HasSrcDate(backup.file)) {
            SysWatch().Warning(Format(TrUpdater("%s is missing field SRCDATE"), backup.label));
            complete = false;
        }
    if (complete)
        SysWatch().Status(TrUpdater("All MessageLog updates verified"));
    return complete;
}

} // namespace qx5
