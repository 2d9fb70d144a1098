#pragma once

#include "jobs/files/file_line.h"
#include "jobs/files/file_line_cert.h"
#include "platform/ansi_string.h"
#include "platform/path.h"
#include "platform/pki/certificate.h"
#include "security/certdb/cert_reference.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// The exchange of certificates inside OFTP 2 sessions (RFC 5024, 10.3): it judges and stores a certificate that a
/// partner delivers, and queues the own ones when a partner asks for them. One session's thread uses it.
class TAutomaticCertExchange {
public:
    /// The command of a reserved virtual file name, whatever blanks surround it; `ignore` for any other.
    static TFileLineCertCmd CommandOf(std::string_view virtualName);

    /// The text that names a certificate in a file's description: issuer, serial number, authority key, key
    /// usage and, while the text stays below 999 characters, the extended usages and the subject.
    static std::string CertificatePropertiesToString(const Certificate& certificate);
    /// The partner's stored certificate that a description names, or none.
    static std::optional<Certificate> DescriptionToCertificate(std::string_view keyCode, std::string_view description);

    /// Checks a received certificate file and stores it for the partner. On refusal `LastError` says why for the
    /// log and `OFTPError` for the NERP; the file then stays where it is.
    bool ValidateReceivedCert(const Path& file, TFileLineCertCmd command, std::string_view description,
                              std::string_view keyCode, std::string_view partnerName);

    /// Queues the own certificates for the pair of Odette IDs; true when there is at least one.
    bool PrepareOwnCerts(int mandSSID, AnsiView ownSFID, AnsiView partnerSFID);
    /// Turns every queued certificate into a delivery file of the own certificate folder.
    std::vector<std::unique_ptr<TFileLine>> SendAllCerts();

    const std::string& LastError() const { return lastError_; }
    const std::string& OFTPError() const { return oftpError_; }

private:
    bool Refuse(std::string log, std::string nerp);

    struct Pending {
        TCertReference reference;
        std::string ownSFID;
        std::string partnerSFID;
    };
    std::vector<Pending> pending_;
    std::string lastError_;
    std::string oftpError_;
};

} // namespace qx5
