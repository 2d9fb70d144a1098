/*
 * Tests the checks and conversions that the certificate wizard relies on: key lengths, entered
 * fields, the subject and names of a new certificate, acceptance by mode, fetched chains and
 * loading from text or file. Validators return an empty optional when the input is fine and
 * otherwise the field and message to show. Certificates come from a test authority, and the stores
 * behind CertDB() take part where trust matters. Reading a file also goes through the dialogs,
 * whose answers a test has to queue before the call.
 */
#include "gui/certificates/cert_wizard_rules.h"
#include "gui/support/gui_fixture.h"
#include "platform/clock.h"
#include "security/support/security_fixture.h"
#include "support/files.h"
#include "support/shell.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

/// The certificate wizard's rules, without the wizard.
class CertWizardRulesTest : public GuiTest {
protected:
    // The base fixture and pki are constructed before this body runs, so the services exist when
    // security is started on them.
    CertWizardRulesTest() { StartSecurity(GetServices()); }

    // The values are matched to the fields by position, so the empty strings have to stay where
    // they are. The set passes both validators, and tests break one field at a time in a copy.
    static CertFields OwnFields() {
        return {"qx5.example.com", "",          "Köln",          "Velmora Software", "edi@example.com", "DE", "",
                "qx5.example.com", "192.0.2.7", "O0013000000QX5"};
    }

    TestPki pki;
};

// The accepted lengths are multiples of 256: 1280 is 5 times 256 and 2304 is 9 times, while 1300
// falls between two steps. Being a multiple is not enough, as 0 and -256 are refused too.
TEST_F(CertWizardRulesTest, KeyLengthsAreCheckedAndARequestTakesTheNearestItOffers) {
    for (const auto& [bits, accepted] : std::vector<std::pair<int, bool>>{
             {1000, false}, {1300, false}, {0, false}, {-256, false}, {1024, true}, {1280, true}, {2304, true}})
        EXPECT_EQ(!ValidateKeyLength(bits), accepted) << bits;
    EXPECT_EQ(ValidateKeyLength(1000)->field, FieldError::Field::KeyLength);
    // A request is limited to fixed lengths. 1024 lies below the smallest and is raised to 2048;
    // 2560 is exactly halfway between 2048 and 3072 and goes up, as does 3584 between 3072 and
    // 4096.
    EXPECT_EQ(SnapRequestKeyLength(1024), 2048);
    EXPECT_EQ(SnapRequestKeyLength(2560), 3072);
    EXPECT_EQ(SnapRequestKeyLength(3584), 4096);

    // The own length is marked but its text is still empty, which reads as 0, and
    // ValidateKeyLength refuses 0.
    KeyChoice custom{std::nullopt, true, {}};
    EXPECT_EQ(custom.GetPublicKeyLength(), 0);
    custom.customText = "12x";
    EXPECT_EQ(custom.GetPublicKeyLength(), 0) << "no number";
    custom.customText = "1280";
    EXPECT_EQ(custom.GetPublicKeyLength(), 1280);
    // The index counts from 0, so 1 is the second fixed length.
    EXPECT_EQ((KeyChoice{1, false, {}}).GetPublicKeyLength(), 3072);
    EXPECT_EQ(KeyChoice{}.GetPublicKeyLength(), 0) << "nothing chosen";
}

TEST_F(CertWizardRulesTest, TheFirstFieldThatFailsIsNamedInTheScreensOrder) {
    // An empty result means no complaint, hence EXPECT_FALSE for fields that are in order.
    EXPECT_FALSE(ValidateFields(OwnFields()));
    EXPECT_FALSE(ValidateAltSubjects(OwnFields()));
    CertFields fields = OwnFields();
    fields.countryCode.clear();
    const auto country = ValidateFields(fields);
    // The pointer access below needs a value, so the test stops here if none came back.
    ASSERT_TRUE(country);
    EXPECT_EQ(country->field, FieldError::Field::Country);
    EXPECT_EQ(country->message, "Please select a country");
    // The country is still missing from the step above, so two fields fail now and the result
    // shows which one is reported.
    fields.commonName.clear();
    EXPECT_EQ(ValidateFields(fields)->field, FieldError::Field::CommonName) << "the common name comes first";

    fields = OwnFields();
    // Three parts instead of four make this no IPv4 address. The alternative names have a
    // validator of their own, apart from the one for the subject fields.
    fields.ipAddress = "192.0.2";
    const auto address = ValidateAltSubjects(fields);
    ASSERT_TRUE(address);
    EXPECT_EQ(address->field, FieldError::Field::IpAddress);
    EXPECT_EQ(address->message, "IP Address is not valid.");
}

