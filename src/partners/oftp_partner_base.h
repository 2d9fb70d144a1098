#pragma once

#include "common/partners/partner_db.h"
#include "common/transfer/oftp2_values.h"
#include "partners/sx_id.h"

namespace qx5 {

inline constexpr std::string_view kOFTPPartnerTable = "$DBASE$\\Partner.dbf";
inline constexpr int kOFTPDefaultPort = 3305;
inline constexpr int kOFTPDefaultTLSPort = 6619;

/// The positions in a partner's flag string, counted from 1.
enum class PartnerFlag {
    AccountType = 1,      ///< "S" sends only, "R" receives only, "B" both
    EngDatVersion,        ///< "1" to "3", or "0" for none
    EngPartVersion,       ///< "2", or "0" for none
    ProtocolLevel,        ///< the highest: "1" 1.2, "2" 1.3, "4" 1.4, "5" 2.0
    ProtocolNegotiable,   ///< "Y" when a lower level will do
    Transport,            ///< a `TL3Type`
    PassiveConnection,    ///< the partner always calls in
    OdetteAuthentication, ///< OFTP 2 secure authentication
    OutFileSecurity,      ///< 1 encrypted + 2 signed
    OutFileOptions,       ///< 1 compressed + 2 signed EERP
    CipherSuite,          ///< a `TOFTP2CipherSuite`
    Reserved,
    InFileSecurity,
    InFileOptions,
    AutoCertSupport, ///< certificates are exchanged automatically
    Disabled,
};

/// The columns and flags of the OFTP partner table.
class TOFTPPartnerBase : public TPartnerDB {
public:
    static constexpr AnsiView kDefaultFlags = "B001Y00000000010";

    /// Makes the table unless it exists. A failure is logged, and gives false.
    static bool NewDatabase();
    static bool DBExists();
    static bool KeyCodeMatch(std::string_view keyCode);
    static bool Supports(TPartnerType type);

    std::string GetKeyCode() const override { return GetText(KEYCODE); }
    void SetKeyCode(std::string_view keyCode) override { SetText(KEYCODE, keyCode); }
    std::string GetName() const override { return GetText(BESCHREIB); }
    void SetName(std::string_view name) override { SetText(BESCHREIB, name); }
    std::string GetDirIncoming() const override { return GetText(INDIR); }
    void SetDirIncoming(std::string_view folder) override { SetText(INDIR, folder); }
    std::string GetDirOutgoing() const override { return GetText(OUTDIR); }
    void SetDirOutgoing(std::string_view folder) override { SetText(OUTDIR, folder); }
    std::string GetGroup() const override { return GetText(GROUPCODE); }
    void SetGroup(std::string_view group) override { SetText(GROUPCODE, group); }
    bool GetEnabled() const override { return !GetFlagFieldBool(PartnerFlag::Disabled); }
    bool GetPassiveConn() const override { return GetFlagFieldBool(PartnerFlag::PassiveConnection); }
    bool GetUseFileFlags() const override { return true; }
    TL3Type GetL3Type() const override;
    TPartnerType GetPartnerType() const override;

    /// The ISDN number, or the host with an optional ":port".
    std::string GetAddress() const { return GetText(NUMMER); }
    /// The parts of the partner's SSID and SFID as the table holds them.
    struct OdetteCodes {
        std::string icd;
        std::string organisation;
        std::string csa;
        std::string sfidIcd;
        std::string sfidCode;
        std::string sfidCsa;
    };
    OdetteCodes GetOdetteCodes() const {
        return {GetText(ICD), GetText(ORGANISAT), GetText(CSA), GetText(FICD), GetText(FCODE), GetText(FCSA)};
    }
    /// The password that we send ...
    AnsiString GetOwnPassword() const { return GetStrField(PASSWORD1); }
    /// ... and the one that the partner must send.
    AnsiString GetPartnerPassword() const { return GetStrField(PASSWORD2); }
    /// 19 to 25 characters: the sub-address is not padded.
    AnsiString GetSSID() const { return SSIDParts().Unpadded(); }
    virtual AnsiString GetSFID() const = 0;

    char GetFlagField(PartnerFlag flag) const;
    bool GetFlagFieldBool(PartnerFlag flag) const;
    bool GetOutCryptFiles() const { return HasHalf(PartnerFlag::OutFileSecurity, kFirstHalf); }
    bool GetOutSignFiles() const { return HasHalf(PartnerFlag::OutFileSecurity, kSecondHalf); }
    bool GetOutGZip() const { return HasHalf(PartnerFlag::OutFileOptions, kFirstHalf); }
    bool GetOutSignEERP() const { return HasHalf(PartnerFlag::OutFileOptions, kSecondHalf); }
    bool GetInCryptFiles() const { return HasHalf(PartnerFlag::InFileSecurity, kFirstHalf); }
    bool GetInSignFiles() const { return HasHalf(PartnerFlag::InFileSecurity, kSecondHalf); }
    bool GetInGZip() const { return HasHalf(PartnerFlag::InFileOptions, kFirstHalf); }
    bool GetInSignEERP() const { return HasHalf(PartnerFlag::InFileOptions, kSecondHalf); }
    TOFTP2CipherSuite GetCipherSuite() const;
    bool OFTP2FunctionsActive() const;

protected:
    enum Column {
        BESCHREIB,
        NUMMER,
        FLAGS,
        ICD,
        ORGANISAT,
        CSA,
        PASSWORD1,
        PASSWORD2,
        INDIR,
        OUTDIR,
        MEMO1,
        MEMO2,
        MEMO3,
        GROUPCODE,
        FICD,
        FCODE,
        FCSA,
        KEYCODE,
        SPECIAL,
    };
    /// The two features of a position that holds "0" to "3".
    enum Half { kFirstHalf = 1, kSecondHalf = 2 };

    explicit TOFTPPartnerBase(DBMode mode);

    /// The flag string, completed from the default where it is short.
    AnsiString GetFlags() const;
    bool HasHalf(PartnerFlag flag, Half half) const;
    TSxID SSIDParts() const;
};

} // namespace qx5
