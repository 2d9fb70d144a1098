/*
 * Exercises the automatic exchange of certificates with a partner in both directions. A received
 * file is validated by ValidateReceivedCert, which stores the certificate and renames the file, or
 * leaves the file in place and sets the error texts. For sending, PrepareOwnCerts collects the own
 * certificates and SendAllCerts hands them out as file lines. A textual description of a
 * certificate links a replacement to the stored one it replaces.
 */
#include "oftp/security/cert_exchange.h"

#include "foundation/text.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_paths.h"
#include "security/certdb/cert_usage.h"
#include "security/support/security_fixture.h"
#include "support/files.h"
#include "support/shell.h"

namespace qx5::test {
namespace {

using enum TCertUsage;
using enum TFileLineCertCmd;

/// The partner "Alpha", and the certificates it may deliver.
class CertExchange : public SecurityTest {
protected:
    CertExchange() {
        RegisterPartners(GetServices());
        alpha = AddOFTPPartner("Alpha").keyCode;
    }

    // The days count from today: 1 gives a certificate that becomes valid tomorrow, and -30 with
    // -1 one that has already expired.
    Certificate Issue(const std::string& name, int fromDay = -2, int toDay = 365) {
        return pki.Issue(ca, {.name = name, .fromDay = fromDay, .toDay = toDay}).cert;
    }
    /// The certificate as the partner's file in the partner certificate folder.
    Path Received(const Certificate& certificate) {
        // The file name is the same on each call, so one delivery has to be validated before the
        // next is written.
        return Spit(PartnerCertPath() / "ODETTE_CERTIFICATE_DELIVER", certificate.ToDer());
    }
    bool Stored(const Certificate& certificate) const {
        return CertDB().IsCertificatePresent(certificate, TCertDBStore::csPartner);
    }

