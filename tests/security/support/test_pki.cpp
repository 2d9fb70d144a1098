/*
 * Makes test certificates, revocation lists and OCSP answers by running openssl. Each identity has
 * a folder of its own with key, certificate, configuration and index, so any identity can act as
 * an issuer. Issuing, revoking and reporting all run in the issuer's folder and share its
 * index.txt.
 */
#include "security/support/test_pki.h"

#include "foundation/dates.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/pki/certificate_files.h"
#include "support/shell.h"

namespace qx5::test {
namespace {

// The paths are relative, so the folder in which openssl runs decides who issues. Random serial
// numbers need no serial file, and unique_subject = no lets one issuer certify the same name
// twice.
constexpr std::string_view kCaConfig = R"([ca]
default_ca = own
[own]
database = index.txt
new_certs_dir = .
certificate = cert.pem
private_key = key.pem
rand_serial = yes
unique_subject = no
default_md = sha256
default_crl_days = 7
policy = any
[any]
commonName = optional
organizationName = optional
)";

std::string DayFromNow(int day) {
    return DateTimeToStrFmt("YYYYMMDDhhmmss", DateTime::FromSystemUtc(SystemNow() + std::chrono::days(day))) + "Z";
}

/// Shows what openssl says only when it fails.
void Openssl(const std::string& arguments, const Path& folder) {
    const ShellResult result = Shell("openssl " + arguments + " 2>&1", folder);
    if (result.exitCode != 0)
        throw std::runtime_error("openssl " + arguments + ": " + result.output);
}

} // namespace

Identity TestPki::Make(const CertSpec& spec, const Identity* issuer) {
    const Path folder = dir_ / ("identity" + std::to_string(++made_));
    Spit(folder / "ca.cnf", kCaConfig);
    // The ca command needs an existing index, even an empty one.
    Spit(folder / "index.txt", "");
    Spit(folder / "extensions.cnf", "subjectKeyIdentifier=hash\n" + spec.extensions);
    Openssl(Format("req -new -utf8 -nodes -newkey %s -keyout key.pem -out request.pem -subj %s",
                   spec.rsa ? "rsa:2048" : "ec -pkeyopt ec_paramgen_curve:P-256",
                   ShellQuote("/CN=" + spec.name + "/O=Test")),
            folder);
    // An issued certificate is signed in the issuer's folder, where cert.pem and key.pem are the
    // issuer's. A self-signed one uses its own folder and key. The request and the result are
    // therefore named with their folder.
    Openssl(Format("ca -batch -notext -config ca.cnf %s -md %s -startdate %s -enddate %s -in %s -extfile %s -out %s",
                   issuer ? "" : "-selfsign", spec.digest, DayFromNow(spec.fromDay), DayFromNow(spec.toDay),
                   folder / "request.pem", folder / "extensions.cnf", folder / "cert.pem"),
            issuer ? issuer->folder : folder);
    return {ReadCertificates(Slurp(folder / "cert.pem") + Slurp(folder / "key.pem")).at(0), folder / "cert.pem",
            folder / "key.pem", folder};
}

// Changes only the index, so lists and OCSP answers made before this do not show the revocation.
void TestPki::Revoke(const Identity& issuer, const Identity& revoked) {
    Openssl(Format("ca -config ca.cnf -revoke %s", revoked.certFile), issuer.folder);
}

std::string TestPki::Crl(const Identity& issuer) {
    Openssl("ca -config ca.cnf -gencrl -out crl.pem", issuer.folder);
    return Slurp(issuer.folder / "crl.pem");
}

Bytes TestPki::OcspResponse(const Identity& issuer, const Identity& responder, BytesView request) {
    Spit(issuer.folder / "ocsp.req", request);
    Openssl(Format("ocsp -index index.txt -CA cert.pem -rsigner %s -rkey %s -reqin ocsp.req -respout ocsp.der -ndays 1",
                   responder.certFile, responder.keyFile),
            issuer.folder);
    return Slurp(issuer.folder / "ocsp.der");
}

} // namespace qx5::test
