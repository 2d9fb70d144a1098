/*
 * Keeps SFTP partner records, with most settings held in two ini texts inside the record. Getters
 * and setters work on parsed copies, memo_ and secure_, which are loaded on first use.
 * SaveCurrentSet writes the copies back to their fields, and a change of record drops them, so an
 * edit that is not saved first is lost. Plain values pass through GetMemo and SetMemo, while
 * logins and keys pass through GetSecure and SetSecure, which encrypt them.
 */
#include "sftp/sftp_partner.h"

#include "channels/remote_partner_fields.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/secure/password_hash.h"
#include "common/secure/secure_storage.h"
#include "foundation/text.h"
#include "jobs/list/send_job.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {
namespace {

constexpr int kMemoBlockSize = 1024;
// Must equal the width of the SERVER column in Columns().
constexpr std::size_t kServerWidth = 50;
// Stands in the SERVER column when the host itself is in the MEMO ini.
constexpr std::string_view kHostInMemo = "%%MEMO%%";

Path TableFile() {
    return DirMan().Locate(kSFTPPartnerTable);
}

// SECURE, MEMO and NOTES must stay last and in this order, because the Column enum in the header
// numbers them that way.
std::vector<TDataBaseField> Columns() {
    using enum FieldType;
    return {{"KEYCODE", Character, 12},
            {"NAME", Character, 70},
            {"DIRIN", Character, 80},
            {"DIROUT", Character, 80},
            {"FLAGS", Numeric, 5},
            {"SERVER", Character, 50},
            {"PORT", Numeric, 6},
            {"LOGIN", Numeric, 2},
            {"RTARGET", Character, 80},
            {"SFMODE", Numeric, 2},
            {"RSOURCE", Character, 80},
            {"RPATTERN", Character, 40},
            {"RFMODE", Numeric, 2},
            {"RMOVETGT", Character, 40},
            {"SRVUSR", Character, 40},
            {"SECURE", Memo},
            {"MEMO", Memo},
            {"NOTES", Memo}};
}

std::optional<std::string_view> ServerKeyName(int algorithm) {
    return SshAlgorithmName(algorithm);
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

} // namespace

TSFTPPartner::TSFTPPartner(DBMode mode) : TRemotePartner(TableFile(), mode) {}

bool TSFTPPartner::NewDatabase() {
    // The table holds logins, private keys and password hashes, hence the owner-only rights.
    return CreatePartnerTable(TableFile(), Columns(), kMemoBlockSize, FileRights::OwnerOnly);
}

bool TSFTPPartner::DBExists() {
    return FileExists(TableFile());
}

bool TSFTPPartner::LocalUsernameExists(std::string_view user, std::string_view ignoreKeyCode) {
    // A table object of its own does the scan, so the caller's selected record and unsaved edits
    // stay as they are.
    TSFTPPartner table(DBMode::Read);
    for (bool more = table.GetFirstSet(); more; more = table.GetNextSet())
        if (table.GetKeyCode() != ignoreKeyCode && table.GetLocalUsername() == user)
            return true;
    return false;
}

void TSFTPPartner::GetNewSet() {
    NewSet();
    // KeyCodeMatch recognises partners of this kind by the same prefix.
    SetKeyCode(UnusedKeyCode("SFTP", 8));
}

void TSFTPPartner::SaveCurrentSet() {
    // An ini that was never loaded cannot have changed, so its field is left alone. Both texts
    // must be in their fields before the base class saves the record.
    if (memo_)
        SetStrField(MEMO, memo_->GetText());
    if (secure_)
        SetStrField(SECURE, secure_->GetText());
    TPartnerDB::SaveCurrentSet();
}

// Without this the getters would go on answering from the previous record, and the next save would
// write its settings and credentials into the newly selected one.
void TSFTPPartner::OnSetSelectionChanged() {
    memo_.reset();
    secure_.reset();
}

std::vector<std::string> TSFTPPartner::AssignNotes() const {
    return SplitLines(GetText(NOTES));
}

void TSFTPPartner::SaveNotes(const std::vector<std::string>& lines) {
    SetText(NOTES, JoinStrings(lines, "\r\n"));
}

NetWorkParams TSFTPPartner::GetNetworkParams() const {
    NetWorkParams params;
    params.ipAddress = GetServer();
    return params;
}

bool TSFTPPartner::GetCanSendFiles() const {
    return GetSFTPPartnerMode() == TSFTPPartnerMode::pmServer || GetClientUpload();
}

bool TSFTPPartner::GetCanReceiveFiles() const {
    // Every mode but pmClient can receive without the download setting; a pmClient partner needs
    // it.
    return GetSFTPPartnerMode() != TSFTPPartnerMode::pmClient || GetClientDownload();
}

TPartnerEDISettings TSFTPPartner::GetEDISettings() const {
    return ReadMemoEdiSettings(Memo());
}

void TSFTPPartner::SetEDISettings(const TPartnerEDISettings& settings) {
    WriteMemoEdiSettings(Memo(), settings);
}

std::vector<PartnerDetail> TSFTPPartner::GetPartnerDisplayDetails() const {
    const auto mode = GetSFTPPartnerMode();
    // When the partner has both roles two user names are listed, so the labels tell remote from
    // local; with one role plain "Username" is enough.
    const bool both = mode == TSFTPPartnerMode::pmClientServer;
    std::vector<PartnerDetail> details{{Tr("SFTP mode"), mode == TSFTPPartnerMode::pmClient ? Tr("Client only")
                                                         : mode == TSFTPPartnerMode::pmServer
                                                             ? Tr("Server only")
                                                             : Tr("Client and Server")}};
    if (mode != TSFTPPartnerMode::pmServer) {
        details.push_back({Tr("Remote host / IP"), GetServer()});
        details.push_back({both ? Tr("Remote username") : Tr("Username"), GetUserName()});
    }
    if (mode != TSFTPPartnerMode::pmClient)
        details.push_back({both ? Tr("Local username") : Tr("Username"), GetLocalUsername()});
    return details;
}

std::string TSFTPPartner::GetServer() const {
    const std::string server = GetText(SERVER);
    return server == kHostInMemo ? GetMemo("Client", "RemoteHost") : server;
}

void TSFTPPartner::SetServer(std::string_view host) {
    // The width is measured on the ANSI text, not on the UTF-8 input. A host of 50 ANSI characters
    // still goes into the column; one of 51 goes to the MEMO ini and leaves the marker here.
    if (ToAnsi(host).size() <= kServerWidth) {
        SetText(SERVER, host);
        // Removes a long host stored earlier, which would otherwise linger in the ini unused.
        Memo().DeleteKey("Client", "RemoteHost");
    } else {
        SetText(SERVER, kHostInMemo);
        SetMemo("Client", "RemoteHost", host);
    }
}

TSFTPLoginMethod TSFTPPartner::GetLoginMethod() const {
    // Any value other than 2, such as 0 in a field never set, reads as login by password.
    return GetIntField(LOGIN) == 2 ? TSFTPLoginMethod::lmKey : TSFTPLoginMethod::lmNormal;
}

void TSFTPPartner::SetLoginMethod(TSFTPLoginMethod method) {
    SetIntField(LOGIN, method == TSFTPLoginMethod::lmKey ? 2 : 1);
}

std::optional<SshKey> TSFTPPartner::GetClientKey() const {
    const std::string text = GetSecure("Login", "Clientkey");
    if (text.empty())
        return std::nullopt;
    return SshKey::ParsePrivate(text);
}

void TSFTPPartner::SetClientKey(const SshKey* key) {
    // A null key, or one without its private part, becomes an empty value, and SetSecure then
    // deletes the stored key.
    SetSecure("Login", "Clientkey", key && key->IsPrivate() ? key->ExportPrivate() : "");
}

void TSFTPPartner::SetServerPassword(std::string_view password) {
    // An empty password is none: storing its hash would let anybody in who knows the user name.
    if (password.empty())
        Memo().DeleteKey("Server", "Password");
    else
        SetMemo("Server", "Password", GenerateSecurePWHash(password));
}

bool TSFTPPartner::ValidateServerPassword(std::string_view password) const {
    const std::string hash = GetMemo("Server", "Password");
    // An empty password never matches, and text that is no well-formed hash is refused before the
    // comparison.
    return !password.empty() && IsSecurePWHash(hash) && TestSecurePWHash(password, hash);
}

bool TSFTPPartner::HasServerPassword() const {
    // Tests only that an entry exists, so a damaged hash counts here although
    // ValidateServerPassword refuses it.
    return Memo().ValueExists("Server", "Password");
}

bool TSFTPPartner::HasServerKey(int algorithm) const {
    const auto name = ServerKeyName(algorithm);
    return name && !GetSecure("ServerKeys", *name).empty();
}

std::vector<std::string> TSFTPPartner::GetServerKey(int algorithm) const {
    const auto name = ServerKeyName(algorithm);
    if (!name)
        return {};
    // The strict option must match the one used in SetSeverKey when the lines were written.
    return ParseCommaText(GetSecure("ServerKeys", *name), {.strict = true});
}

void TSFTPPartner::DeleteServerKey(int algorithm) {
    if (const auto name = ServerKeyName(algorithm))
        SetSecure("ServerKeys", *name, "");
}

bool TSFTPPartner::SetSeverKey(int algorithm, const std::vector<std::string>& lines) {
    try {
        // A key of another algorithm would replace that algorithm's key, which the caller did not mean to touch.
        const SshKey key = SshKey::ParsePublic(JoinLines(lines));
        const auto actual = key.Algorithm();
        return actual && static_cast<int>(*actual) == algorithm && SetSeverKey(key);
    } catch (const ESshError&) {
        return false;
    }
}

bool TSFTPPartner::SetSeverKey(const SshKey& key) {
    const auto algorithm = key.Algorithm();
    if (!algorithm)
        return false;
    // The dereference relies on SshAlgorithmName having a name for whatever Algorithm() returns. A
    // key already stored under that name is replaced.
    SetSecure("ServerKeys", *ServerKeyName(static_cast<int>(*algorithm)),
              ToCommaText(SSHKeyToStringList(key), {.strict = true}));
    return true;
}

// Compares only with the stored key of the same algorithm. If just an RSA key is stored and the
// server presents an ECDSA key, GetServerKey returns no lines and the answer is false.
bool TSFTPPartner::ValidateServerKey(const SshKey& presented) const {
    const auto algorithm = presented.Algorithm();
    return algorithm && SSHKeysMatch(GetServerKey(static_cast<int>(*algorithm)), presented);
}

std::string TSFTPPartner::SSHAlgorithmToString(int algorithm) {
    const auto name = SshAlgorithmName(algorithm);
    return name ? std::string(*name) : Tr("Unknown");
}

std::vector<std::string> TSFTPPartner::SSHKeyToStringList(const SshKey& key) {
    return SplitLines(key.ExportPublicRfc4716());
}

bool TSFTPPartner::SSHKeysMatch(const std::vector<std::string>& lines, const SshKey& key) {
    if (lines.empty())
        return false;
    try {
        // Compares the parsed keys instead of their text, so a different layout of the same key
        // still matches. Stored lines that cannot be parsed count as no match.
        return SshKey::ParsePublic(JoinLines(lines)).SamePublicKey(key);
    } catch (const ESshError&) {
        return false;
    }
}

// Parses the field once per selected record. The reference is valid only until the selection
// changes, as OnSetSelectionChanged destroys the object. The cache is mutable so that const
// getters can fill it.
TMyMemIniFile& TSFTPPartner::Memo() const {
    if (!memo_) {
        memo_.emplace();
        memo_->SetText(GetStrField(MEMO));
    }
    return *memo_;
}

TMyMemIniFile& TSFTPPartner::Secure() const {
    if (!secure_) {
        secure_.emplace();
        secure_->SetText(GetStrField(SECURE));
    }
    return *secure_;
}

std::string TSFTPPartner::GetMemo(std::string_view section, std::string_view key) const {
    // The ini works in ANSI and callers in UTF-8, so names and values are converted on the way in
    // and out.
    return ToUtf8(Memo().ReadString(ToAnsi(section), ToAnsi(key)));
}

void TSFTPPartner::SetMemo(std::string_view section, std::string_view key, std::string_view value) {
    // An empty value removes the entry, which keeps tests such as ValueExists meaningful.
    if (value.empty())
        Memo().DeleteKey(ToAnsi(section), ToAnsi(key));
    else
        Memo().WriteString(ToAnsi(section), ToAnsi(key), ToAnsi(value));
}

std::string TSFTPPartner::GetSecure(std::string_view section, std::string_view key) const {
    // Section and key names are stored hashed, so reading and writing must both go through
    // HashedMemoName or the entry is not found.
    const AnsiString stored = Secure().ReadString(HashedMemoName(section), HashedMemoName(key));
    // A missing entry returns here, so Decrypt never gets empty text.
    if (stored.empty())
        return {};
    return SSM().Decrypt(ToUtf8(stored));
}

// Changes only the ini in memory; the record's field follows in SaveCurrentSet.
void TSFTPPartner::SetSecure(std::string_view section, std::string_view key, std::string_view value) {
    if (value.empty())
        Secure().DeleteKey(HashedMemoName(section), HashedMemoName(key));
    else
        Secure().WriteString(HashedMemoName(section), HashedMemoName(key), ToAnsi(SSM().Encrypt(value)));
}

} // namespace qx5
