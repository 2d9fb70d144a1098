#pragma once

#include "platform/pki/certificate_builder.h"
#include "security/certdb/cert_reference.h"
#include "security/validation/certificate_validity.h"

#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// What kind of certificate the wizard is to bring.
enum class TSelectCertMode { smoCAOnly, smoRequirePrivateKey, smoPublicCerts, smoEditDefault };

enum class TSelectCertMethod {
    scmFile,
    scmWinStore,
    scmOwnStore,
    scmCreateSelfSigned,
    scmCommonNameIssuer,
    scmDirectConnection,
    scmText,
    scmCertificateReq,
    scmOwnStoreCertReq, ///< never offered: an outstanding request picked on the own-store list
};
using TSelectCertMethods = EnumSet<TSelectCertMethod>;

/// Whether the preview may go on with `certificate`: empty when it may, else the reason to show.
/// `validity` is what the preview found; `selfSignatureVerifies` is only asked of a self-signed one.
struct Acceptance {
    bool accepted = false;
    std::string refusal; ///< empty when accepted, or when refused only for want of validity
};
/// `chainVouches`: a chain that a server sent stands in for the issuers that no store holds yet (`ChainVouches`).
Acceptance AcceptanceCheck(TSelectCertMode mode, const Certificate& certificate, const TCertificateValidity& validity,
                           bool chainVouches = false);

/// Of a chain that a server presented (its own certificate first), those on its certificate's path that an issuer
/// signed in turn and that may issue: the only ones fit to join the user's issuers. The path ends at a self-signed
/// certificate or where no presented one signed the last.
CertificateList VerifiedChainIssuers(const CertificateList& chain);

/// Whether a chain that a server presented vouches for its certificate where the stores cannot yet: an unknown
/// issuer is the validation's only complaint, and the chain leads from the certificate, signature by signature, to a
/// self-signed root, every link within its dates at `moment`. The operator is asked before those issuers are stored.
bool ChainVouches(const TCertificateValidity& validity, const CertificateList& chain, SystemTime moment);

/// The subject fields of a new certificate or request, as the operator typed them.
struct CertFields {
    std::string commonName;
    std::string stateProvince;
    std::string locality;
    std::string organization;
    std::string email;
    std::string countryCode; ///< two letters; empty when none is selected
    std::string orgUnit;
    std::string hostName;
    std::string ipAddress;
    std::string oftpId;
};

/// The first field that fails, in the screen's order, and its message.
struct FieldError {
    enum class Field { CommonName, Organization, Locality, Country, Email, IpAddress, KeyLength };
    Field field;
    std::string message;
};
std::optional<FieldError> ValidateFields(const CertFields& fields);
std::optional<FieldError> ValidateAltSubjects(const CertFields& fields);
/// At least 1024 bits and a multiple of 256.
std::optional<FieldError> ValidateKeyLength(int bits);

/// A request offers 2048, 3072 and 4096 bits only: the nearest of them.
int SnapRequestKeyLength(int bits);

/// Six attributes (country, state, locality, organisation, unit, common name) even when empty, then the OFTP ID as
/// serialNumber; the alternative names; "Valid from" at 00:00 to "Valid until" at 23:59.
SelfSignedSpec SelfSignedSpecFrom(const CertFields& fields, DateTime validFrom, DateTime validUntil,
                                  HashAlgorithm digest);
/// The non-empty fields, e-mail included, and the alternative names.
RequestSpec RequestSpecFrom(const CertFields& fields);

/// The subject of a certificate split into a line per attribute, for a label: "\," is a plain comma there.
std::string SubjectLines(const std::string& subject);

/// The key lengths that the key page offers beside one of the operator's own.
inline constexpr int kOfferedKeyLengths[] = {2048, 3072, 4096};

/// The key length as the operator chose it: one of the offered ones, one of their own, or none yet.
struct KeyChoice {
    std::optional<std::size_t> offered; ///< into `kOfferedKeyLengths`
    bool custom = false;
    std::string customText;
    /// 0 when no length is chosen or the custom text is no number.
    int GetPublicKeyLength() const;
};

/// What a new certificate or request takes over from an existing one of the own store: its subject and alternative
/// names, and for an RSA key its length (for a request the nearest it offers) and, for a self-signed certificate,
/// its signature type (an index into `kSignatureTypes`).
struct SourceData {
    CertFields fields;
    std::optional<KeyChoice> key;
    std::optional<std::size_t> signatureIndex;
};
SourceData DataOf(const Certificate& source, bool forRequest);

/// Reads the certificate of a file: with a password prompt where a private key is needed, and of a file with a key
/// the certificate of that key. None after an error box.
std::optional<Certificate> ReadCertificateFile(const Path& file, TSelectCertMode mode);
/// The first certificate of a pasted text; throws where it holds none.
Certificate CertificateFromText(const std::string& text);

/// The signature types offered for a self-signed certificate.
struct SignatureType {
    const char* text;
    HashAlgorithm digest;
};
inline constexpr SignatureType kSignatureTypes[] = {
    {"RSA using SHA1", HashAlgorithm::Sha1},
    {"RSA using SHA256", HashAlgorithm::Sha256},
    {"RSA using SHA384", HashAlgorithm::Sha384},
    {"RSA using SHA512", HashAlgorithm::Sha512},
};

} // namespace qx5
