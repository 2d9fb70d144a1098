#pragma once

#include "common/oplog/gpid.h"
#include "common/partners/partner_info.h"
#include "common/transfer/transport.h"
#include "foundation/db/data_base.h"

#include <optional>
#include <span>
#include <vector>

namespace qx5 {

/// A file for a send job.
struct FileToSend {
    std::string name; ///< relative to the partner's outgoing folder
    TGPID fileId = 0;
};
using TFileStringList = std::vector<FileToSend>;

/// A line of a partner's details view.
struct PartnerDetail {
    std::string label;
    std::string value;
};

/// The base of every partner table: a cursor whose current record is one partner, found by its field "KEYCODE".
/// Texts are UTF-8. Folders are as stored: read them through `DirMan().Decode`. Setters take effect with
/// `SaveCurrentSet`. `PartnerTable` says what else a table needs to be registered.
class TPartnerDB : public TDataBase {
public:
    /// Makes the partner current and gives whether it exists. If it is current already and the table has not
    /// changed, the record stays as it is, with whatever was set. An unknown key leaves the cursor where it was.
    virtual bool SetPartner(std::string_view keyCode);
    /// Starts a record with a key code of its own.
    virtual void GetNewSet() = 0;
    /// Writes the record, with its notes if they were read or set.
    virtual void SaveCurrentSet();
    virtual void DeleteCurrentSet();

    virtual std::string GetKeyCode() const = 0;
    virtual void SetKeyCode(std::string_view keyCode) = 0;
    virtual std::string GetName() const = 0;
    virtual void SetName(std::string_view name) = 0;
    virtual std::string GetDirIncoming() const = 0;
    virtual void SetDirIncoming(std::string_view folder) = 0;
    virtual std::string GetDirOutgoing() const = 0;
    virtual void SetDirOutgoing(std::string_view folder) = 0;
    virtual TPartnerType GetPartnerType() const = 0;
    virtual TPartnerFeatures GetPartnerFeatures() const = 0;
    virtual NetWorkParams GetNetworkParams() const = 0;
    virtual TPartnerEDISettings GetEDISettings() const = 0;

    // What a table does not override, it does not store: its getter gives this default and its setter does nothing.
    virtual void SetEDISettings(const TPartnerEDISettings&) {}
    virtual bool GetEnabled() const { return true; }
    virtual void SetEnabled(bool) {}
    virtual std::string GetGroup() const { return {}; }
    virtual void SetGroup(std::string_view) {}
    virtual std::string GetUserGroups() const { return {}; }
    virtual void SetUserGroups(std::string_view) {}
    /// Whether the partner only calls in and is never dialled.
    virtual bool GetPassiveConn() const { return false; }
    virtual void SetPassiveConn(bool) {}
    virtual int GetPriority() const { return 0; }
    virtual void SetPriority(int) {}
    virtual bool GetNotesShowFirstLine() const { return false; }
    virtual void SetNotesShowFirstLine(bool) {}
    virtual TL3Type GetL3Type() const { return TL3Type::l3tISDN; }
    virtual bool GetCanReceiveFiles() const { return true; }
    virtual bool GetCanSendFiles() const { return true; }
    /// Whether the partner's folders keep flags for each file.
    virtual bool GetUseFileFlags() const { return false; }
    virtual std::vector<PartnerDetail> GetPartnerDisplayDetails() const { return {}; }

    const std::vector<std::string>& GetNotes() const;
    void SetNotes(std::vector<std::string> lines) { notes_ = std::move(lines); }
    /// Trimmed.
    std::string GetNotesFirstLine() const;

    virtual TPartnerInfo GetPartnerInfo() const;
    /// Walks the table.
    std::vector<TPartnerInfo> ListPartners();

    /// Makes a job for these files, or without a list for the whole outgoing folder. Gives its id, or 0 for no job.
    virtual TGPID StartSendJob(const std::optional<TFileStringList>& files) = 0;

protected:
    TPartnerDB(const Path& file, DBMode mode) : TDataBase(file, mode) {}

    /// Reads the notes of the current record.
    virtual std::vector<std::string> AssignNotes() const { return {}; }
    /// Puts the notes into the current record.
    virtual void SaveNotes(const std::vector<std::string>&) {}
    /// Another record is current: the time to drop what was parsed from the last one.
    virtual void OnSetSelectionChanged() {}

    std::string GetText(std::size_t field) const { return ToUtf8(GetStrField(field)); }
    void SetText(std::size_t field, std::string_view text) { SetStrField(field, ToAnsi(text)); }

    /// Creates the table `file` with its folder, unless it exists; a failure is logged and gives false.
    static bool CreatePartnerTable(const Path& file, std::span<const TDataBaseField> columns, int memoBlockSize,
                                   FileRights rights);

    /// A key code that no record has: `prefix` and `digits` hexadecimal digits made from the time.
    std::string UnusedKeyCode(std::string_view prefix, int digits) const;

private:
    void OnRecordLoaded() final;

    mutable std::optional<std::vector<std::string>> notes_;
};

} // namespace qx5
