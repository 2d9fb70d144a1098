/*
 * Checks the verdicts of the certificate validator: the reasons for a broken chain, the rules for
 * TLS peers, revocation by CRL and OCSP, and the choice of trusted stores. Each test issues
 * certificates below a trusted test authority and compares the whole verdict, status and reasons
 * together. Revocation data comes from a local web server whose addresses are written into the
 * certificates. Fetched answers and failed fetches are remembered, so a test that changes what is
 * served calls UpdateValidator() before it validates again.
 */
#include "platform/pki/certificate_files.h"
#include "security/support/security_fixture.h"
#include "security/support/web_server.h"
#include "security/validation/security_settings.h"

namespace qx5::test {
namespace {

using enum TValidityDetail;
using enum TValidityReason;
using Verdict = TCertificateValidity;

class Validation : public SecurityTest {
protected:
    // The extra text is appended to the standard extensions, one extension per line. That is why
    // withCrl and withOcsp end in a line break.
    Identity Leaf(const std::string& extensions = "") {
        return pki.Issue(ca, {"Leaf", kEndEntityExtensions + extensions});
    }
    Verdict Validate(const Identity& identity) { return CertDB().Trust().Validate(identity.cert); }

    const Identity ca = TrustedAuthority();
    // Must be declared before the two strings below, whose initialisers ask it for its address.
    WebServer web;
    const std::string withCrl = "crlDistributionPoints=URI:" + web.Url("/crl") + "\n";
    const std::string withOcsp = "authorityInfoAccess=OCSP;URI:" + web.Url("/ocsp") + "\n";
};

TEST_F(Validation, EachFaultOfAChainHasItsReason) {
    const Identity expired = pki.Issue(ca, {.name = "Expired", .fromDay = -20, .toDay = -10});
    // The MD5 case has an RSA authority of its own. It is stored as a user CA so that the weak
    // digest is the only fault left to report.
    const Identity rsaCa = pki.SelfSigned({.name = "RSA CA", .extensions = kAuthorityExtensions, .rsa = true});
    CertDB().AddCertificate(rsaCa.cert, TCertDBStore::csUserCA);
    // A self-signed certificate has a status of its own, but a real fault such as expiry turns it
    // into cvInvalid. The case with the issuer's name and another key leaves out the authority key
    // identifier, so the issuer is found by its name and the chain gets as far as the signature
    // check.
    const std::tuple<const char*, Identity, Verdict> cases[] = {
        {"valid", Leaf(), {cvOk}},
        {"self-signed", pki.SelfSigned({"Self"}), {cvSelfSigned}},
        {"self-signed, expired", pki.SelfSigned({.name = "Self", .toDay = -1}), {cvInvalid, {vrExpired}}},
        {"expired", expired, {cvInvalid, {vrExpired}}},
        {"early", pki.Issue(ca, {.name = "Early", .fromDay = 1}), {cvInvalid, {vrNotYetValid}}},
        {"unknown issuer", pki.Issue(pki.Authority("Other"), {"Leaf"}), {cvInvalid, {vrUnknownCA}}},
        {"issuer's name, other key",
         pki.Issue(pki.Authority("Test CA"), {"Leaf", "authorityKeyIdentifier=none"}),
         {cvInvalid, {vrInvalidSignature}}},
        {"MD5", pki.Issue(rsaCa, {.name = "Leaf", .digest = "md5"}), {cvInvalid, {vrWeakAlgorithm}}},
    };
    for (const auto& [name, identity, expected] : cases)
        EXPECT_EQ(Validate(identity), expected) << name << ": " << Validate(identity).reasons.Bits();
    // The certificate ran from day -20 to day -10, so it is valid when judged as of day -15.
    EXPECT_TRUE(CertDB().Trust().Validate(expired.cert, SystemNow() - std::chrono::days(15)).IsValid());
    EXPECT_THAT(CertDB().Trust().ValidateProtocol(expired.cert).back(), testing::HasSubstr("expired"));
}

TEST_F(Validation, KeyUsageMayBeWaivedButBasicConstraintsNever) {
    // Builds a chain of leaf, issuer and trusted authority. The issuer is not stored but handed
    // over with the call, as a peer would send it.
    const auto judge = [&](const std::string& issuerExtensions, TIssuerType type) {
        const Identity issuer = pki.Issue(ca, {"Issuer", issuerExtensions});
        return CertDB().Trust().ValidateIncomingTLS(pki.Issue(issuer, {"Leaf"}).cert, type, {issuer.cert});
    };
    const Verdict unauthorized{cvChainUnvalidated, {vrCAUnauthorized}};
    // This issuer is a CA by its basic constraints, but its key usage does not allow it to sign
    // certificates.
    const std::string noUsage = "basicConstraints=CA:true\nkeyUsage=digitalSignature";
    EXPECT_EQ(judge(kAuthorityExtensions, TIssuerType::knownIssuer), Verdict{cvOk});
    EXPECT_EQ(judge(noUsage, TIssuerType::knownIssuer), unauthorized);
    // knownIssuerNoKey waives the missing key usage. The end-entity issuer below fails under both
    // types, because it is no CA.
    EXPECT_EQ(judge(noUsage, TIssuerType::knownIssuerNoKey), Verdict{cvOk});
    EXPECT_EQ(judge(kEndEntityExtensions, TIssuerType::knownIssuer), unauthorized);
    EXPECT_EQ(judge(kEndEntityExtensions, TIssuerType::knownIssuerNoKey), unauthorized);
}

TEST_F(Validation, TlsPeersMustFitTheirRole) {
    const auto outgoing = [](const Identity& identity, const TlsServer& server) {
        return CertDB().Trust().ValidateOutgoingTLS(identity.cert, server, TIssuerType::noIssuer);
    };
    // The braces of TlsServer hold a host name, an address and a switch. Either a matching name or
    // a matching address is enough.
    const Verdict mismatch{cvInvalid, {vrIdentityMismatch}};
    const Identity server = Leaf("subjectAltName=DNS:*.example.org,IP:192.0.2.1");
    EXPECT_EQ(outgoing(server, {"oftp.example.org"}), Verdict{cvOk});
    EXPECT_EQ(outgoing(server, {"other.org", "192.0.2.1"}), Verdict{cvOk});
    EXPECT_EQ(outgoing(server, {"other.org", "192.0.2.2"}), mismatch);
    // Neither name nor address fits here; the switch turns that comparison off.
    EXPECT_EQ(outgoing(server, {"other.org", "", true}), Verdict{cvOk});

    const Identity self = pki.SelfSigned({"self.org"});
    EXPECT_EQ(outgoing(self, {"self.org"}), mismatch);
    // A self-signed peer is accepted for an outgoing connection only once it is stored as a
    // partner's certificate. The SSL and e-mail checks below refuse it even then.
    CertDB().AddCertificate(self.cert, TCertDBStore::csPartner);
    EXPECT_EQ(outgoing(self, {"self.org"}), Verdict{cvSelfSigned});
    EXPECT_FALSE(CertDB().Trust().ValidateForSSL(self.cert, "self.org").IsValid());
    EXPECT_FALSE(CertDB().Trust().ValidateForEmail(self.cert, "self.org").IsValid());

    EXPECT_EQ(CertDB().Trust().ValidateIncomingTLS(pki.Issue(ca, {"Client", ""}).cert, TIssuerType::noIssuer),
              (Verdict{cvInvalid, {vrNoKeyUsage}}));
}

TEST_F(Validation, ARevocationListIsFetchedOnceAndMustBeTheIssuers) {
    const Identity good = Leaf(withCrl), revoked = Leaf(withCrl);
    // The revocation has to come before pki.Crl(), which writes the list from what is revoked so
    // far.
    pki.Revoke(ca, revoked);
    web.Serve("/crl", pki.Crl(ca));
    // With the check mandatory, a missing list would be a fault, so cvOk proves that the list was
    // fetched and read.
    Settings().Set(kMandatoryRevocationCheck, true);
    EXPECT_EQ(Validate(good), Verdict{cvOk});
    EXPECT_EQ(Validate(revoked), (Verdict{cvInvalid, {vrRevoked}}));
    EXPECT_EQ(web.Requests("/crl"), 1);

    // This authority has the same name as the issuer but another key. Its list must not be used,
    // not even to confirm a revocation, so the reason changes from vrRevoked to vrCRLNotVerified.
    web.Serve("/crl", pki.Crl(pki.Authority("Test CA")));
    CertDB().Trust().UpdateValidator();
    EXPECT_EQ(Validate(revoked), (Verdict{cvInvalid, {vrCRLNotVerified}}));
}

TEST_F(Validation, ATrustedSubordinateAuthorityCanBeRevokedByItsRoot) {
    const Identity subordinate = pki.Issue(ca, {"Subordinate", kAuthorityExtensions + withCrl});
    const Identity leaf = pki.Issue(subordinate, {"Leaf"});
    // Storing the subordinate as trusted does not exempt it from the revocation check against its
    // own issuer.
    CertDB().AddCertificate(subordinate.cert, TCertDBStore::csUserCA);
    EXPECT_EQ(Validate(leaf), Verdict{cvOk});

    pki.Revoke(ca, subordinate);
    web.Serve("/crl", pki.Crl(ca));
    CertDB().Trust().UpdateValidator();
    // The fault lies above the leaf, hence cvChainUnvalidated and not cvInvalid.
    EXPECT_EQ(Validate(leaf), (Verdict{cvChainUnvalidated, {vrRevoked}}));
}

TEST_F(Validation, AnOcspAnswerCountsOnlyFromAnAuthorisedResponder) {
    const Identity good = Leaf(withOcsp), revoked = Leaf(withOcsp);
    pki.Revoke(ca, revoked);
    Settings().Set(kMandatoryRevocationCheck, true);
    const Verdict unverified{cvInvalid, {vrOCSPNotVerified}};
    // The responders are the issuer itself, a certificate it issued for OCSP signing, and an
    // ordinary leaf of the same issuer. The last one has a valid chain but no right to answer.
    for (const auto& [responder, authorised] :
         {std::pair{ca, true}, {pki.Issue(ca, {"OCSP", "extendedKeyUsage=OCSPSigning"}), true}, {good, false}}) {
        // The signer is copied into the handler, which stays registered after the loop variable is
        // gone.
        web.Serve("/ocsp",
                  [this, signer = responder](BytesView request) { return pki.OcspResponse(ca, signer, request); });
        CertDB().Trust().UpdateValidator();
        EXPECT_EQ(Validate(good), authorised ? Verdict{cvOk} : unverified);
        // An answer from the wrong responder counts neither for nor against a certificate, so both
        // leaves get the same verdict.
        EXPECT_EQ(Validate(revoked), (authorised ? Verdict{cvInvalid, {vrRevoked}} : unverified));
    }
}

TEST_F(Validation, AnUnreachableListFailsOnlyTheMandatoryCheck) {
    const Identity leaf = Leaf(withCrl);
    EXPECT_EQ(Validate(leaf), Verdict{cvOk});
    EXPECT_EQ(Validate(leaf), Verdict{cvOk});
    // Nothing is served at this address. The failure is remembered, so two validations make one
    // request.
    EXPECT_EQ(web.Requests("/crl"), 1);
    // Addresses in a certificate without a trusted issuer are not fetched, or a stranger could
    // make us call a server of his choice.
    Validate(pki.Issue(pki.Authority("Stranger"), {"Leaf", "crlDistributionPoints=URI:" + web.Url("/bait")}));
    EXPECT_EQ(web.Requests("/bait"), 0);

    Settings().Set(kMandatoryRevocationCheck, true);
    EXPECT_EQ(Validate(leaf), (Verdict{cvInvalid, {vrCRLNotVerified}}));
    // The mandatory check does not apply to e-mail certificates.
    EXPECT_EQ(CertDB().Trust().ValidateForEmail(leaf.cert, "Leaf"), Verdict{cvOk});
}

TEST_F(Validation, TheDatabaseIsFreeWhileAListIsFetched) {
    const Identity leaf = Leaf(withCrl);
    CertDB().AddPartnerCert("P1", kOftp2Usages, {}, std::nullopt, leaf.cert);
    // The server's handler uses the database while GetPartnerCert() waits for its answer. If the
    // lookup kept the database blocked during the fetch, each would wait for the other. The
    // fixture has no own certificates, so the list is what gets served.
    web.Serve("/crl", [crl = pki.Crl(ca)](BytesView) { return CertDB().CopyAllOwnCerts().empty() ? crl : ""; });
    Settings().Set(kMandatoryRevocationCheck, true);
    EXPECT_EQ(CertDB().GetPartnerCert("P1", TCertUsage::cuAny, "oftp2", Now()), leaf.cert);
}

TEST_F(Validation, SettingsChooseTheTrustedStores) {
    const Identity shipped = pki.Authority("Shipped"), system = pki.Authority("System");
    PutFile("$DATA$\\standard.p7b", WriteCertificateBag({shipped.cert}));
    // OpenSSL takes its directory of trusted certificates from this variable, so it has to be set
    // before the restart reads the stores.
    setenv("SSL_CERT_DIR", Spit(pki.Dir() / "ca/0123abcd.0", system.cert.ToPem()).parent_path().c_str(), 1);
    RestartSecurity();
    const Identity ofShipped = pki.Issue(shipped, {"mail"}), ofSystem = pki.Issue(system, {"Leaf"});
    EXPECT_TRUE(Validate(ofShipped).IsValid());
    EXPECT_FALSE(Validate(ofSystem).IsValid());

    Settings().Set(kUseQX5Store, false);
    Settings().Set(kUseWinStore, true);
    // The system's authority is already loaded by now and stays trusted. Clearing the variable
    // also keeps it from reaching later tests in the same process.
    unsetenv("SSL_CERT_DIR");
    EXPECT_FALSE(Validate(ofShipped).IsValid());
    // E-mail validation still accepts the shipped authorities when their store is switched off for
    // the rest.
    EXPECT_TRUE(CertDB().Trust().ValidateForEmail(ofShipped.cert, "mail").IsValid());
    EXPECT_TRUE(Validate(ofSystem).IsValid());
}

} // namespace
} // namespace qx5::test
