/*
 * Holds the wizard's judgements on certificates and typed data, and the conversions between
 * fields, build specifications and existing certificates. For a fetched certificate, ChainVouches
 * relies on the path from VerifiedChainIssuers, and its answer is meant for the chainVouches
 * argument of AcceptanceCheck. For a new one, the Validate functions check the fields, which
 * SelfSignedSpecFrom or RequestSpecFrom then trim and arrange without checking them again; DataOf
 * fills the same fields from an existing certificate. Failures surface in two ways:
 * ReadCertificateFile shows a box and returns nothing, while CertificateFromText throws.
 */
#include "gui/certificates/cert_wizard_rules.h"

#include "common/dialogs/my_windows.h"
#include "common/errors/security_errors.h"
#include "foundation/text.h"
#include "platform/file_stream.h"
#include "platform/format.h"
#include "platform/pki/certificate_details.h"
#include "platform/pki/certificate_files.h"
#include "platform/pki/pki_error.h"
#include "security/validation/cert_texts.h"

#include <algorithm>
#include <charconv>

namespace qx5 {

namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of blanks alone has no first character to keep, and substr would throw on npos.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Either mark is enough. AcceptanceCheck and VerifiedChainIssuers share this test, so a change
// affects both which issuers may be imported and which chain links count.
bool MayIssue(const Certificate& certificate) {
    return certificate.IsCA() || certificate.Has(KeyUsage::CertificateSigning);
}

/// Self-signed by name: the signature must then verify; otherwise the validation must find it sound.
bool Sound(const Certificate& certificate, const TCertificateValidity& validity, bool chainVouches) {
    // For equal names the answer is final here: validity and chainVouches count only where subject
    // and issuer differ.
    if (certificate.Subject() == certificate.Issuer())
        return certificate.IsSelfSigned();
    return validity.detail == TValidityDetail::cvOk || chainVouches;
}

AlternativeNames AlternativeNamesOf(const CertFields& fields) {
    // The braces fill the members by position, the URI last and empty until an ID without a blank
    // is found.
    AlternativeNames names{Trim(fields.email), Trim(fields.hostName), Trim(fields.ipAddress), {}};
    const std::string id = Trim(fields.oftpId);
    // A URI holds no blank (RFC 3986); an ID with one stays in the subject only.
    if (!id.empty() && id.find(' ') == std::string::npos)
        names.uri = "oftp://" + id;
    return names;
}

} // namespace

Acceptance AcceptanceCheck(TSelectCertMode mode, const Certificate& certificate, const TCertificateValidity& validity,
                           bool chainVouches) {
    // Run only once the role of the certificate fits the mode. A certificate that fails here is
    // refused with an empty text, so a caller must test accepted and not whether refusal is empty.
    const auto check = [&] { return Acceptance{Sound(certificate, validity, chainVouches), {}}; };
    switch (mode) {
    case TSelectCertMode::smoCAOnly:
        if (MayIssue(certificate))
            return check();
        return {false, Tr("Certificate is not an issuer certificate.")};
    case TSelectCertMode::smoRequirePrivateKey:
        if (certificate.Key())
            return check();
        return {false, Tr("No private key or private key not extractable.")};
    case TSelectCertMode::smoPublicCerts:
    case TSelectCertMode::smoEditDefault: {
        // The signing usage alone makes an issuer, but together with an end-entity use it does
        // not: a non-CA certificate with CertificateSigning and DigitalSignature goes on to the
        // soundness check, one with only CertificateSigning is refused. A CA certificate is
        // refused either way.
        const bool endEntityUse =
            certificate.Has(KeyUsage::DigitalSignature) || certificate.Has(KeyUsage::KeyEncipherment) ||
            certificate.Has(KeyPurpose::ServerAuthentication) || certificate.Has(KeyPurpose::ClientAuthentication);
        if (certificate.IsCA() || (certificate.Has(KeyUsage::CertificateSigning) && !endEntityUse))
            return {false, Tr("Certificate is an issuer certificate.")};
        return check();
    }
    }
    return {};
}

CertificateList VerifiedChainIssuers(const CertificateList& chain) {
    CertificateList path;
    if (chain.empty())
        return path;
    // Points into chain, which does not change, and not into path, whose elements may move as it
    // grows.
    const Certificate* current = &chain.front();
    while (!current->IsSelfSigned()) {
        // The whole rest of the chain is searched each time, so a server may send its issuers in
        // any order: leaf, root, intermediate gives the path intermediate, root. Leaving out what
        // is already in the path ends the loop even where two certificates have signed each other.
        const auto issuer = std::find_if(chain.begin() + 1, chain.end(), [&](const Certificate& candidate) {
            return current->IsIssuedBy(candidate) && MayIssue(candidate) &&
                   std::find(path.begin(), path.end(), candidate) == path.end();
        });
        if (issuer == chain.end())
            break;
        path.push_back(*issuer);
        current = &*issuer;
    }
    return path;
}

