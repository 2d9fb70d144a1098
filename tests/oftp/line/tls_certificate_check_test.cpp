/*
 * Checks how TlsCertificateCheck decides on a presented chain and when it stores a new certificate
 * for a partner. The fixture stores one certificate per partner, all issued by the same authority,
 * so a refusal must rest on more than the issuer. A test first calls Check, whose 0 means
 * admitted, then asks BelongsTo which partner the certificate fits, and calls Learn to store a
 * renewal. The certificate database is read in between to show that Check alone leaves it
 * unchanged.
 */
#include "oftp/line/tls_certificate_check.h"

#include "partners/oftp_partner_edit.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "security/support/security_fixture.h"

namespace qx5::test {
namespace {

using enum TCertUsage;
namespace error = tls_cert_error;

/// Partners "Alpha" and "Beta", and "Gamma" with Alpha's SSID, each with a stored TLS certificate.
class TlsCertificates : public SecurityTest {
protected:
    struct StoredPartner {
        std::string keyCode;
        Certificate cert;
    };

    // Adds the partner first, because the key code that this yields is what the certificate is
    // stored under. Without an `ssid` the partner keeps whatever the edit gave it.
    StoredPartner Partner(const std::string& name, const std::string& host, const char* ssid = nullptr) {
        const std::string keyCode = AddOFTPPartner(name, [&](TOFTPPartnerEdit& partner) {
                                        partner.SetL3Type(TL3Type::l3tTLS);
                                        if (ssid)
                                            partner.SetSSID(ssid);
                                    }).keyCode;
        const Certificate cert = Issue(host);
        CertDB().AddPartnerCert(keyCode, {cuOFTP2_TLS}, {}, std::nullopt, cert);
        return {keyCode, cert};
    }
    // Issues from `ca` without storing anything. The days count from today: the defaults give a
    // certificate that is valid now, while -30 and -1 give one that has run out.
    Certificate Issue(const std::string& host, int fromDay = -2, int toDay = 365) {
        const std::string extensions = kEndEntityExtensions + "subjectAltName=DNS:" + host + "\n";
        return pki.Issue(ca, {.name = host, .extensions = extensions, .fromDay = fromDay, .toDay = toDay}).cert;
    }
    // An empty `host` switches the domain validation off, so such a call tests the tie to the
    // partner alone; with a host, the name in the certificate counts too.
    TlsPeer Calling(const StoredPartner& partner, std::string host = {}) const {
        return {.outgoing = true,
                .keyCode = partner.keyCode,
                .domainName = host,
                .resolvedAddress = "127.0.0.1",
                .noDomainValidation = host.empty()};
    }
    // Presents the leaf first and its authority after it. The check object ends here, so tests
    // that go on to BelongsTo or Learn build their own.
    int Check(const TlsPeer& peer, const Certificate& presented) {
        TlsCertificateCheck check(peer);
        return check.Check({presented, ca.cert});
    }

