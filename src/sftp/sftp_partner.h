#pragma once

#include "common/partners/partner_db.h"
#include "common/transfer/remote_file_modes.h"
#include "foundation/ini_file.h"
#include "platform/ssh/ssh_key.h"

namespace qx5 {

inline constexpr std::string_view kSFTPPartnerTable = "$DBASE$\\SFTPPartner.dbf";

/// Which side of SFTP the system is towards a partner.
enum class TSFTPPartnerMode { pmClient, pmServer, pmClientServer };
enum class TSFTPLoginMethod { lmNormal, lmKey };

/// The SFTP partners: how the system logs in to their servers, and how they log in to its own. Credentials and keys
/// are kept encrypted in the record's SECURE ini; the server password only as a salted hash.
class TSFTPPartner : public TPartnerDB {
public:
    explicit TSFTPPartner(DBMode mode = DBMode::Read);

    static bool NewDatabase();
    static bool DBExists();
    static bool KeyCodeMatch(std::string_view keyCode) { return keyCode.starts_with("SFTP"); }
    static bool Supports(TPartnerType type) { return type == TPartnerType::ptSFTP; }
    /// Whether a partner other than `ignoreKeyCode` logs in to our server under this name (case counts).
    static bool LocalUsernameExists(std::string_view user, std::string_view ignoreKeyCode);

    void GetNewSet() override;
    void SaveCurrentSet() override;
    std::string GetKeyCode() const override { return GetText(KEYCODE); }
    void SetKeyCode(std::string_view keyCode) override { SetText(KEYCODE, keyCode); }
    std::string GetName() const override { return GetText(NAME); }
    void SetName(std::string_view name) override { SetText(NAME, name); }
    std::string GetDirIncoming() const override { return GetText(DIRIN); }
    void SetDirIncoming(std::string_view folder) override { SetText(DIRIN, folder); }
    std::string GetDirOutgoing() const override { return GetText(DIROUT); }
    void SetDirOutgoing(std::string_view folder) override { SetText(DIROUT, folder); }
    TPartnerType GetPartnerType() const override { return TPartnerType::ptSFTP; }
    TPartnerFeatures GetPartnerFeatures() const override;
    NetWorkParams GetNetworkParams() const override;
    TPartnerEDISettings GetEDISettings() const override;
    void SetEDISettings(const TPartnerEDISettings& settings) override;
    bool GetEnabled() const override { return !HasFlag(kFlagDisabled); }
    void SetEnabled(bool enabled) override { SetFlag(kFlagDisabled, !enabled); }
    bool GetPassiveConn() const override { return GetSFTPPartnerMode() == TSFTPPartnerMode::pmServer; }
    bool GetNotesShowFirstLine() const override { return HasFlag(kFlagNotesFirstLine); }
    void SetNotesShowFirstLine(bool show) override { SetFlag(kFlagNotesFirstLine, show); }
    TL3Type GetL3Type() const override { return TL3Type::l3tSFTP; }
    bool GetCanReceiveFiles() const override;
    bool GetCanSendFiles() const override;
    bool GetUseFileFlags() const override { return true; }
    std::vector<PartnerDetail> GetPartnerDisplayDetails() const override;
    TGPID StartSendJob(const std::optional<TFileStringList>& files) override;

    TSFTPPartnerMode GetSFTPPartnerMode() const;
    void SetSFTPPartnerMode(TSFTPPartnerMode mode);
    /// A host longer than the column is kept in the MEMO ini.
    std::string GetServer() const;
    void SetServer(std::string_view host);
    int GetPort() const { return static_cast<int>(GetIntField(PORT)); }
    void SetPort(int port) { SetIntField(PORT, port); }
    TSFTPLoginMethod GetLoginMethod() const;
    void SetLoginMethod(TSFTPLoginMethod method);

    // The client's credentials; an empty value deletes the entry.
    std::string GetUserName() const { return GetSecure("Login", "Username"); }
    void SetUserName(std::string_view user) { SetSecure("Login", "Username", user); }
    std::string GetPassword() const { return GetSecure("Login", "Password"); }
    void SetPassword(std::string_view password) { SetSecure("Login", "Password", password); }
    std::optional<SshKey> GetClientKey() const;
    void SetClientKey(const SshKey* key);

