/*
 * Checks the decisions behind the certificate wizard as plain functions, without opening a window.
 * A CertWizardValues record holds what the operator and the caller have set, and the functions
 * under test read it to name the next or previous page, the captions, the methods on offer and the
 * server to ask. StepBack also writes to that record, so the state left behind matters as much as
 * the returned target. The last tests cover the issuer list and how an existing certificate is
 * turned back into fields, key and signature type for a new one.
 */
#include "gui/certificates/cert_wizard_flow.h"
#include "platform/clock.h"
#include "platform/pki/certificate_builder.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using enum TSelectCertMethod;
using enum WizardPage;

// The same page leads back to different places depending on the chosen method: the preview returns
// to the method page for a file, but to the algorithm page for a self-signed certificate. An empty
// target means that there is no page to go back to, as on the first page or while a key is being
// made.
TEST(CertWizardFlow, BackLeadsToWhereEachWayCameFromAndTakesBackWhatTheLeftPageBrought) {
    const struct {
        WizardPage from;
        TSelectCertMethod method;
        std::optional<WizardPage> to;
    } cases[] = {
        {tshCertPreview, scmFile, tshSelectMethod},
        {tshCertPreview, scmDirectConnection, tshSelectMethod},
        {tshCertPreview, scmOwnStore, tshSelectFromStore},
        {tshCertPreview, scmCreateSelfSigned, tshSelectAlgorithm},
        {tshCertPreview, scmText, tshCreateFromText},
        {tshUsages, scmFile, tshCertPreview},
        {tshUsages, scmOwnStoreCertReq, tshCertReqSummary},
        {tshCertReqSummary, scmCertificateReq, tshSelectAlgorithm},
        {tshSelectAlgorithm, scmCertificateReq, tshAlternativeSubject},
        {tshSelectMethod, scmFile, std::nullopt},
        {tshGenerateCert, scmCreateSelfSigned, std::nullopt},
    };
    for (const auto& c : cases) {
        // StepBack may change the values it is given, so each row starts from a fresh record and
        // no row sees what an earlier one took back.
        CertWizardValues values;
        values.selectedMethod = c.method;
        EXPECT_EQ(StepBack(c.from, values).target, c.to)
            << static_cast<int>(c.from) << "/" << static_cast<int>(c.method);
    }

    CertWizardValues identified;
    identified.selectedMethod = scmCommonNameIssuer;
    const BackStep toIdentification = StepBack(tshUsages, identified);
    EXPECT_EQ(toIdentification.target, tshCommonNameIssuer);
    // The flag tells the caller that the usages page has to be set up anew when it is entered
    // again.
    EXPECT_TRUE(toIdentification.usagesAfresh);

    // Back from a picked request forgets it and returns to the store as its own way.
    CertWizardValues picked;
    // This is the state after a request was picked in the own store: the method has become
    // scmOwnStoreCertReq, and both the picked entry and the request itself are set.
    picked.selectedMethod = scmOwnStoreCertReq;
    picked.pickedRequest = TCertRequest{};
    picked.certReq = MakeRequest({{{"CN", "picked"}}, {}}, GenerateRsaKey(1024));
    // This call does the rollback that the next two checks look at, so it has to come first.
    EXPECT_EQ(StepBack(tshCertReqSummary, picked).target, tshSelectFromStore);
    EXPECT_FALSE(picked.pickedRequest || picked.certReq);
    EXPECT_EQ(picked.selectedMethod, scmOwnStore);
}

// With no usages in the values, the usages page is left out and the page before it becomes the
// last one. A single usage is enough to bring it back.
TEST(CertWizardFlow, NextFinishesWhereNoUsageIsOffered) {
    CertWizardValues values;
    for (const WizardPage page : {tshCommonNameIssuer, tshCertPreview, tshCertReqSummary, tshUsages})
        EXPECT_TRUE(FinishesOn(page, values)) << static_cast<int>(page);
    values.usages = {TCertUsage::cuOFTP2_TLS};
    for (const WizardPage page : {tshCommonNameIssuer, tshCertPreview, tshCertReqSummary})
        EXPECT_EQ(AfterPage(page, values), tshUsages) << static_cast<int>(page);
    // The usages page is last whether or not usages are offered, while picking from the store
    // leads on in both cases.
    EXPECT_TRUE(FinishesOn(tshUsages, values));
    EXPECT_FALSE(FinishesOn(tshSelectFromStore, values));
    // Both ways share the generating page, so the method decides where it leads: a request goes to
    // its summary, a self-signed certificate to the preview.
    values.selectedMethod = scmCertificateReq;
    EXPECT_EQ(AfterPage(tshGenerateCert, values), tshCertReqSummary);
    values.selectedMethod = scmCreateSelfSigned;
    EXPECT_EQ(AfterPage(tshGenerateCert, values), tshCertPreview);
    EXPECT_EQ(FirstPage(TSelectCertMode::smoEditDefault), tshCommonNameIssuer);
    EXPECT_EQ(FirstPage(TSelectCertMode::smoPublicCerts), tshSelectMethod);
}