    const Identity ca = TrustedAuthority();
    // The comma expression runs RegisterPartners for its effect. Members are initialised in the
    // order of declaration, so `ca` and this line must stay above the partners, which need both.
    const bool registered_ = (RegisterPartners(GetServices()), true);
    const StoredPartner alpha = Partner("Alpha", "alpha.example");
    const StoredPartner beta = Partner("Beta", "beta.example");
    const StoredPartner gamma = Partner("Gamma", "gamma.example", "O0013ALPHA");
};

TEST_F(TlsCertificates, AdmitsOnAnOutgoingLineOnlyTheCalledPartnerOrOneWithItsSSID) {
    EXPECT_EQ(Check(Calling(alpha), alpha.cert), 0);
    EXPECT_EQ(Check(Calling(alpha), gamma.cert), 0);
    // Beta's certificate is stored and has the same issuer, yet it is refused because Alpha was
    // called.
    EXPECT_EQ(Check(Calling(alpha), beta.cert), error::kUnknownCertificate);
    EXPECT_EQ(Check(Calling(alpha, "alpha.example"), alpha.cert), 0);
    EXPECT_EQ(Check(Calling(alpha, "wrong.example"), alpha.cert), error::kIdentityMismatch);
}

TEST_F(TlsCertificates, TiesAnIncomingCertificateToThePartnerThatTheSSIDNames) {
    TlsCertificateCheck check(TlsPeer{});
    ASSERT_EQ(check.Check({beta.cert}), 0);
    EXPECT_TRUE(check.BelongsTo(beta.keyCode));
    EXPECT_FALSE(check.BelongsTo(alpha.keyCode));
    // The same object checks a second chain, and its answers now follow the new one: Gamma's
    // certificate counts as Alpha's through the shared SSID.
    ASSERT_EQ(check.Check({gamma.cert}), 0);
    EXPECT_TRUE(check.BelongsTo(alpha.keyCode));
}

TEST_F(TlsCertificates, RefusesWhatIsUnknownOrInvalidWithTheNumberOfItsFirstReason) {
    const Identity stranger = pki.SelfSigned({"alpha.example"});
    EXPECT_EQ(Check(Calling(alpha), stranger.cert), error::kUnknownCertificate);
    // The right issuer is not enough: no partner has a certificate for this name.
    EXPECT_EQ(Check(Calling(alpha), Issue("nobody.example")), error::kUnknownCertificate);
    EXPECT_FALSE(CertDB().IsCertificatePresent(stranger.cert, TCertDBStore::csPartner));

    // Stored with Alpha before it is presented, so that the check knows it and the refusal comes
    // from its dates, not from kUnknownCertificate.
    const StoredPartner old{alpha.keyCode, Issue("old.example", -30, -1)};
    CertDB().AddPartnerCert(alpha.keyCode, {cuOFTP2_TLS}, {}, std::nullopt, old.cert);
    EXPECT_EQ(Check(Calling(alpha), old.cert), error::kExpired);

    using enum TValidityReason;
    // Revoked wins although it is listed after expired. An empty set of reasons still gives an
    // error, kOther.
    EXPECT_EQ(TlsCertErrorOf({vrExpired, vrRevoked}), error::kRevoked);
    EXPECT_EQ(TlsCertErrorOf({vrIdentityMismatch, vrCAUnauthorized}), error::kIdentityMismatch);
    EXPECT_EQ(TlsCertErrorOf({}), error::kOther);
}

TEST_F(TlsCertificates, LearnsARenewalOfTheCalledPartnersCertificateButNotOfAnothers) {
    const Certificate renewed = Issue("alpha.example");
    EXPECT_EQ(Check(Calling(beta), renewed), error::kUnknownCertificate);
    EXPECT_FALSE(CertDB().IsCertificatePresent(renewed, TCertDBStore::csPartner));

    TlsCertificateCheck check(Calling(alpha));
    EXPECT_EQ(check.Check({renewed}), 0);
    EXPECT_TRUE(check.BelongsTo(alpha.keyCode));
    // The called partner has still to log in: a session that it fails leaves the stored certificate.
    EXPECT_TRUE(CertDB().GetPartnerCertItem("oftp2", alpha.keyCode, false)->FindCert(alpha.cert));
    // Learn puts the renewal in the place of the stored certificate: the old one was still found
    // just before and is gone after.
    EXPECT_TRUE(check.Learn(alpha.keyCode));
    EXPECT_FALSE(CertDB().GetPartnerCertItem("oftp2", alpha.keyCode, false)->FindCert(alpha.cert));
}

TEST_F(TlsCertificates, KeepsWhatACallerPresentsOnlyOnceItHasLoggedIn) {
    const Certificate renewed = Issue("alpha.example");
    TlsCertificateCheck check(TlsPeer{});
    ASSERT_EQ(check.Check({renewed, ca.cert}), 0);
    EXPECT_FALSE(CertDB().IsCertificatePresent(renewed, TCertDBStore::csPartner)) << "nobody has logged in yet";
    EXPECT_TRUE(check.BelongsTo(alpha.keyCode));
    EXPECT_FALSE(check.BelongsTo(beta.keyCode));
    // A login as Beta does not fit a certificate that belongs to Alpha, so Learn returns false and
    // stores nothing. The check stays usable for the right partner below.
    EXPECT_FALSE(check.Learn(beta.keyCode));
    EXPECT_FALSE(CertDB().IsCertificatePresent(renewed, TCertDBStore::csPartner));

    EXPECT_TRUE(check.Learn(alpha.keyCode));
    EXPECT_TRUE(CertDB().IsCertificatePresent(renewed, TCertDBStore::csPartner));
    EXPECT_FALSE(CertDB().GetPartnerCertItem("oftp2", alpha.keyCode, false)->FindCert(alpha.cert)) << "replaced";
}

TEST_F(TlsCertificates, TakesNoCertificateOfAnotherIssuerForARenewalWhateverItsNames) {
    const Identity sameName = TrustedAuthority("Test CA"); // another key under the same name
    const Identity other = TrustedAuthority("Other CA");
    const std::string extensions = kEndEntityExtensions + "subjectAltName=DNS:alpha.example\n";
    for (const Identity* issuer : {&sameName, &other}) {
        const Certificate forged = pki.Issue(*issuer, {.name = "alpha.example", .extensions = extensions}).cert;
        TlsCertificateCheck incoming(TlsPeer{});
        // The chain is complete up to its issuer and the name is Alpha's; only the issuer's key
        // differs from that of the stored certificate.
        EXPECT_EQ(incoming.Check({forged, issuer->cert}), error::kUnknownCertificate);
        EXPECT_FALSE(incoming.Learn(alpha.keyCode));
        EXPECT_EQ(Check(Calling(alpha), forged), error::kUnknownCertificate);
        EXPECT_FALSE(CertDB().IsCertificatePresent(forged, TCertDBStore::csPartner));
    }
    // Neither round has replaced the certificate that Alpha had from the start.
    EXPECT_TRUE(CertDB().GetPartnerCertItem("oftp2", alpha.keyCode, false)->FindCert(alpha.cert));
}

} // namespace
} // namespace qx5::test
