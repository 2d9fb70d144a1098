#pragma once

#include "platform/pki/certificate.h"
#include "support/files.h"

#include <optional>

namespace qx5::test {

/// What a partner's certificate usually allows; lines of an openssl extension section.
inline const std::string kEndEntityExtensions = "keyUsage=digitalSignature,keyEncipherment\n"
                                                "extendedKeyUsage=serverAuth,clientAuth\n";
inline const std::string kAuthorityExtensions = "basicConstraints=critical,CA:true\nkeyUsage=keyCertSign,cRLSign\n";

struct CertSpec {
    std::string name; ///< the common name
    std::string extensions = kEndEntityExtensions;
    int fromDay = -2; ///< counted from now
    int toDay = 365;
    bool rsa = false; ///< needed to decrypt; an EC key is made far quicker
    std::string digest = "sha256";
};

/// A certificate with its key, also as PEM files for other tools.
struct Identity {
    Certificate cert;
    Path certFile;
    Path keyFile;
    Path folder; ///< holds index.txt, the record of what it has issued
};

/// Makes certificates with the openssl program.
class TestPki {
public:
    Identity SelfSigned(const CertSpec& spec) { return Make(spec, nullptr); }
    Identity Authority(const std::string& name) { return SelfSigned({name, kAuthorityExtensions, -400, 4000}); }
    Identity Issue(const Identity& issuer, const CertSpec& spec) { return Make(spec, &issuer); }
    void Revoke(const Identity& issuer, const Identity& revoked);
    /// The issuer's revocation list as of now, in PEM.
    std::string Crl(const Identity& issuer);
    /// What `responder` answers to an OCSP request about one of the issuer's certificates.
    Bytes OcspResponse(const Identity& issuer, const Identity& responder, BytesView request);

    /// For the test's other files.
    const TempDir& Dir() const { return dir_; }

private:
    Identity Make(const CertSpec& spec, const Identity* issuer);

    TempDir dir_;
    int made_ = 0;
};

} // namespace qx5::test
