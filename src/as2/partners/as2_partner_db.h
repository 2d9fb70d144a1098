#pragma once

#include "as2/message/as2_message.h"
#include "common/partners/partner_db.h"
#include "foundation/ini_file.h"

#include <optional>

namespace qx5 {

inline constexpr std::string_view kAS2PartnerTable = "$DBASE$\\AS2Partner.dbf";

/// What the partner asks of the MDN of our messages (field MDNRQST).
enum class TMDNRequestMode { mrmNone, mrmSyncronous, mrmAsynchronous };
/// How we deliver the MDN of the partner's messages (field MDNDLVR).
enum class TMDNDeliveryMode { mdmClientRequest, mdmAlwaySyncronous, mdmAlwaysAsynchronous };

/// The bits of the field FLAGS.
inline constexpr int FLAG_COMPRESSION = 1, FLAG_SENDSIGNEDMDN = 2, FLAG_NODOMAIN = 4, FLAG_SIGNEDMSG = 8,
                     FLAG_ENCRYPTMSG = 16, FLAG_EDI = 32, FLAG_EDI_EBCDIC = 64, FLAG_EDI_VDAEBCDIC = 128,
                     FLAG_REQUESTSIGNEDMDN = 256, FLAG_ENCODING_7BIT = 512, FLAG_ENCODING_BASE64 = 1024,
                     FLAG_DISABLED = 2048, FLAG_NOTESFIRSTLINE = 4096;

inline constexpr std::string_view kDefaultAS2Subject = "AS2 message";

/// The partner table of AS2: one record per trading partner, in "$DBASE$\AS2Partner.dbf". The log analysis program
/// reads its fields KEYCODE and NAME, so the layout stays as it is.
class AS2PartnerDB : public TPartnerDB {
public:
    explicit AS2PartnerDB(DBMode mode = DBMode::Read);

    /// Makes the table unless it exists. A failure is logged, and gives false.
    static bool NewDatabase();
    static bool DBExists();
    static bool KeyCodeMatch(std::string_view keyCode) { return keyCode.starts_with("AS2"); }
    static bool Supports(TPartnerType type) { return type == TPartnerType::ptAS2; }

    void GetNewSet() override;
    void SaveCurrentSet() override;

    std::string GetKeyCode() const override { return GetText(KEYCODE); }
    void SetKeyCode(std::string_view keyCode) override { SetText(KEYCODE, keyCode); }
    std::string GetName() const override { return GetText(NAME); }
    void SetName(std::string_view name) override { SetText(NAME, name); }
    std::string GetDirIncoming() const override { return GetText(INDIR); }
    void SetDirIncoming(std::string_view folder) override { SetText(INDIR, folder); }
    std::string GetDirOutgoing() const override { return GetText(OUTDIR); }
    void SetDirOutgoing(std::string_view folder) override { SetText(OUTDIR, folder); }
    TPartnerType GetPartnerType() const override { return TPartnerType::ptAS2; }
    TPartnerFeatures GetPartnerFeatures() const override;
    NetWorkParams GetNetworkParams() const override;
    TPartnerEDISettings GetEDISettings() const override;
    void SetEDISettings(const TPartnerEDISettings& settings) override;
    bool GetEnabled() const override { return !HasFlag(FLAG_DISABLED); }
    void SetEnabled(bool enabled) override { SetFlag(FLAG_DISABLED, !enabled); }
    bool GetNotesShowFirstLine() const override { return HasFlag(FLAG_NOTESFIRSTLINE); }
    void SetNotesShowFirstLine(bool on) override { SetFlag(FLAG_NOTESFIRSTLINE, on); }
    TL3Type GetL3Type() const override { return TL3Type::l3tAS2; }
    bool GetUseFileFlags() const override { return true; }
    std::vector<PartnerDetail> GetPartnerDisplayDetails() const override;
    TGPID StartSendJob(const std::optional<TFileStringList>& files) override;

    /// Makes the record with exactly this AS2 identifier current, and gives whether it is enabled; none when there
    /// is no such record. Case counts.
    std::optional<bool> FindByFrom(std::string_view as2Id);