    const Identity ca = TrustedAuthority();
    std::string alpha;
    TAutomaticCertExchange exchange;
};

TEST(CertExchangeNames, AreReservedWithBlanksAroundButNotInOtherCase) {
    EXPECT_EQ(TAutomaticCertExchange::CommandOf("ODETTE_CERTIFICATE_REQUEST "), certRequest);
    EXPECT_EQ(TAutomaticCertExchange::CommandOf(" ODETTE_CERTIFICATE_REPLACE"), certReplace);
    EXPECT_EQ(TAutomaticCertExchange::CommandOf("OFTP_COMMUNICATION_SETUP"), certCommSetup);
    EXPECT_EQ(TAutomaticCertExchange::CommandOf("odette_certificate_deliver"), ignore);
    EXPECT_EQ(TAutomaticCertExchange::CommandOf("ORDERS"), ignore);
}

TEST_F(CertExchange, DescribesACertificateSoThatTheStoredOneIsFoundAgain) {
    const Certificate stored = Issue("Alpha");
    // The description is looked up among the certificates stored for this partner. "Other" below
    // is issued by the same authority but never stored, and so its description finds nothing.
    CertDB().AddPartnerCert(alpha, {cuOFTP2_FileSigning}, {}, std::nullopt, stored);
    const std::string text = TAutomaticCertExchange::CertificatePropertiesToString(stored);
    const std::vector<std::string> lines = SplitStrings(text, '\n');
    ASSERT_EQ(lines.size(), 6u) << text;
    // Each line starts with a letter and an equals sign, which substr(2) cuts off. Issuer and
    // subject follow in Base64, so no character in a name can break the line structure.
    EXPECT_EQ(FromBase64(lines[0].substr(2)), std::string("CN=Test CA,O=Test"));
    // openssl prints the number without the zero byte that a high first bit needs in DER (one serial in 256 here).
    const std::string serial = TrimRight(
        ShellOutput("openssl x509 -noout -serial -in " + ShellQuote(Spit(pki.Dir() / "a.pem", stored.ToPem()).native()))
            .substr(7));
    EXPECT_TRUE(stored.HasSerialNumber(FromHex(serial).value()));
    EXPECT_TRUE(stored.HasSerialNumber(FromHex(lines[1].substr(2)).value()));
    // Compares only the end, because the description may carry the leading zero byte: "00C3" ends
    // with "C3", though the two are not equal.
    EXPECT_TRUE(lines[1].substr(2).ends_with(serial)) << lines[1] << " vs " << serial;
    EXPECT_EQ(lines[3], "B=A0");
    EXPECT_EQ(lines[4], "E=1.3.6.1.5.5.7.3.1,1.3.6.1.5.5.7.3.2");
    EXPECT_EQ(FromBase64(lines[5].substr(2)), std::string("CN=Alpha,O=Test"));
    EXPECT_EQ(TAutomaticCertExchange::DescriptionToCertificate(alpha, text), stored);
    EXPECT_FALSE(TAutomaticCertExchange::DescriptionToCertificate(
        alpha, TAutomaticCertExchange::CertificatePropertiesToString(Issue("Other"))));
    std::string padded = text;
    // The found position is that of the line break; three characters further stands the first
    // digit of the serial number. "N=5A" would thus become "N=005A", the same number written one
    // byte longer.
    padded.insert(text.find("\nN=") + 3, "00");
    EXPECT_EQ(TAutomaticCertExchange::DescriptionToCertificate(alpha, padded), stored) << "a zero byte more or less";
}

TEST_F(CertExchange, StoresAValidCertificateEvenBeforeItsFirstDayUnderItsOwnName) {
    const Certificate tomorrow = Issue("Alpha", 1);
    const Path file = Received(tomorrow);
    ASSERT_TRUE(exchange.ValidateReceivedCert(file, certDeliver, "", alpha, "Alpha")) << exchange.LastError();
    EXPECT_TRUE(Stored(tomorrow));
    // On success the received file does not stay under its reserved name but is kept in the same
    // folder under a name made from the certificate.
    EXPECT_FALSE(FileExists(file));
    EXPECT_TRUE(FileExists(PartnerCertPath() / FilenameFromCert(tomorrow)));

    // Two separate certificates with the same common name, so the replacement cannot be told from
    // the old one by name alone.
    const Certificate current = Issue("Alpha"), renewed = Issue("Alpha");
    ASSERT_TRUE(exchange.ValidateReceivedCert(Received(current), certDeliver, "", alpha, "Alpha"));
    // For certReplace the description names the certificate to be replaced, not the one in the
    // file.
    ASSERT_TRUE(exchange.ValidateReceivedCert(
        Received(renewed), certReplace, TAutomaticCertExchange::CertificatePropertiesToString(current), alpha, "Alpha"))
        << exchange.LastError();
    EXPECT_TRUE(Stored(renewed));
    // Asks the partner's own entry, since Stored only tells whether the certificate is present in
    // the store.
    EXPECT_FALSE(CertDB().GetPartnerCertItem("oftp2", alpha, false)->FindCert(current)) << "replaced";
}

TEST_F(CertExchange, KeepsACertificateWhoseNameIsAPathInsideItsFolder) {
    const Certificate sly = Issue("..\\/..\\/evil");
    // Confirms the premise: openssl has turned each "\/" into a plain slash, so the common name
    // really is a relative path.
    ASSERT_EQ(sly.Subject().CommonName(), "../../evil");
    ASSERT_TRUE(exchange.ValidateReceivedCert(Received(sly), certDeliver, "", alpha, "Alpha")) << exchange.LastError();
    const std::string name = FilenameFromCert(sly);
    // With a slash left in the name, joining it to the folder would point somewhere else, and the
    // file could be written outside it.
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_TRUE(FileExists(PartnerCertPath() / name));
}

TEST_F(CertExchange, RefusesWhatItCannotVouchForAndSaysWhyInTheNerp) {
    struct Case {
        std::string name;
        Bytes file;
        std::string description;
        std::string nerp;
    };
    // The first two rows fail on the certificate itself, the third because the bytes are no
    // certificate at all. The last one would be accepted alone and fails only because the
    // description belongs to another certificate.
    const Identity self = pki.SelfSigned({"Alpha"});
    const Certificate expired = Issue("Alpha", -30, -1);
    const std::vector<Case> cases = {
        {"self-signed", self.cert.ToDer(), "", "Certificate rejected. Self signed certificate not allowed."},
        {"expired", expired.ToDer(), "", "Certificate rejected. Certificate could not be validated."},
        {"garbage", "no certificate", "", "Certificate rejected. Internal error accessing certificate."},
        {"unmatched", Issue("Alpha").ToDer(), TAutomaticCertExchange::CertificatePropertiesToString(Issue("Other")),
         "Certificate rejected. Certificate doesn't match exchanged parameters."},
    };
    for (const Case& c : cases) {
        const Path file = Spit(PartnerCertPath() / "ODETTE_CERTIFICATE_DELIVER", c.file);
        EXPECT_FALSE(exchange.ValidateReceivedCert(file, certDeliver, c.description, alpha, "Alpha")) << c.name;
        EXPECT_EQ(exchange.OFTPError(), c.nerp) << c.name;
        EXPECT_FALSE(exchange.LastError().empty()) << c.name;
        // A refused file stays where it was received, unlike an accepted one. The next round
        // writes its own bytes to the same path.
        EXPECT_TRUE(FileExists(file)) << c.name;
    }
    EXPECT_FALSE(Stored(self.cert));
    EXPECT_FALSE(Stored(expired));
}

TEST_F(CertExchange, DeliversTheOwnCertificatesAsFilesOfTheOwnFolder) {
    // Without an own certificate there is nothing to prepare, and PrepareOwnCerts reports that by
    // returning false.
    EXPECT_TRUE(exchange.SendAllCerts().empty());
    EXPECT_FALSE(exchange.PrepareOwnCerts(0, "O0013OWN", "O0013ALPHA"));

    const Certificate own = Issue("Own");
    CertDB().SetOwnCert(own, 0, kOftp2Usages);
    ASSERT_TRUE(exchange.PrepareOwnCerts(0, "O0013OWN", "O0013ALPHA"));
    const auto files = exchange.SendAllCerts();
    ASSERT_FALSE(files.empty());
    // The reference points into an element of the returned list, so the list has to live as long
    // as the line is used. The cast throws std::bad_cast if the element is another kind of file
    // line.
    const auto& line = dynamic_cast<const TFileLineCert&>(*files.front());
    EXPECT_EQ(line.CertCmd(), certDeliver);
    EXPECT_EQ(line.GetVirtualFileName(), "ODETTE_CERTIFICATE_DELIVER");
    EXPECT_EQ(line.GetSFID(), "O0013ALPHA");
    EXPECT_EQ(line.FullFileName().parent_path(), OwnCertPath());
    EXPECT_EQ(Certificate::FromDer(Slurp(line.FullFileName())), own);
    EXPECT_TRUE(exchange.SendAllCerts().empty()) << "each goes once";
}

} // namespace
} // namespace qx5::test
