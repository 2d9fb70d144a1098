#pragma once

#include "common/partners/partner_db.h"
#include "common/transfer/remote_file_modes.h"
#include "foundation/ini_file.h"

namespace qx5 {

inline constexpr std::string_view kFTPPartnerTable = "$DBASE$\\FTPPartner.dbf";

enum class TFTPPartnerMode { pmClient, pmServer, pmClientServer };
/// None, TLS after AUTH on the control connection, TLS from the first byte, or TLS on the control connection only.
enum class TFTPSSLMode { sslmNone, sslmExplicit, sslmImplicit, sslmExplicitCMDOnly };

/// The FTP servers that the system logs on to as a client. The credentials lie encrypted in the record's MEMO ini.
class TFTPPartner : public TPartnerDB {
public:
    explicit TFTPPartner(DBMode mode = DBMode::Read);

    static bool NewDatabase();
    static bool DBExists();
    static bool KeyCodeMatch(std::string_view keyCode) { return keyCode.starts_with("FTP"); }
    static bool Supports(TPartnerType type) { return type == TPartnerType::ptFTP; }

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
    TPartnerType GetPartnerType() const override { return TPartnerType::ptFTP; }
    TPartnerFeatures GetPartnerFeatures() const override;
    NetWorkParams GetNetworkParams() const override;
    TPartnerEDISettings GetEDISettings() const override;
    void SetEDISettings(const TPartnerEDISettings& settings) override;
    bool GetEnabled() const override { return !HasFlag(kFlagDisabled); }
    void SetEnabled(bool enabled) override { SetFlag(kFlagDisabled, !enabled); }
    bool GetPassiveConn() const override { return GetSFTPPartnerMode() == TFTPPartnerMode::pmServer; }
    bool GetNotesShowFirstLine() const override { return HasFlag(kFlagNotesFirstLine); }
    void SetNotesShowFirstLine(bool show) override { SetFlag(kFlagNotesFirstLine, show); }
    TL3Type GetL3Type() const override { return TL3Type::l3tFTP; }
    bool GetCanReceiveFiles() const override { return GetClientDownload(); }
    bool GetCanSendFiles() const override { return GetClientUpload(); }
    bool GetUseFileFlags() const override { return true; }
    std::vector<PartnerDetail> GetPartnerDisplayDetails() const override;
    TGPID StartSendJob(const std::optional<TFileStringList>& files) override;

    std::string GetServer() const { return GetText(SERVER); }
    void SetServer(std::string_view host) { SetText(SERVER, host); }
    int GetPort() const { return static_cast<int>(GetIntField(PORT)); }
    void SetPort(int port) { SetIntField(PORT, port); }
    bool GetPassiveMode() const { return !HasFlag(kFlagActiveMode); }
    void SetPassiveMode(bool passive) { SetFlag(kFlagActiveMode, !passive); }
    TFTPSSLMode GetSSLMode() const;
    void SetSSLMode(TFTPSSLMode mode);
    bool GetDomainValidation() const { return !HasFlag(kFlagNoDomainValidation); }
    void SetDomainValidation(bool check) { SetFlag(kFlagNoDomainValidation, !check); }
    TFTPPartnerMode GetSFTPPartnerMode() const;
    void SetSFTPPartnerMode(TFTPPartnerMode mode);

    std::string GetUserName() const { return GetSecret("Username"); }
    void SetUserName(std::string_view user) { SetSecret("Username", user); }
    std::string GetPassword() const { return GetSecret("Password"); }
    void SetPassword(std::string_view password) { SetSecret("Password", password); }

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
    std::string GetRemotePattern() const;
    void SetRemotePattern(std::string_view mask) { SetText(RPATTERN, mask); }
    std::string GetReceivedMoveTarget() const { return GetText(RMOVETGT); }
    void SetReceivedMoveTarget(std::string_view folder) { SetText(RMOVETGT, folder); }
    std::string GetUploadName() const;
    void SetUploadName(std::string_view pattern);

protected:
    std::vector<std::string> AssignNotes() const override;
    void SaveNotes(const std::vector<std::string>& lines) override;
    void OnSetSelectionChanged() override { memo_.reset(); }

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
        MEMO,
        NOTES
    };
    static constexpr int kFlagNotesFirstLine = 1, kFlagServerMode = 2, kFlagClientServerMode = 4, kFlagDisabled = 8,
                         kFlagActiveMode = 16, kFlagExplicitSSL = 32, kFlagImplicitSSL = 64,
                         kFlagNoDomainValidation = 128, kFlagEncryptCmdOnly = 256;

    bool HasFlag(int flag) const { return GetIntField(FLAGS) & flag; }
    void SetFlag(int flag, bool on) { SetIntFieldBits(FLAGS, flag, on); }
    TMyMemIniFile& Memo() const;
    std::string GetSecret(std::string_view key) const;
    void SetSecret(std::string_view key, std::string_view value);

    mutable std::optional<TMyMemIniFile> memo_;
};

} // namespace qx5