    bool GetClientUpload() const { return GetIntField(SFMODE) & 1; }
    void SetClientUpload(bool on) { SetIntFieldBits(SFMODE, 1, on); }
    TSendFileMode GetSFMode() const;
    void SetSFMode(TSendFileMode mode);
    bool GetClientDownload() const { return GetIntField(RFMODE) & 1; }
    void SetClientDownload(bool on) { SetIntFieldBits(RFMODE, 1, on); }
    TReceivedFileMode GetReceivedMode() const;
    void SetReceivedMode(TReceivedFileMode mode);
    std::string GetRTarget() const { return GetText(RTARGET); }
    void SetRTarget(std::string_view folder) { SetText(RTARGET, folder); }
    std::string GetRSource() const { return GetText(RSOURCE); }
    void SetRSource(std::string_view folder) { SetText(RSOURCE, folder); }
    /// "*" when none is set; masks may be joined by "|".
    std::string GetRemotePattern() const;
    void SetRemotePattern(std::string_view mask) { SetText(RPATTERN, mask); }
    std::string GetReceivedMoveTarget() const { return GetText(RMOVETGT); }
    void SetReceivedMoveTarget(std::string_view folder) { SetText(RMOVETGT, folder); }
    /// A "*" in it stands for the local name; empty: upload under the local name.
    std::string GetUploadName() const { return GetMemo("upload", "uploadname"); }
    void SetUploadName(std::string_view pattern) { SetMemo("upload", "uploadname", pattern); }

    // The partner as a client of our server.
    std::string GetLocalUsername() const { return GetMemo("LocalServer", "UserName"); }
    void SetLocalUsername(std::string_view user) { SetMemo("LocalServer", "Username", user); }
    void SetServerPassword(std::string_view password);
    /// False also when no password is stored, or its hash is damaged.
    bool ValidateServerPassword(std::string_view password) const;
    bool HasServerPassword() const;

    // The partner server's host keys, one per algorithm number (`SshKeyAlgorithm`).
    bool HasServerKey(int algorithm) const;
    /// The RFC 4716 lines; empty for an unknown number.
    std::vector<std::string> GetServerKey(int algorithm) const;
    void DeleteServerKey(int algorithm);
    /// False, and nothing stored, when the lines are no valid public key. The key decides its algorithm.
    bool SetSeverKey(int algorithm, const std::vector<std::string>& lines);
    bool SetSeverKey(const SshKey& key);
    /// Whether a key of the presented key's algorithm is stored and is the same key.
    bool ValidateServerKey(const SshKey& presented) const;

    /// "RSA", "DSS", "ECDSA", "EDDSA", or the translated "Unknown".
    static std::string SSHAlgorithmToString(int algorithm);
    static std::vector<std::string> SSHKeyToStringList(const SshKey& key);
    static bool SSHKeysMatch(const std::vector<std::string>& lines, const SshKey& key);

protected:
    std::vector<std::string> AssignNotes() const override;
    void SaveNotes(const std::vector<std::string>& lines) override;
    void OnSetSelectionChanged() override;

private:
    enum Column {
        KEYCODE,
        NAME,
        DIRIN,
        DIROUT,
        FLAGS,
        SERVER,
        PORT,
        LOGIN,
        RTARGET,
        SFMODE,
        RSOURCE,
        RPATTERN,
        RFMODE,
        RMOVETGT,
        SRVUSR,
        SECURE,
        MEMO,
        NOTES
    };
    static constexpr int kFlagNotesFirstLine = 1, kFlagServerMode = 2, kFlagClientServerMode = 4, kFlagDisabled = 8;

    bool HasFlag(int flag) const { return GetIntField(FLAGS) & flag; }
    void SetFlag(int flag, bool on) { SetIntFieldBits(FLAGS, flag, on); }

    TMyMemIniFile& Memo() const;
    TMyMemIniFile& Secure() const;
    std::string GetMemo(std::string_view section, std::string_view key) const;
    void SetMemo(std::string_view section, std::string_view key, std::string_view value);
    std::string GetSecure(std::string_view section, std::string_view key) const;
    void SetSecure(std::string_view section, std::string_view key, std::string_view value);

    mutable std::optional<TMyMemIniFile> memo_;
    mutable std::optional<TMyMemIniFile> secure_;
};

} // namespace qx5