    std::string GetAS2Identifier() const { return GetText(AS2ID); }
    void SetAS2Identifier(std::string_view id) { SetText(AS2ID, id); }
    /// "Odette|AS2|AS2ID", the same for every partner.
    static std::string GetAS2OwnIdentifier();
    std::string GetRemoteURL() const { return GetText(URL); }
    void SetRemoteURL(std::string_view url) { SetText(URL, url); }
    std::string GetContentType() const { return GetText(CONTYPE); }
    void SetContentType(std::string_view type) { SetText(CONTYPE, type); }
    std::string GetSubject() const;
    void SetSubject(std::string_view subject);
    /// Where else than to the host of its URL the partner may have its asynchronous MDNs sent: each entry a scheme
    /// and host ("https://mdn.example.com"; a bare host stands for https), or a whole URL of which only they count.
    std::vector<std::string> GetMdnHosts() const;
    void SetMdnHosts(const std::vector<std::string>& hosts);
    /// Whether an asynchronous MDN may be posted to `url`, which a message names and anybody may have sent: only
    /// http and https, with the scheme and host of the partner's URL or of one of its MDN hosts.
    bool AllowsMdnUrl(const std::string& url) const;

    bool GetCompression() const { return HasFlag(FLAG_COMPRESSION); }
    void SetCompression(bool on) { SetFlag(FLAG_COMPRESSION, on); }
    bool GetSignedMsgs() const { return HasFlag(FLAG_SIGNEDMSG); }
    void SetSignedMsgs(bool on) { SetFlag(FLAG_SIGNEDMSG, on); }
    bool GetEncryptMsgs() const { return HasFlag(FLAG_ENCRYPTMSG); }
    void SetEncryptMsgs(bool on) { SetFlag(FLAG_ENCRYPTMSG, on); }
    bool GetSendSignedMDNs() const { return HasFlag(FLAG_SENDSIGNEDMDN); }
    void SetSendSingedMDNs(bool on) { SetFlag(FLAG_SENDSIGNEDMDN, on); }
    bool GetRequestSignedMDNs() const { return HasFlag(FLAG_REQUESTSIGNEDMDN); }
    void SetRequestSignedMDNs(bool on) { SetFlag(FLAG_REQUESTSIGNEDMDN, on); }
    bool GetNoDomain() const { return HasFlag(FLAG_NODOMAIN); }
    void SetNoDomain(bool on) { SetFlag(FLAG_NODOMAIN, on); }
    TAS2TransferEncoding GetEncoding() const;
    void SetEncoding(TAS2TransferEncoding encoding);
    int GetEncryptionAlgorithm() const { return static_cast<int>(GetIntField(ENCALG)); }
    void SetEncryptionAlgorithm(int code) { SetIntField(ENCALG, code); }
    int GetSigAlgMsg() const { return static_cast<int>(GetIntField(SIGALG)); }
    void SetSigAlgMsg(int code) { SetIntField(SIGALG, code); }
    TMDNRequestMode GetMDNRequestMode() const;
    void SetMDNRequestMode(TMDNRequestMode mode) { SetIntField(MDNRQST, static_cast<int>(mode)); }
    TMDNDeliveryMode GetMDNDeliveryMode() const;
    void SetMDNDeliveryMode(TMDNDeliveryMode mode) { SetIntField(MDNDLVR, static_cast<int>(mode)); }

    enum Field {
        KEYCODE,
        NAME,
        INDIR,
        OUTDIR,
        AS2ID,
        URL,
        ENCALG,
        SIGALG,
        MDNDLVR,
        MDNRQST,
        FLAGS,
        EDIMASK,
        EDIFILTER,
        CONTYPE,
        NOTES,
        MEMO
    };

protected:
    std::vector<std::string> AssignNotes() const override;
    void SaveNotes(const std::vector<std::string>& lines) override;
    void OnSetSelectionChanged() override { memo_.reset(); }

private:
    bool HasFlag(int flag) const { return (GetIntField(FLAGS) & flag) != 0; }
    void SetFlag(int flag, bool on) { SetIntFieldBits(FLAGS, flag, on); }
    TMyMemIniFile& Memo() const;

    mutable std::optional<TMyMemIniFile> memo_;
};

} // namespace qx5
