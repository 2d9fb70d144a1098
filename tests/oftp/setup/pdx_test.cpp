/*
 * Imports setup documents from a partner station and checks which of them change its record, its
 * certificates and its plants. The fixture plays both sides: Make builds Alpha's document from the
 * settings, station list and own certificate and then puts Alpha's ID in, and Import writes it to
 * a file and hands that to the importer. Settings in force at Make therefore shape the document,
 * while those in force at Import are the preferences it is weighed against. The later tests call
 * the functions for new records, updates, signing and suite choice directly.
 */
#include "oftp/setup/pdx.h"

#include "common/partners/partners.h"
#include "common/settings/general_settings.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "oftp/setup/own_comm_setup.h"
#include "partners/mandant_manager.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/clock.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"
#include "security/support/security_fixture.h"
#include "support/files.h"
#include "support/shell.h"

#include <gmock/gmock.h>

#include <set>

namespace qx5::test {
namespace {

using enum TCertUsage;
using enum TOFTPUsageCode;

/// The partner "Alpha" (O0013ALPHA) and the setup that its station sends us: made by the same builder that makes
/// ours, with a plant "O0013ALPHASUB" behind the head office.
class PDXImport : public SecurityTest {
protected:
    PDXImport() {
        RegisterPartners(GetServices());
        // This is our own station list, filled with Alpha's names, because the builder describes
        // whatever station the list holds.
        PutFile(kMandantFile, R"(<multimandant><stations>
            <mandant mandantid="0"><sxid>IGNORED</sxid><hostname>oftp.alpha.example</hostname>
              <StationInformation><Name>Alpha head office</Name><CompanyInfo><Name>Alpha</Name></CompanyInfo>
              <IssuerIDCode>Odette</IssuerIDCode></StationInformation>
            </mandant>
            <mandant mandantid="1"><sxid>O0013SUB</sxid>
              <StationInformation><Name>Plant</Name><CompanyInfo><Name>Alpha</Name></CompanyInfo>
              <IssuerIDCode>Odette</IssuerIDCode></StationInformation></mandant></stations></multimandant>)");
        MandantManager().LoadList();
        CertDB().SetOwnCert(pki.Issue(ca, {.name = "Alpha"}).cert, 0, kOftp2Usages);
        // Both flags start switched off, so a test that finds authentication on knows that the
        // import did it.
        alpha = AddOFTPPartner("Alpha", [](TOFTPPartnerEdit& p) {
                    p.SetFlagsField(PartnerFlag::OdetteAuthentication, '0');
                    p.SetFlagsField(PartnerFlag::OutFileSecurity, '0');
                }).keyCode;
        // The caller is the partner as the session knows it. Its key code exists only once the
        // partner is added, so this comes last.
        caller = {alpha, "", TL3Type::l3tTCPIP, ToAnsi("O0013ALPHA")};
    }

    /// Alpha's own setup, as its builder makes it, for `sub` = 1 with the plant.
    std::unique_ptr<TOFTPCommSetup> Make(int sub = 0) {
        auto setup = std::make_unique<TOFTPCommSetup>();
        // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT. A failed
        // build is reported here, but the test goes on with the setup.
        EXPECT_TRUE(TOwnCommSetup().InitFromGlobalPreferences(*setup, {0, sub, {TL3Type::l3tTCPIP}, {}}));
        // The builder fills in our own ID; without Alpha's the import would refuse the document as
        // one for another station.
        setup->odetteID = ToAnsi("O0013ALPHA");
        if (!setup->subStations.empty())
            setup->subStations.front().odetteID = ToAnsi("O0013ALPHASUB");
        return setup;
    }
    bool Import(TOFTPCommSetup& setup, bool secured) {
        const Path file = Root() / "pdx.xml";
        // The setup goes through XML each time, so changes that a test makes to the object reach
        // the importer only if they are written and read back. The next import overwrites the
        // file.
        setup.SaveToXML(file);
        return pdx.ImportSetup(caller, file, secured);
    }
    std::unique_ptr<TOFTPPartnerEdit> Partner(const std::string& keyCode) {
        // Loads the record anew, so a test sees what was stored and not an object from before the
        // import.
        auto partner = std::make_unique<TOFTPPartnerEdit>();
        EXPECT_TRUE(partner->SetPartner(keyCode));
        return partner;
    }
    std::vector<std::string> KeysOf(const char* sfid) {
        std::vector<std::string> keys;
        TOFTPPartnerRead reader;
        // The first match is found by one call and the following ones by another on the same
        // reader, which keeps the place between them.
        for (bool found = reader.FindFirst_SxID(ToAnsi("O0013ALPHA"), ToAnsi(sfid)); found;
             found = reader.FindNext_SxID())
            keys.push_back(reader.GetKeyCode());
        return keys;
    }
    Certificate Foreign(const Identity& issuer, const std::string& name) {
        return pki.Issue(issuer, {.name = name}).cert;
    }