TEST(CertWizardFlow, TheCaptionsFollowTheWayAndTheCallersTexts) {
    CertWizardValues values;
    EXPECT_EQ(CaptionOf(tshSelectMethod, values, false).title, "Import certificate");
    // A title set by the caller replaces the built-in one.
    values.selMethTitle = "Add partner certificate";
    EXPECT_EQ(CaptionOf(tshSelectMethod, values, false).title, "Add partner certificate");
    // The last argument tells whether a chain came with the certificate, and it changes the
    // description of the preview.
    EXPECT_EQ(CaptionOf(tshCertPreview, values, true).description,
              "Preview of the selected certificate and its associated certificate chain.");
    EXPECT_EQ(CaptionOf(tshCertPreview, values, false).description, "Preview of the selected certificate.");
    // The store page is worded after the method chosen, here the windows store, even though
    // selectMethods lists just the own store. That set stays in place for the title check on the
    // own store below.
    values.selectedMethod = scmWinStore;
    values.selectMethods = {scmOwnStore};
    EXPECT_EQ(CaptionOf(tshSelectFromStore, values, false).description,
              "Select the certificate you want to import from the windows certificate store.");
    values.selectedMethod = scmOwnStore;
    EXPECT_EQ(CaptionOf(tshSelectFromStore, values, false).title, "Select certificate or certificate request");
    values.selectedMethod = scmCertificateReq;
    EXPECT_EQ(CaptionOf(tshSelectFields, values, false).title, "Create certificate signing request");
    EXPECT_EQ(CaptionOf(tshAlternativeSubject, values, false).description,
              "Enter additional, optional information to be included in the certificate.");
    // Only the method changes between this check and the previous one on the same page: a
    // self-signed certificate has a validity period to set, so a second line is added to the
    // description.
    values.selectedMethod = scmCreateSelfSigned;
    EXPECT_THAT(CaptionOf(tshAlternativeSubject, values, false).description,
                ::testing::EndsWith("\nYou can also adjust the validity period of the certificate."));
    EXPECT_EQ(CaptionOf(tshGenerateCert, values, false).description, "Generating certificate.");
}

// The caller's wish and the mode together make the offer. In the first row the windows store and
// the direct connection drop out and the certificate request comes in; in the second the own store
// and text are added to what was wanted.
TEST(CertWizardFlow, TheMethodPageOffersWhatTheModeAllows) {
    const struct {
        TSelectCertMode mode;
        TSelectCertMethods wanted;
        TSelectCertMethods shown;
        // The method expected to be preselected. It need not be among the wanted ones: the second
        // row asks for a file or the windows store and still prefers the own store.
        TSelectCertMethod preferred;
    } cases[] = {
        {TSelectCertMode::smoRequirePrivateKey,
         {scmFile, scmWinStore, scmOwnStore, scmCreateSelfSigned, scmDirectConnection},
         {scmFile, scmOwnStore, scmCreateSelfSigned, scmCertificateReq},
         scmOwnStore},
        {TSelectCertMode::smoCAOnly, {scmFile, scmWinStore}, {scmFile, scmWinStore, scmOwnStore, scmText}, scmOwnStore},
        {TSelectCertMode::smoPublicCerts,
         {scmCommonNameIssuer, scmFile},
         {scmCommonNameIssuer, scmOwnStore, scmFile, scmDirectConnection, scmText},
         scmCommonNameIssuer},
    };
    for (const auto& c : cases) {
        CertWizardValues values;
        values.mode = c.mode;
        values.selectMethods = c.wanted;
        const MethodOffer offer = OfferedMethods(values);
        EXPECT_EQ(offer.shown, c.shown) << static_cast<int>(c.mode);
        EXPECT_EQ(offer.preferred, c.preferred) << static_cast<int>(c.mode);
        // No row sets gdHost. The third row therefore shows the direct connection but leaves it
        // disabled, which is why shown and enabled are checked apart.
        EXPECT_FALSE(offer.directEnabled) << "no host to ask";
    }
}

