/*
 * Describes one FTP partner record to the rest of the system, through the overrides of
 * TRemotePartner and a set of typed accessors. The accessors draw on three places: plain columns
 * such as SERVER, bits of the flags, and the ini text in MEMO, where the credentials and the
 * upload name lie. The parsed ini is cached for each selected record and dropped as soon as the
 * selection changes.
 */
#pragma once

#include "channels/remote_partner.h"
#include "foundation/ini_file.h"

namespace qx5 {

inline constexpr std::string_view kFTPPartnerTable = "$DBASE$\\FTPPartner.dbf";

using TFTPPartnerMode = TRemotePartnerMode;
/// None, TLS after AUTH on the control connection, TLS from the first byte, or TLS on the control connection only.
enum class TFTPSSLMode { sslmNone, sslmExplicit, sslmImplicit, sslmExplicitCMDOnly };

/// The FTP servers that the system logs on to as a client. The credentials lie encrypted in the record's MEMO ini.
class TFTPPartner : public TRemotePartner {
public:
    explicit TFTPPartner(DBMode mode = DBMode::Read);

    static bool NewDatabase();
    static bool DBExists();
    // Tells by the prefix alone whether a key code belongs to this table; GetNewSet hands out
    // codes that fit.
    static bool KeyCodeMatch(std::string_view keyCode) { return keyCode.starts_with("FTP"); }
    static bool Supports(TPartnerType type) { return type == TPartnerType::ptFTP; }

    void GetNewSet() override;
    void SaveCurrentSet() override;
    TPartnerType GetPartnerType() const override { return TPartnerType::ptFTP; }
    NetWorkParams GetNetworkParams() const override;
    TPartnerEDISettings GetEDISettings() const override;
    void SetEDISettings(const TPartnerEDISettings& settings) override;
    TL3Type GetL3Type() const override { return TL3Type::l3tFTP; }
    // Files are fetched and sent by the client side only, so the two client settings decide what
    // the partner can do.
    bool GetCanReceiveFiles() const override { return GetClientDownload(); }
    bool GetCanSendFiles() const override { return GetClientUpload(); }
    std::vector<PartnerDetail> GetPartnerDisplayDetails() const override;

    std::string GetServer() const { return GetText(SERVER); }
    void SetServer(std::string_view host) { SetText(SERVER, host); }
    // The flag is stored inverted, so a record with no flags set uses passive mode. Domain
    // validation below works the same way and is on unless its flag is set.
    bool GetPassiveMode() const { return !HasFlag(kFlagActiveMode); }
    void SetPassiveMode(bool passive) { SetFlag(kFlagActiveMode, !passive); }
    TFTPSSLMode GetSSLMode() const;
    void SetSSLMode(TFTPSSLMode mode);
    bool GetDomainValidation() const { return !HasFlag(kFlagNoDomainValidation); }
    void SetDomainValidation(bool check) { SetFlag(kFlagNoDomainValidation, !check); }

    std::string GetUserName() const { return GetSecret("Username"); }
    void SetUserName(std::string_view user) { SetSecret("Username", user); }
    std::string GetPassword() const { return GetSecret("Password"); }
    void SetPassword(std::string_view password) { SetSecret("Password", password); }

    std::string GetUploadName() const override;
    void SetUploadName(std::string_view pattern);

protected:
    std::vector<std::string> AssignNotes() const override;
    void SaveNotes(const std::vector<std::string>& lines) override;
    // Without this the ini of the previous record would be read for, and saved into, the newly
    // selected one.
    void OnSetSelectionChanged() override { memo_.reset(); }

private:
    enum Column { MEMO = kOwnColumns, NOTES };
    // Each constant is a single bit, so they combine freely: active mode with explicit TLS is 16 +
    // 32 = 48. The values are stored in the table and must not be renumbered.
    static constexpr int kFlagActiveMode = 16, kFlagExplicitSSL = 32, kFlagImplicitSSL = 64,
                         kFlagNoDomainValidation = 128, kFlagEncryptCmdOnly = 256;

    TMyMemIniFile& Memo() const;
    std::string GetSecret(std::string_view key) const;
    void SetSecret(std::string_view key, std::string_view value);

    // Empty until Memo() first parses the record's MEMO text; SaveCurrentSet writes it back only
    // when it is filled.
    mutable std::optional<TMyMemIniFile> memo_;
};

} // namespace qx5