TEST_F(CertWizardRulesTest, ASelfSignedCertificateKeepsEveryAttributeAndARequestOnlyTheFilledOnes) {
    // Four of the subject's fields are filled here: name, locality, organisation and country. The
    // self-signed subject still gets 6 attributes, two of them empty, while the request gets just
    // the 4.
    const CertFields bareFields{"cn", "", "l", "o", "", "DE", "", "", "", ""};
    const SelfSignedSpec bare = SelfSignedSpecFrom(bareFields, DateTime::From({2027, 1, 1}),
                                                   DateTime::From({2027, 12, 31}), HashAlgorithm::Sha256);
    EXPECT_EQ(bare.subject.size(), 6u);
    EXPECT_TRUE(bare.alternativeNames.Empty());
    EXPECT_EQ(RequestSpecFrom(bareFields).subject.size(), 4u);

    const SelfSignedSpec own = SelfSignedSpecFrom(OwnFields(), DateTime::From({2027, 1, 1}),
                                                  DateTime::From({2027, 12, 31}), HashAlgorithm::Sha256);
    // The six attributes above plus the OFTP ID make 7. An empty OFTP ID adds none, as the bare
    // certificate shows.
    EXPECT_EQ(own.subject.size(), 7u) << "the OFTP ID goes in as serialNumber";
    EXPECT_FALSE(own.alternativeNames.Empty());
    EXPECT_FALSE(RequestSpecFrom(OwnFields()).alternativeNames.Empty());
}

// The split is made at the commas between attributes. An escaped comma belongs to its value, so
// O=Odette\, International stays on one line and loses its backslash.
TEST_F(CertWizardRulesTest, TheSubjectShowsALinePerAttribute) {
    EXPECT_EQ(SubjectLines("CN=Odette CA,O=Odette\\, International,C=GB"),
              "CN=Odette CA\nO=Odette, International\nC=GB");
    EXPECT_EQ(SubjectLines("CN=alone"), "CN=alone");
}

TEST_F(CertWizardRulesTest, WhatTheModeDoesNotWantIsRefusedWithItsReason) {
    const Identity root = pki.Authority("Rules Root");
    // With the root stored as an issuer, partner has a path to a trusted authority, so the
    // refusals in the table come from the mode and not from an unknown issuer.
    CertDB().AddCertificate(root.cert, TCertDBStore::csUserCA);
    const Identity partner = pki.Issue(root, {"partner.example.com"});
    const struct {
        TSelectCertMode mode;
        // A reference is enough even for the temporary from WithoutKey(): bound in the braces of
        // the array, it lives as long as the array does.
        const Certificate& certificate;
        bool accepted;
        // Compared with the refusal in every row, so an accepted certificate must leave it empty.
        std::string reason;
    } cases[] = {
        {TSelectCertMode::smoCAOnly, partner.cert, false, "Certificate is not an issuer certificate."},
        {TSelectCertMode::smoCAOnly, root.cert, true, ""},
        {TSelectCertMode::smoPublicCerts, root.cert, false, "Certificate is an issuer certificate."},
        {TSelectCertMode::smoPublicCerts, partner.cert, true, ""},
        {TSelectCertMode::smoRequirePrivateKey, partner.cert.WithoutKey(), false,
         "No private key or private key not extractable."},
    };
    for (const auto& c : cases) {
        const Acceptance acceptance = AcceptanceCheck(c.mode, c.certificate, CertDB().Trust().Validate(c.certificate));
        EXPECT_EQ(acceptance.accepted, c.accepted) << c.reason;
        EXPECT_EQ(acceptance.refusal, c.reason);
    }
}