    const Identity ca = TrustedAuthority();
    std::string alpha;
    TPDXCaller caller;
    TPDX pdx;
};

TEST_F(PDXImport, AnotherStationsOwnSetupMakesAWorkingPartner) {
    // Alpha and we share these settings, so what the document asks for is what we want too, and no
    // mismatch can arise.
    Settings().Set(kPDXSecureAuthentication, "required");
    Settings().Set(kPDXEncryptedOutbound, "required");
    const auto setup = Make();
    ASSERT_TRUE(Import(*setup, false)) << pdx.LastError();

    const auto partner = Partner(alpha);
    EXPECT_TRUE(partner->GetFlagFieldBool(PartnerFlag::OdetteAuthentication));
    EXPECT_TRUE(partner->GetInCryptFiles()) << "the partner wants encrypted files from us";
    // Secure authentication and file encryption belong to OFTP 2, so the record has to move to
    // level 5.
    EXPECT_EQ(partner->GetFlagField(PartnerFlag::ProtocolLevel), '5');
    for (const auto usage : {cuOFTP2_FileEncrytion, cuOFTP2_Authentication, cuOFTP2_FileSigning})
        EXPECT_TRUE(CertDB().GetPartnerCert(alpha, usage, cert_item::kOftp2, Now())) << static_cast<int>(usage);
    EXPECT_EQ(KeysOf("").size(), 1u) << "nothing was created";
}

TEST_F(PDXImport, ASetupForAnotherOdetteIDChangesNothing) {
    // The conditions are the most favourable ones: a secured document, and sub-stations may be
    // added. The ID that differs from the caller's is reason enough to refuse it, even though Beta
    // is a known partner.
    Settings().Set(kPDXSecureAuthentication, "required");
    Settings().Set(kPDXImportAllSubstations, true);
    const std::string other = AddOFTPPartner("Beta").keyCode;
    const auto setup = Make(1);
    setup->odetteID = ToAnsi("O0013BETA");
    const char authBefore = Partner(other)->GetFlagField(PartnerFlag::OdetteAuthentication);

    EXPECT_FALSE(Import(*setup, true));
    EXPECT_TRUE(pdx.Validate().Contains(TValidationFlags::OFTP2SecurityError));
    EXPECT_EQ(Partner(other)->GetFlagField(PartnerFlag::OdetteAuthentication), authBefore);
    EXPECT_FALSE(CertDB().GetPartnerCert(other, cuOFTP2_FileSigning, cert_item::kOftp2, Now()));
    // Alpha and Beta only: the plant in the refused document was not added either.
    EXPECT_EQ(Partners().GetPartners().size(), 2u);
}

TEST_F(PDXImport, TrustsOnlyTheIssuersOnAVerifiedPathOfASecuredSetup) {
    const Identity unknownCA = pki.Authority("Alpha CA");
    // This authority issued nothing in the document. It travels along to show that being listed
    // beside a certificate does not make an issuer trusted.
    const Identity extraCA = pki.Authority("Extra CA");
    const Certificate alphaCert = Foreign(unknownCA, "Alpha");
    const auto setup = Make();
    for (TPDXCertificateItem& item : setup->certificates) {
        item.cert = alphaCert;
        item.caCerts = {unknownCA.cert, extraCA.cert};
    }

    // The same document is imported twice. The refusal must leave neither issuer nor certificate
    // behind, or the second import would prove nothing.
    EXPECT_FALSE(Import(*setup, false)) << "an unsigned setup brings no issuers";
    EXPECT_TRUE(pdx.Validate().Contains(TValidationFlags::TLSCertInvalid));
    EXPECT_FALSE(CertDB().IsCertificatePresent(unknownCA.cert, TCertDBStore::csUserCA));
    EXPECT_FALSE(CertDB().GetPartnerCert(alpha, cuOFTP2_FileSigning, cert_item::kOftp2, Now()));

    ASSERT_TRUE(Import(*setup, true)) << pdx.LastError();
    EXPECT_TRUE(CertDB().IsCertificatePresent(unknownCA.cert, TCertDBStore::csUserCA));
    // Alpha's certificate leads to the first authority only, so this one is left out although the
    // document is secured.
    EXPECT_FALSE(CertDB().IsCertificatePresent(extraCA.cert, TCertDBStore::csUserCA));
    EXPECT_TRUE(CertDB().GetPartnerCert(alpha, cuOFTP2_FileSigning, cert_item::kOftp2, Now()));
}

TEST_F(PDXImport, TakesASelfSignedCertificateOnlyFromASecuredSetup) {
    const Certificate own = pki.SelfSigned({.name = "Alpha self"}).cert;
    const auto setup = Make();
    for (TPDXCertificateItem& item : setup->certificates)
        item.cert = own;
    EXPECT_FALSE(Import(*setup, false));
    // Only the end is compared, as the message has more text before the reason.
    EXPECT_THAT(pdx.LastError(),
                testing::EndsWith("Self signed certificates not allowed when PDX is received unsigned."));
    EXPECT_TRUE(Import(*setup, true)) << pdx.LastError();
    EXPECT_TRUE(CertDB().GetPartnerCert(alpha, cuOFTP2_FileSigning, cert_item::kOftp2, Now()));
}

TEST_F(PDXImport, AddsANewPlantOnlyFromASecuredSetupWithTheCallersPasswords) {
    // The setting permits new plants, but does not suffice by itself: the unsecured import below
    // is still refused.
    Settings().Set(kPDXImportAllSubstations, true);
    const auto setup = Make(1);
    EXPECT_FALSE(Import(*setup, false));
    // The text is compared in full, so a change of its wording has to be made here as well.
    EXPECT_EQ(pdx.LastError(), "Isufficient security to automatically add substations. Secure authentication or "
                               "signed PDX required.");
    EXPECT_TRUE(KeysOf("O0013ALPHASUB").empty());

    ASSERT_TRUE(Import(*setup, true)) << pdx.LastError();
    const std::vector<std::string> made = KeysOf("O0013ALPHASUB");
    ASSERT_EQ(made.size(), 1u);
    const auto plant = Partner(made.front());
    EXPECT_EQ(plant->GetName(), "Alpha - Plant");
    EXPECT_EQ(plant->GetPartnerPassword(), ToAnsi("SECRET")) << "from the caller's record, not the document";
    // Also not from the document: the station list behind it names oftp.alpha.example.
    EXPECT_EQ(plant->GetAddress(), "127.0.0.1");
    EXPECT_TRUE(plant->GetFlagFieldBool(PartnerFlag::AutoCertSupport));
    EXPECT_FALSE(plant->GetDirIncoming().empty());
    // A folder shared with the head office would mix the files of both stations.
    EXPECT_NE(plant->GetDirIncoming(), Partner(alpha)->GetDirIncoming());

    // The plant is known now, so a second setup updates it and makes no other.
    ASSERT_TRUE(Import(*setup, true)) << pdx.LastError();
    EXPECT_EQ(KeysOf("O0013ALPHASUB").size(), 1u);
}

TEST_F(PDXImport, ReportsEveryMismatchAndAnswersWithTheLast) {
    Settings().Set(kPDXEncryptedOutbound, "forbidden");
    Settings().Set(kPDXSignedOutbound, "forbidden");
    const auto setup = Make();
    // What Alpha receives is what we send, so its inbound wishes are weighed against our outbound
    // settings. Both are set by hand, after Make, because the settings above forbid them.
    setup->inboundFiles->encrypt = ouRequired;
    setup->inboundFiles->sign = ouRequired;
    EXPECT_FALSE(Import(*setup, false));
    // One error for encryption and one for signing: the check does not stop at the first. Signing
    // is checked last, so it gives the answer to the partner.
    EXPECT_EQ(pdx.ErrorCount(), 2);
    EXPECT_EQ(pdx.OFTPError(), "Preference mismatch. Signing of sent files is set to \"forbidden\", but station "
                               "\"Alpha head office\" requests it to be \"required\"");

    // A preferred feature that we forbid passes, and the refused setup leaves nothing behind in the next check.
    setup->inboundFiles->encrypt = ouPreferred;
    setup->inboundFiles->sign = ouOptional;
    EXPECT_TRUE(Import(*setup, false)) << pdx.LastError();
    // The count starts over with each import; otherwise the two errors from above would still
    // show.
    EXPECT_EQ(pdx.ErrorCount(), 0);
}

TEST_F(PDXImport, AnEmptyListOfOwnSuitesAcceptsEverySuiteBesideThePrimaryOne) {
    // These two settings are Alpha's side: its document offers suites 1 and 2. The ones set after
    // Make are ours.
    Settings().Set(kPDXPrimaryCipherSuite, "1");
    Settings().Set(kPDXCipherSuites, "2");
    const auto setup = Make();
    // Without suites in the document there would be nothing to compare, and the import below would
    // pass for the wrong reason.
    ASSERT_TRUE(setup->cipherSettings);
    // Our own setup offers every suite when the list is empty, so a partner's must pass with any of them.
    Settings().Set(kPDXPrimaryCipherSuite, "4");
    Settings().Set(kPDXCipherSuites, "");
    EXPECT_TRUE(Import(*setup, false)) << pdx.LastError();
    // Our 4 and 5 meet Alpha's 1 and 2, so no suite is shared. With the list empty, the same
    // primary suite 4 was no obstacle.
    Settings().Set(kPDXCipherSuites, "4,5");
    EXPECT_FALSE(Import(*setup, false));
    EXPECT_EQ(pdx.OFTPError(), "Preference mismatch. No common cipher suites with station \"Alpha head office\".");
}

TEST_F(PDXImport, AcknowledgedOwnSetupAppliesOurPreferences) {
    Settings().Set(kPDXSecureAuthentication, "required");
    // No document is read here: the acknowledgement alone makes our own preferences take effect in
    // the partner's record.
    EXPECT_TRUE(pdx.ProcessEERP(alpha));
    const auto partner = Partner(alpha);
    EXPECT_TRUE(partner->GetFlagFieldBool(PartnerFlag::OdetteAuthentication));
    EXPECT_EQ(partner->GetFlagField(PartnerFlag::ProtocolLevel), '5');
    // Required authentication rules out a lower level, so the partner may not negotiate one.
    EXPECT_EQ(partner->GetFlagField(PartnerFlag::ProtocolNegotiable), 'N');
}

/// A station that nobody lends its data: what the new record takes from the document alone.
TEST_F(PDXImport, ANewStationTakesItsAddressFromTheDocumentAndKeepsItsFoldersApart) {
    const auto setup = Make();
    // Each call saves one more record under Alpha's ID. The setup is captured by reference, so the
    // connection of the last call stays in it.
    const auto make = [&](const std::string& host, int port) {
        setup->inboundConnections[TL3Type::l3tTCPIP] = {.serverHost = host, .port = port};
        auto partner = std::make_unique<TOFTPPartnerEdit>();
        partner->GetNewSet();
        partner->SetL3Type(TL3Type::l3tTCPIP);
        partner->SetName(std::string(120, 'P'));
        // The null and the nullopt mean that no existing partner lends its data; address and
        // password can then come only from the document.
        InitFromPDX(*partner, *setup, nullptr, std::nullopt, {});
        partner->SaveCurrentSet();
        return partner;
    };
    EXPECT_EQ(make("oftp.alpha.example", 3305)->GetAddress(), "oftp.alpha.example");
    const auto second = make("oftp.alpha.example", 4711);
    // A port other than 3305 is appended to the host, while 3305 itself is left out.
    EXPECT_EQ(second->GetAddress(), "oftp.alpha.example:4711");
    EXPECT_FALSE(second->GetPassiveConn());
    // With a caller, a new plant gets the caller's password instead.
    EXPECT_EQ(second->GetPartnerPassword(), setup->session->password);

    // Two long names share their first eighty characters, but not their folders.
    TOFTPPartnerRead first;
    ASSERT_TRUE(first.FindFirst_SxID(ToAnsi("O0013ALPHA"), ToAnsi("O0013ALPHA")));
    std::set<std::string> folders;
    // The search above already stands on the first record, so the loop starts with true and moves
    // on only after reading it.
    for (bool found = true; found; found = first.FindNext_SxID())
        folders.insert(first.GetDirIncoming());
    // The set drops duplicates, so a folder used twice would bring the count below three.
    EXPECT_EQ(folders.size(), 3u) << "Alpha's own and the two new ones";
    EXPECT_LE(ToAnsi(second->GetDirIncoming()).size(), 80u);

    // With ":4711" this makes 45 characters, too many for the address field; the 23 of
    // "oftp.alpha.example:4711" fit. A cut address would lead to another host, so it throws.
    EXPECT_THROW(make(std::string(40, 'h'), 4711), EPDXUpdateError) << "a host that the table would cut";
}

TEST_F(PDXImport, KeepsTheLevelWhenTheDocumentStatesNone) {
    Settings().Set(kPDXSecureAuthentication, "forbidden");
    // With all of these forbidden, nothing forces level 5, and the level in the record or the
    // document can show.
    for (const auto setting : {&kPDXEncryptedInbound, &kPDXSignedInbound, &kPDXSignedEERPsInbound,
                               &kPDXEncryptedOutbound, &kPDXSignedOutbound, &kPDXSignedEERPsOutbound})
        Settings().Set(*setting, "forbidden");
    const auto setup = Make();
    // The number 0 and not the character '0': it stands for a document without a level.
    setup->session->maxProtocol = 0;
    auto partner = Partner(alpha);
    partner->SetFlagsField(PartnerFlag::ProtocolLevel, '4');
    UpdateFromPDX(*partner, *setup, nullptr, {});
    EXPECT_EQ(partner->GetFlagField(PartnerFlag::ProtocolLevel), '4');
    EXPECT_EQ(partner->GetFlagField(PartnerFlag::ProtocolNegotiable), 'Y');
    // A stated level is taken over even when it is lower than the record's: '4' becomes '2'.
    setup->session->maxProtocol = '2';
    UpdateFromPDX(*partner, *setup, nullptr, {});
    EXPECT_EQ(partner->GetFlagField(PartnerFlag::ProtocolLevel), '2');
}

TEST_F(PDXImport, SignsOurSetupWithTheCertificateOfTheOwnIDThePartnerKnows) {
    const Identity plant = pki.Issue(ca, {.name = "Plant", .rsa = true});
    // Stored under own ID 1 and for signing only; the fixture's own certificate stands under 0.
    // The last argument of SignPDX picks between them.
    CertDB().SetOwnCert(plant.cert, 1, {cuOFTP2_FileSigning});
    const Path document = Spit(Root() / "pdx_out_A.unsigned.xml", "<setup/>");
    const Path signedFile = Root() / "pdx_out_A.xml";
    ASSERT_TRUE(TPDX::SignPDX(document, signedFile, TOFTP2CipherSuite::ocsAES_SHA256, 1));
    // The option -noverify skips the check of the signer's certificate chain, not that of the
    // signature. The content is printed, and the status message is dropped so that it cannot mix
    // with it.
    EXPECT_EQ(ShellOutput("openssl cms -verify -noverify -inform DER -in " + signedFile.string() + " -certfile " +
                          plant.certFile.string() + " 2>/dev/null"),
              "<setup/>");
    // When grep counts no match it prints 0 but exits with an error, which "|| true" covers.
    EXPECT_EQ(ShellOutput("openssl cms -cmsout -print -inform DER -in " + signedFile.string() +
                          " | grep -c 'algorithm: sha1' || true"),
              "0\n")
        << "the suite's hash";
    const Path none = Root() / "none.xml";
    // Own ID 2 has no certificate. Signing fails instead of falling back on another ID's, and
    // leaves no file.
    EXPECT_FALSE(TPDX::SignPDX(document, none, TOFTP2CipherSuite::ocsAES_SHA256, 2)) << "no certificate";
    EXPECT_FALSE(FileExists(none));
}

TEST(PDXCipherChoice, FollowsThePartnerUnlessWeShareBetterOnes) {
    using enum TOFTP2CipherSuite;
    // The partner's primary suite stands when nothing is shared, as in the second and third rows.
    // Our primary suite wins if the partner lists it, as in the fourth row, even with AES_SHA1
    // shared too. Otherwise a shared alternate is taken: of AES_SHA1 and AES_SHA3_512 in the last
    // row, the latter.
    struct Case {
        OwnCipherPreferences own;
        TCipherSettings partner;
        TOFTP2CipherSuite expected;
    } cases[] = {
        {{ocsAES_SHA256, {ocsAES_SHA1, ocsAES_SHA256}}, {ocs3DES_SHA1, {ocsAES_SHA1, ocsAES_SHA512}}, ocsAES_SHA1},
        {{ocsUnknown, {ocsAES_SHA1}}, {ocs3DES_SHA1, {}}, ocs3DES_SHA1},
        {{ocsAES_SHA256, {ocsAES_SHA1}}, {ocs3DES_SHA1, {ocs3DES_SHA512}}, ocs3DES_SHA1},
        {{ocsAES_SHA256, {ocsAES_SHA1, ocsAES_SHA3_512}}, {ocs3DES_SHA1, {ocsAES_SHA256, ocsAES_SHA1}}, ocsAES_SHA256},
        {{ocsAES_SHA256, {ocsAES_SHA1, ocsAES_SHA3_512}},
         {ocs3DES_SHA1, {ocsAES_SHA1, ocsAES_SHA3_512}},
         ocsAES_SHA3_512},
    };
    // The partner's alternates are printed as a number on failure, which helps to find the row.
    for (const Case& c : cases)
        EXPECT_EQ(ChooseCipherSuite(c.own, c.partner), c.expected)
            << static_cast<int>(c.partner.alternateCiphers.Bits());
}

TEST(PDXUsages, CombineAndCarryOver) {
    // Only forbidden against required clashes, whichever side says which; a mere preference gives
    // way.
    EXPECT_FALSE(CombinationAllowed(ouForbidden, ouRequired));
    EXPECT_FALSE(CombinationAllowed(ouRequired, ouForbidden));
    EXPECT_TRUE(CombinationAllowed(ouForbidden, ouPreferred));
    // The first argument is the present value. Optional keeps it and preferred does not switch it
    // on, while required and forbidden overrule it.
    EXPECT_TRUE(FeatureValueFromReceivedPDX(true, ouOptional));
    EXPECT_FALSE(FeatureValueFromReceivedPDX(false, ouPreferred));
    EXPECT_TRUE(FeatureValueFromReceivedPDX(false, ouRequired));
    EXPECT_FALSE(FeatureValueFromReceivedPDX(true, ouForbidden));
}

} // namespace
} // namespace qx5::test
