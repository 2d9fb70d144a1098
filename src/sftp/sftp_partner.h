#pragma once

#include "channels/remote_partner.h"
#include "foundation/ini_file.h"
#include "platform/ssh/ssh_key.h"

namespace qx5 {

inline constexpr std::string_view kSFTPPartnerTable = "$DBASE$\\SFTPPartner.dbf";

/// Which side of SFTP the system is towards a partner.
using TSFTPPartnerMode = TRemotePartnerMode;
enum class TSFTPLoginMethod { lmNormal, lmKey };

/// The SFTP partners: how the system logs in to their servers, and how they log in to its own. Credentials and keys
/// are kept encrypted in the record's SECURE ini; the server password only as a salted hash.
class TSFTPPartner : public TRemotePartner {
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
    TPartnerType GetPartnerType() const override { return TPartnerType::ptSFTP; }
    NetWorkParams GetNetworkParams() const override;
    TPartnerEDISettings GetEDISettings() const override;
    void SetEDISettings(const TPartnerEDISettings& settings) override;
    TL3Type GetL3Type() const override { return TL3Type::l3tSFTP; }
    bool GetCanReceiveFiles() const override;
    bool GetCanSendFiles() const override;
    std::vector<PartnerDetail> GetPartnerDisplayDetails() const override;

    /// A host longer than the column is kept in the MEMO ini.
    std::string GetServer() const;
    void SetServer(std::string_view host);
    TSFTPLoginMethod GetLoginMethod() const;
    void SetLoginMethod(TSFTPLoginMethod method);

    // The client's credentials; an empty value deletes the entry.
    std::string GetUserName() const { return GetSecure("Login", "Username"); }
    void SetUserName(std::string_view user) { SetSecure("Login", "Username", user); }
    std::string GetPassword() const { return GetSecure("Login", "Password"); }
    void SetPassword(std::string_view password) { SetSecure("Login", "Password", password); }
    std::optional<SshKey> GetClientKey() const;
    void SetClientKey(const SshKey* key);

    std::string GetUploadName() const override { return GetMemo("upload", "uploadname"); }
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
    enum Column { SECURE = kOwnColumns, MEMO, NOTES };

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