bool ChainVouches(const TCertificateValidity& validity, const CertificateList& chain, SystemTime moment) {
    // The reasons must be exactly this one: a further complaint, or none at all, means that the
    // chain cannot help.
    if (chain.size() < 2 || validity.reasons != TValidityReasons{TValidityReason::vrUnknownCA})
        return false;
    const CertificateList path = VerifiedChainIssuers(chain);
    // An empty path means that no issuer was found or the certificate is self-signed; a last link
    // that is not self-signed means that the chain stops short of a root.
    if (path.empty() || !path.back().IsSelfSigned())
        return false;
    const auto current = [moment](const Certificate& link) {
        return link.NotBefore() <= moment && moment <= link.NotAfter();
    };
    // The path holds issuers only, so the server's own certificate is checked separately. Both
    // ends of a validity period count as valid.
    return current(chain.front()) && std::ranges::all_of(path, current);
}

// State, unit, host name and OFTP ID may stay empty and are not checked. The e-mail address must
// only be present; its form is not examined.
std::optional<FieldError> ValidateFields(const CertFields& fields) {
    using enum FieldError::Field;
    if (Trim(fields.commonName).empty())
        return FieldError{CommonName, Tr("Please enter a common name.")};
    if (Trim(fields.organization).empty())
        return FieldError{Organization, Tr("Please enter an organization.")};
    if (Trim(fields.locality).empty())
        return FieldError{Locality, Tr("Please enter a locality.")};
    if (fields.countryCode.empty())
        return FieldError{Country, Tr("Please select a country")};
    if (Trim(fields.email).empty())
        return FieldError{Email, Tr("Please enter an email address .")};
    return std::nullopt;
}

std::optional<FieldError> ValidateAltSubjects(const CertFields& fields) {
    if (!fields.ipAddress.empty() && !IsValidIPAddress(fields.ipAddress))
        return FieldError{FieldError::Field::IpAddress, Tr("IP Address is not valid.")};
    return std::nullopt;
}

std::optional<FieldError> ValidateKeyLength(int bits) {
    // 2304 passes, being 9 times 256; 2000 leaves a remainder of 208 and fails. The 0 that
    // GetPublicKeyLength returns for a missing or unreadable choice fails the lower bound, so it
    // needs no check of its own.
    if (bits >= 1024 && bits % 256 == 0)
        return std::nullopt;
    return FieldError{FieldError::Field::KeyLength,
                      Tr("Key length must be at least 1024 and has to be a multiple of 256.")};
}

int SnapRequestKeyLength(int bits) {
    // The limits lie halfway between the offered lengths, and a value on a limit goes up: 2559
    // gives 2048, 2560 gives 3072. Lengths outside the range end at 2048 or 4096.
    if (bits < 2560)
        return 2048;
    if (bits < 3584)
        return 3072;
    return 4096;
}

SelfSignedSpec SelfSignedSpecFrom(const CertFields& fields, DateTime validFrom, DateTime validUntil,
                                  HashAlgorithm digest) {
    SelfSignedSpec spec;
    // The e-mail address is not part of this subject and goes into the alternative names only,
    // whereas RequestSpecFrom puts it into both.
    spec.subject = {{"C", fields.countryCode},    {"ST", Trim(fields.stateProvince)},
                    {"L", Trim(fields.locality)}, {"O", Trim(fields.organization)},
                    {"OU", Trim(fields.orgUnit)}, {"CN", Trim(fields.commonName)}};
    if (const std::string id = Trim(fields.oftpId); !id.empty())
        spec.subject.push_back({"serialNumber", id, NameStrings::Utf8});
    spec.notBefore = validFrom.Date().ToSystem();
    // One day on and one minute back from the start of the chosen day: 5 May becomes 6 May 00:00,
    // then 5 May 23:59, so the last day still counts.
    spec.notAfter = (validUntil.Date() + std::chrono::days(1) - std::chrono::minutes(1)).ToSystem();
    spec.alternativeNames = AlternativeNamesOf(fields);
    spec.digest = digest;
    return spec;
}

RequestSpec RequestSpecFrom(const CertFields& fields) {
    RequestSpec spec;
    // Blank fields are left out altogether, unlike in the self-signed subject; the calls below set
    // the order of the attributes.
    const auto add = [&spec](const char* type, const std::string& value) {
        if (const std::string trimmed = Trim(value); !trimmed.empty())
            spec.subject.push_back({type, trimmed});
    };
    add("CN", fields.commonName);
    add("O", fields.organization);
    add("C", fields.countryCode);
    add("L", fields.locality);
    add("OU", fields.orgUnit);
    add("ST", fields.stateProvince);
    add("emailAddress", fields.email);
    add("serialNumber", fields.oftpId);
    spec.alternativeNames = AlternativeNamesOf(fields);
    return spec;
}

std::string SubjectLines(const std::string& subject) {
    std::string lines;
    for (std::size_t i = 0; i < subject.size(); ++i) {
        // The escaped comma is handled first and both characters are consumed, or it would be
        // taken for a separator. "O=A\, B,CN=c" gives the lines "O=A, B" and "CN=c". Any other
        // backslash, also one at the very end, is copied as it stands.
        if (subject[i] == '\\' && i + 1 < subject.size() && subject[i + 1] == ',') {
            lines += ',';
            ++i;
        } else if (subject[i] == ',') {
            lines += '\n';
        } else {
            lines += subject[i];
        }
    }
    return lines;
}

