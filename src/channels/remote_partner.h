#pragma once

#include "channels/remote_client_session.h"
#include "common/partners/partner_db.h"
#include "common/transfer/remote_file_modes.h"

namespace qx5 {

/// Whether the system logs on to the partner, the partner to the system, or both.
enum class TRemotePartnerMode { pmClient, pmServer, pmClientServer };

/// What the FTP and SFTP partner tables have alike: their first fifteen columns, the flags of the four lowest bits,
/// and what a client fetches and sends. Each table adds its own columns after `kOwnColumns`.
class TRemotePartner : public TPartnerDB {
public:
    std::string GetKeyCode() const override { return GetText(KEYCODE); }
    void SetKeyCode(std::string_view keyCode) override { SetText(KEYCODE, keyCode); }
    std::string GetName() const override { return GetText(NAME); }
    void SetName(std::string_view name) override { SetText(NAME, name); }
    std::string GetDirIncoming() const override { return GetText(DIRIN); }
    void SetDirIncoming(std::string_view folder) override { SetText(DIRIN, folder); }
    std::string GetDirOutgoing() const override { return GetText(DIROUT); }
    void SetDirOutgoing(std::string_view folder) override { SetText(DIROUT, folder); }
    bool GetEnabled() const override { return !HasFlag(kFlagDisabled); }
    void SetEnabled(bool enabled) override { SetFlag(kFlagDisabled, !enabled); }
    bool GetNotesShowFirstLine() const override { return HasFlag(kFlagNotesFirstLine); }
    void SetNotesShowFirstLine(bool show) override { SetFlag(kFlagNotesFirstLine, show); }
    bool GetUseFileFlags() const override { return true; }
    TPartnerFeatures GetPartnerFeatures() const override;
    bool GetPassiveConn() const override { return GetSFTPPartnerMode() == TRemotePartnerMode::pmServer; }
    TGPID StartSendJob(const std::optional<TFileStringList>& files) override;

    TRemotePartnerMode GetSFTPPartnerMode() const;
    void SetSFTPPartnerMode(TRemotePartnerMode mode);

    int GetPort() const { return static_cast<int>(GetIntField(PORT)); }
    void SetPort(int port) { SetIntField(PORT, port); }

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
    virtual std::string GetUploadName() const = 0;

    /// The folder settings of a client's job; `download` says whether it fetches the partner's files at all.
    RemoteFolderSettings ClientFolders(bool download) const;

protected:
    using TPartnerDB::TPartnerDB;

    enum RemoteColumn {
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
        kOwnColumns
    };
    static constexpr int kFlagNotesFirstLine = 1, kFlagServerMode = 2, kFlagClientServerMode = 4, kFlagDisabled = 8;

    bool HasFlag(int flag) const { return GetIntField(FLAGS) & flag; }
    void SetFlag(int flag, bool on) { SetIntFieldBits(FLAGS, flag, on); }
};

} // namespace qx5
