#pragma once

#include "oftp/setup/pdx_partner_update.h"
#include "platform/enum_set.h"
#include "platform/files.h"

#include <functional>
#include <set>

namespace qx5 {

enum class TValidationFlags {
    noTLSCert,
    TLSCertInvalid,
    InvalidConnection,
    noOFTP2Cert,
    OFTP2CertInvalid,
    OFTP2SecurityError,
    vfPreferenceMismatch,
    vfMissingCert,
    vfMissingData,
};
using TValidationFlagSet = EnumSet<TValidationFlags>;

/// The partner whose session delivered a setup, or to whom our own went: its record, transport, SSID and group.
struct TPDXCaller {
    std::string keyCode;
    std::string group; ///< empty when it is in none
    TL3Type l3Type = TL3Type::l3tTCPIP;
    AnsiString ssid;
};

/// Takes in the communication setups that OFTP partners send (the file "OFTP_COMMUNICATION_SETUP"), checks them
/// against our preferences and updates or creates the records of the partner's stations; and applies our own
/// preferences once a partner has acknowledged our setup. One session owns one.
class TPDX {
public:
    using ErrorProc = std::function<void(int number, const std::string& text)>;

    void ClearErrors();
    /// True when the file was read, passed the checks and every touched record was saved. `secured`: it came signed
    /// and verified, or the session used secure authentication. Runs in the operation "PDXIMPORT".
    bool ImportSetup(const TPDXCaller& caller, const Path& file, bool secured);
    bool ValidateSetup(const TOFTPCommSetup& setup, const TPDXCaller& caller, bool secured);
    /// One station against our preferences; true when it added no error.
    bool ValidateGlobalPreferences(const TOFTPCommSetup& setup, const TStation* subStation, bool secured,
                                   TL3Type transport);
    /// False when the operator will have to enter the partner's password.
    bool ValidateManualImport(const TOFTPCommSetup& setup, const TStation* subStation);
    /// The partner took our setup: its records follow our preferences.
    bool ProcessEERP(std::string_view keyCode);
    /// The partner refused our setup: its records stay as they are, so there is nothing to undo.
    bool ProcessNERP(std::string_view keyCode);

    /// Writes `input` as CMS signed data to `output`, signed with the file-signing certificate of our Odette ID
    /// `ownSFIDIdx` (the one that the partner knows us by) and the hash of `suite`. False when there is no such
    /// certificate or signing failed; `output` then does not exist.
    static bool SignPDX(const Path& input, const Path& output, TOFTP2CipherSuite suite, int ownSFIDIdx);

    const std::string& LastError() const { return lastError_; }
    /// The text for the NERP.
    const std::string& OFTPError() const { return oftpError_; }
    TValidationFlagSet Validate() const { return validate_; }
    int ErrorCount() const { return errorCount_; }
    void SetErrorProc(ErrorProc proc) { errorProc_ = std::move(proc); }
    /// The certificates that the last validation let through, with the issuers to trust.
    const TPDXAcceptedCerts& AcceptedCerts() const { return accepted_; }

private:
    struct StationCheck;

    void DoError(int number, const std::string& text, TValidationFlags flag);
    void CheckUsage(const StationCheck& check, const std::string& feature, TOFTPUsageCode own, TOFTPUsageCode partner);
    void CheckCertificate(StationCheck& check, TCertUsage usage, TOFTPUsageCode partnerUsage);
    void ValidateCertificate(const StationCheck& check, const std::string& name, const TPDXCertificateItem& item,
                             TCertUsage usage);
    bool Apply(const TOFTPCommSetup& setup, const TPDXCaller& caller, bool secured);

    std::string lastError_;
    std::string oftpError_;
    TValidationFlagSet validate_;
    int errorCount_ = 0;
    ErrorProc errorProc_;
    TPDXAcceptedCerts accepted_;
    bool secured_ = false; ///< of the setup under check
};

} // namespace qx5