TEST_F(CertWizardRulesTest, OnlyAWholeSignedChainToARootVouchesForAServer) {
    const Identity root = pki.Authority("Fetch Root");
    const Identity intermediate = pki.Issue(root, {"Fetch Intermediate", kAuthorityExtensions, -100, 1000});
    const Identity server = pki.Issue(intermediate, {"server.example.com"});
    const Identity stranger = pki.Authority("Stranger");
    // The stranger in the middle is skipped and the rest is returned in order from the issuer up
    // to the root. The server's own certificate is not part of the result.
    EXPECT_THAT(VerifiedChainIssuers({server.cert, stranger.cert, intermediate.cert, root.cert}),
                ElementsAre(intermediate.cert, root.cert));
    // Without a path to a root nothing is returned, not even a part of the chain.
    EXPECT_TRUE(VerifiedChainIssuers({server.cert, stranger.cert}).empty());

    // The chain vouches for the server only where an unknown issuer is all that the stores find wrong.
    const Identity lapsed = pki.Issue(root, {"Lapsed Intermediate", kAuthorityExtensions, -100, -1});
    const Identity lapsedServer = pki.Issue(lapsed, {"old.example.com"});
    // Built by hand so that a row can state exactly what the stores found. It differs from the
    // last row by the missing revocation alone, and that row uses the same chain as the accepted
    // first one.
    const TCertificateValidity unknownIssuer{TValidityDetail::cvInvalid, {TValidityReason::vrUnknownCA}};
    const struct {
        const char* name;
        TCertificateValidity validity;
        CertificateList chain;
        bool vouches;
    } cases[] = {
        {"whole chain", CertDB().Trust().Validate(server.cert), {server.cert, intermediate.cert, root.cert}, true},
        {"no root", unknownIssuer, {server.cert, intermediate.cert}, false},
        {"strangers", unknownIssuer, {server.cert, stranger.cert}, false},
        {"alone", unknownIssuer, {server.cert}, false},
        {"a lapsed link", unknownIssuer, {lapsedServer.cert, lapsed.cert, root.cert}, false},
        {"revoked as well",
         {TValidityDetail::cvInvalid, {TValidityReason::vrUnknownCA, TValidityReason::vrRevoked}},
         {server.cert, intermediate.cert, root.cert},
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChainVouches(c.validity, c.chain, SystemNow()), c.vouches) << c.name;
}

TEST_F(CertWizardRulesTest, APastedTextOrAFileBecomesItsCertificate) {
    const Identity partner = pki.SelfSigned({"text.example.com"});
    // The PEM block is found behind other text, and the result equals the certificate without its
    // key.
    EXPECT_EQ(CertificateFromText("pasted:\n" + partner.cert.ToPem()), partner.cert.WithoutKey());
    // Text that cannot be read throws, whereas ReadCertificateFile below reports the error in a
    // dialog and returns nothing.
    EXPECT_THROW(CertificateFromText("not a certificate"), std::exception);

    const std::optional<Certificate> read = ReadCertificateFile(partner.certFile, TSelectCertMode::smoPublicCerts);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, partner.cert.WithoutKey());

    const TempDir folder;
    Spit(folder / "garbage.pem", "not a certificate");
    EXPECT_FALSE(ReadCertificateFile(folder / "garbage.pem", TSelectCertMode::smoPublicCerts));
    EXPECT_THAT(Dialogs().Texts().back(), StartsWith("Error loading certificate"));

    // A key file asks for its password, and a wrong one brings nothing.
    const Identity own = pki.SelfSigned({"own.example.com", kEndEntityExtensions, -1, 365, true});
    // openssl makes the key file, so reading it is checked against a foreign writer. The names are
    // relative to the folder passed as the second argument.
    ShellOutput(
        Format("openssl pkcs12 -export -in %s -inkey %s -passout pass:geheim -out own.p12", own.certFile, own.keyFile),
        folder.Get());
    // The answer has to be waiting before the call, because the password is asked for while the
    // file is read.
    Dialogs().Answer(std::string("falsch"));
    EXPECT_FALSE(ReadCertificateFile(folder / "own.p12", TSelectCertMode::smoRequirePrivateKey));
    Dialogs().Answer(std::string("geheim"));
    const std::optional<Certificate> withKey =
        ReadCertificateFile(folder / "own.p12", TSelectCertMode::smoRequirePrivateKey);
    ASSERT_TRUE(withKey);
    EXPECT_EQ(*withKey, own.cert);
    // The private key has to come along with the certificate, since the mode requires one.
    EXPECT_TRUE(withKey->Key());
}

} // namespace
} // namespace qx5::test