int KeyChoice::GetPublicKeyLength() const {
    // An offered length takes precedence over custom text; an index beyond the table is ignored.
    if (offered && *offered < std::size(kOfferedKeyLengths))
        return kOfferedKeyLengths[*offered];
    if (!custom)
        return 0;
    const std::string text = Trim(customText);
    int bits = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bits);
    // The number must fill the whole text: "2048 bit" gives 0, as does a value too large for int.
    // A negative number is returned as such, so the result still needs ValidateKeyLength.
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? bits : 0;
}

SourceData DataOf(const Certificate& source, bool forRequest) {
    const DistinguishedName& name = source.Subject();
    SourceData data;
    // Filled by position, so the order must match the members of CertFields. Host name, IP address
    // and OFTP ID start empty, as they come from the alternative names below.
    data.fields = {Trim(name.CommonName()),
                   Trim(name.Get("ST")),
                   Trim(name.Get("L")),
                   Trim(name.Organization()),
                   Trim(name.Get("E")),
                   name.Get("C"),
                   Trim(name.Get("OU")),
                   {},
                   {},
                   {}};
    const CertificateDetails details = DetailsOf(source);
    std::string lastUri;
    // Later entries overwrite earlier ones, so the last of each kind stays, and an e-mail address
    // found here replaces the one from the subject.
    for (const GeneralName& alternative : details.subjectAltNames) {
        switch (alternative.kind) {
        case GeneralName::Kind::Dns: data.fields.hostName = alternative.text; break;
        case GeneralName::Kind::Rfc822: data.fields.email = alternative.text; break;
        case GeneralName::Kind::IpAddress: data.fields.ipAddress = alternative.text; break;
        case GeneralName::Kind::Uri: lastUri = alternative.text; break;
        default: break;
        }
    }
    // The prefix has seven characters, the reverse of what AlternativeNamesOf adds. The serial
    // number is consulted only when there are no alternative names at all; a certificate with just
    // a DNS name leaves the ID empty.
    if (lastUri.starts_with("oftp://"))
        data.fields.oftpId = lastUri.substr(7);
    else if (details.subjectAltNames.empty())
        data.fields.oftpId = name.Get("SERIALNUMBER");
    if (details.publicKey.type != PublicKeyDetails::Type::Rsa)
        return data;
    // After snapping, a request's length is always in the table, so only a self-signed certificate
    // can need a custom length: 2304 becomes 2048 for a request and the custom text "2304"
    // otherwise.
    const int bits = forRequest ? SnapRequestKeyLength(details.publicKey.bits) : details.publicKey.bits;
    const auto offered = std::find(std::begin(kOfferedKeyLengths), std::end(kOfferedKeyLengths), bits);
    if (offered != std::end(kOfferedKeyLengths))
        data.key = KeyChoice{static_cast<std::size_t>(offered - std::begin(kOfferedKeyLengths)), false, {}};
    else
        data.key = KeyChoice{std::nullopt, true, std::to_string(bits)};
    if (!forRequest) {
        const std::string& digest = details.signatureAlgorithm.digest;
        // The numbers are positions in kSignatureTypes and must change with that table. Any digest
        // not named here selects 1, SHA256.
        data.signatureIndex = digest == "SHA1" ? 0 : digest == "SHA384" ? 2 : digest == "SHA512" ? 3 : 1;
    }
    return data;
}

std::optional<Certificate> ReadCertificateFile(const Path& file, TSelectCertMode mode) {
    try {
        std::string password;
        if (mode == TSelectCertMode::smoRequirePrivateKey) {
            const std::optional<std::string> entered =
                MyWin().InputPassword(Tr("Enter password"), Tr("Enter the password for this certificate:"));
            // Cancelling the prompt counts as a failed load and shows the error box; an empty
            // password that was confirmed is tried.
            if (!entered) {
                MyWin().ShowError(Tr("Error loading certificate") + ".");
                return std::nullopt;
            }
            password = *entered;
        }
        const CertificateList certificates = ReadCertificates(ReadFile(file), password);
        if (certificates.empty()) {
            MyWin().ShowError(Tr("Error loading certificate") + ".");
            return std::nullopt;
        }
        // A file with a key holds the certificate of that key; otherwise the first one is meant.
        const auto withKey = std::find_if(certificates.begin(), certificates.end(),
                                          [](const Certificate& candidate) { return candidate.Key().has_value(); });
        return withKey != certificates.end() ? *withKey : certificates.front();
    } catch (const std::exception& error) {
        MyWin().ShowError(Tr("Error loading certificate") + Format(": %s", error.what()));
        return std::nullopt;
    }
}

// Takes the first certificate without looking for one with a key, and lets exceptions from
// ReadCertificates through to the caller.
Certificate CertificateFromText(const std::string& text) {
    const CertificateList certificates = ReadCertificates(text);
    if (certificates.empty())
        throw EPkiError(LoadPEMFromTextErrorToString(1));
    return certificates.front();
}

} // namespace qx5