// An FTP fetch needs both isFTP and the flag value 1. Without a port of its own it then goes to
// 21.
TEST(CertWizardFlow, AFetchAsksAnFtpServerOnItsPortOrTwentyOne) {
    CertWizardValues values;
    values.gdHost = "ftp.example.com";
    values.isFTP = true;
    values.gdFlags = 1;
    FetchTarget target = FetchTargetOf(values);
    EXPECT_TRUE(target.ftp);
    EXPECT_EQ(target.port, 21);
    values.gdFlags = 0; // implicit TLS: a TLS server like any other
    values.gdPort = 990;
    target = FetchTargetOf(values);
    EXPECT_FALSE(target.ftp);
    EXPECT_EQ(target.address, "ftp.example.com:990");
    // A port of 0 counts as not given, so the address carries no port suffix.
    values.gdPort = 0;
    EXPECT_EQ(FetchTargetOf(values).address, "ftp.example.com");
}

TEST(CertWizardFlow, IssuersStandByCommonNameAndTheCurrentOneIsFoundBySubjectOrName) {
    // The input is out of order on purpose, so an index into it differs from an index into the
    // sorted result: beta CA stands at 2 here and at 1 afterwards.
    const std::vector<std::string> subjects = {"CN=zeta CA,O=Z", "CN=Alpha CA,O=A", "CN=beta CA,O=B"};
    IssuerChoice choice = IssuerChoices(subjects, "CN=beta CA,O=B");
    EXPECT_THAT(choice.names, ::testing::ElementsAre("Alpha CA", "beta CA", "zeta CA"));
    // Names and subjects are parallel lists, so sorting has to move both together.
    EXPECT_EQ(choice.subjects[1], "CN=beta CA,O=B");
    EXPECT_EQ(choice.selected, 1);
    // No subject matches in full because the organisation differs. The common name zeta CA still
    // does, and gives index 2.
    EXPECT_EQ(IssuerChoices(subjects, "CN=zeta CA,O=Elsewhere").selected, 2);
    EXPECT_EQ(IssuerChoices(subjects, "").selected, -1);
    // The CN= prefix is dropped where the common name is the whole subject. With a second
    // attribute the text stays as it is.
    EXPECT_EQ(ShownSubject("CN=partner.example.com"), "partner.example.com");
    EXPECT_EQ(ShownSubject("CN=partner,O=Werk"), "CN=partner,O=Werk");
}

TEST(CertWizardFlow, ANewCertificateTakesOverTheDataAndKeyOfAnExistingOne) {
    static const PrivateKey key = GenerateRsaKey(2048);
    const CertFields own{
        "qx5.example.com", "",          "Köln",          "Velmora Software", "edi@example.com", "DE", "",
        "qx5.example.com", "192.0.2.7", "O0013000000QX5"};
    // The certificate is built from known fields, so DataOf can be checked as the way back from
    // certificate to fields.
    const Certificate source = MakeSelfSigned(
        SelfSignedSpecFrom(own, Now() - std::chrono::days(1), Now() + std::chrono::days(30), HashAlgorithm::Sha512),
        key);
    const SourceData data = DataOf(source, false);
    EXPECT_EQ(data.fields.commonName, "qx5.example.com");
    EXPECT_EQ(data.fields.locality, "Köln");
    EXPECT_EQ(data.fields.countryCode, "DE");
    EXPECT_EQ(data.fields.oftpId, "O0013000000QX5");
    EXPECT_EQ(data.fields.ipAddress, "192.0.2.7");
    ASSERT_TRUE(data.key);
    EXPECT_EQ(data.key->GetPublicKeyLength(), 2048);
    // The index follows the hash the source was signed with, here SHA-512.
    EXPECT_EQ(data.signatureIndex, 3u);
    EXPECT_FALSE(DataOf(source, true).signatureIndex) << "a request has no signature type to choose";

    // A KeyChoice holds the index of a fixed length, the mark for an own length and its text.
    // Index 1 gives 3072, " 1536 " is read despite its blanks, and "15x" gives 0 instead of the 15
    // it starts with.
    const struct {
        KeyChoice choice;
        int bits;
    } choices[] = {
        {{}, 0}, {{1, false, {}}, 3072}, {{std::nullopt, true, " 1536 "}, 1536}, {{std::nullopt, true, "15x"}, 0}};
    for (const auto& c : choices)
        EXPECT_EQ(c.choice.GetPublicKeyLength(), c.bits) << c.choice.customText;
}

} // namespace
} // namespace qx5::test
