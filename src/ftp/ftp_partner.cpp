/*
 * Keeps the FTP partners in a dBASE table and turns its columns, flag bits and memo text into
 * typed settings. What has no column of its own lies in an ini text in MEMO: Memo() parses it on
 * first use, the getters and setters then work on that parsed copy, and SaveCurrentSet writes it
 * back. A changed memo setting therefore reaches the table only through SaveCurrentSet, and is
 * lost if another record is selected before.
 */
#include "ftp/ftp_partner.h"

#include "channels/remote_partner_fields.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/secure/secure_storage.h"
#include "foundation/text.h"
#include "jobs/list/send_job.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {
namespace {

constexpr int kMemoBlockSize = 400;

Path TableFile() {
    return DirMan().Locate(kFTPPartnerTable);
}

// The order matters, as fields are addressed by position: the class's Column enum counts MEMO and
// NOTES on from kOwnColumns, so these two must stay last and in this sequence.
std::vector<TDataBaseField> Columns() {
    using enum FieldType;
    return {{"KEYCODE", Character, 11},
            {"NAME", Character, 70},
            {"DIRIN", Character, 80},
            {"DIROUT", Character, 80},
            {"FLAGS", Numeric, 6},
            {"SERVER", Character, 50},
            {"PORT", Numeric, 6},
            {"LOGIN", Numeric, 2},
            {"RTARGET", Character, 80},
            {"SFMODE", Numeric, 2},
            {"RSOURCE", Character, 80},
            {"RPATTERN", Character, 40},
            {"RFMODE", Numeric, 2},
            {"RMOVETGT", Character, 80},
            {"SRVUSR", Character, 40},
            {"MEMO", Memo},
            {"NOTES", Memo}};
}

} // namespace

TFTPPartner::TFTPPartner(DBMode mode) : TRemotePartner(TableFile(), mode) {}

// The table holds credentials, so its file is made with rights for the owner only.
bool TFTPPartner::NewDatabase() {
    return CreatePartnerTable(TableFile(), Columns(), kMemoBlockSize, FileRights::OwnerOnly);
}

bool TFTPPartner::DBExists() {
    return FileExists(TableFile());
}

// The new key code gets the prefix that KeyCodeMatch looks for; with another prefix the record
// would not be recognised as an FTP partner.
void TFTPPartner::GetNewSet() {
    NewSet();
    SetKeyCode(UnusedKeyCode("FTP", 8));
}

void TFTPPartner::SaveCurrentSet() {
    // An empty memo_ means that nobody has read or changed the ini for this record, so the stored
    // text stays as it is.
    if (memo_)
        SetStrField(MEMO, memo_->GetText());
    TPartnerDB::SaveCurrentSet();
}

std::vector<std::string> TFTPPartner::AssignNotes() const {
    return SplitLines(GetText(NOTES));
}

void TFTPPartner::SaveNotes(const std::vector<std::string>& lines) {
    SetText(NOTES, JoinStrings(lines, "\r\n"));
}

// Fills in the server alone; the other parameters keep their defaults.
NetWorkParams TFTPPartner::GetNetworkParams() const {
    NetWorkParams params;
    params.ipAddress = GetServer();
    return params;
}

TPartnerEDISettings TFTPPartner::GetEDISettings() const {
    return ReadMemoEdiSettings(Memo());
}

void TFTPPartner::SetEDISettings(const TPartnerEDISettings& settings) {
    WriteMemoEdiSettings(Memo(), settings);
}

std::vector<PartnerDetail> TFTPPartner::GetPartnerDisplayDetails() const {
    return {{Tr("Host / IP"), GetServer()}};
}

// The flags are tested in a fixed order, so a record with several of them still gives one mode:
// 256 + 32 reads as sslmExplicitCMDOnly, 32 + 64 as sslmExplicit.
TFTPSSLMode TFTPPartner::GetSSLMode() const {
    if (HasFlag(kFlagEncryptCmdOnly))
        return TFTPSSLMode::sslmExplicitCMDOnly;
    if (HasFlag(kFlagExplicitSSL))
        return TFTPSSLMode::sslmExplicit;
    return HasFlag(kFlagImplicitSSL) ? TFTPSSLMode::sslmImplicit : TFTPSSLMode::sslmNone;
}

// Writes all three flags, so that at most one stays set and sslmNone clears them all. Flags of 16
// + 64 become 16 + 32 on a change from implicit to explicit.
void TFTPPartner::SetSSLMode(TFTPSSLMode mode) {
    SetFlag(kFlagExplicitSSL, mode == TFTPSSLMode::sslmExplicit);
    SetFlag(kFlagImplicitSSL, mode == TFTPSSLMode::sslmImplicit);
    SetFlag(kFlagEncryptCmdOnly, mode == TFTPSSLMode::sslmExplicitCMDOnly);
}

std::string TFTPPartner::GetUploadName() const {
    return ToUtf8(Memo().ReadString("upload", "uploadname"));
}

void TFTPPartner::SetUploadName(std::string_view pattern) {
    if (pattern.empty())
        Memo().DeleteKey("upload", "uploadname");
    else
        Memo().WriteString("upload", "uploadname", ToAnsi(pattern));
}

// Const, because getters need it too, hence the mutable memo_. The reference holds until the
// selection changes.
TMyMemIniFile& TFTPPartner::Memo() const {
    if (!memo_) {
        memo_.emplace();
        memo_->SetText(GetStrField(MEMO));
    }
    return *memo_;
}

// Section and key go through HashedMemoName here and in SetSecret; both must build the names alike
// or a stored value is not found. A missing entry gives an empty string without a call to Decrypt.
std::string TFTPPartner::GetSecret(std::string_view key) const {
    const AnsiString stored = Memo().ReadString(HashedMemoName("Login"), HashedMemoName(key));
    return stored.empty() ? std::string() : SSM().Decrypt(ToUtf8(stored));
}

void TFTPPartner::SetSecret(std::string_view key, std::string_view value) {
    if (value.empty())
        Memo().DeleteKey(HashedMemoName("Login"), HashedMemoName(key));
    else
        Memo().WriteString(HashedMemoName("Login"), HashedMemoName(key), ToAnsi(SSM().Encrypt(value)));
}

} // namespace qx5
