/*
 * Runs whole sessions in which the caller sends its communication setup as a reserved file, then
 * looks at what both partner records, the reports and the receipts say. Both stations live in one
 * data root: `remote` is the record that the caller works with, `home` the one that the called
 * side has of the caller. An accepted setup changes `home`, and its acknowledgement then activates
 * our own preferences on `remote`. Partners and certificates have to be in place before Exchange,
 * which the fixture's constructor sees to.
 */
#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "oftp/security/oftp2_security.h"
#include "oftp/support/session_fixture.h"
#include "partners/setup/comm_setup.h"
#include "platform/file_stream.h"
#include "security/certdb/cert_db.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

using enum TCertUsage;

/// The caller "O0013HOME" sends us its communication setup in a session with secure authentication. When the
/// caller is not `known`, we lack its certificate and so cannot challenge it, and it does not ask to be challenged.
class SetupSession : public test::OftpSession {
protected:
    // The first set of flags goes to the record of "REMOTE", the second to that of "HOME". With
    // `known` false the called side still demands authentication, but neither has the caller's
    // certificate nor is asked for a challenge itself.
    explicit SetupSession(bool known = true) {
        auto secure = [](bool demands) {
            return [demands](TOFTPPartnerEdit& partner) {
                partner.SetFlagsField(PartnerFlag::OdetteAuthentication, demands ? '1' : '0');
                partner.SetFlagsField(PartnerFlag::AutoCertSupport, '1');
            };
        };
        AddPartners('5', secure(known), secure(true));
        // One certificate serves as our own and as the partner's, because both stations share a
        // certificate store. The authority `ca` is a member initialised before this body runs, so
        // it can already issue.
        const test::Identity own = pki.Issue(ca, {.name = "Home", .rsa = true});
        const TCertUsageSet usages{cuOFTP2_Authentication, cuOFTP2_EERPSigning, cuOFTP2_FileSigning};
        CertDB().SetOwnCert(own.cert, 0, usages);
        CertDB().AddPartnerCert(remote.keyCode, usages, {}, std::nullopt, own.cert);
        if (known)
            CertDB().AddPartnerCert(home.keyCode, usages, {}, std::nullopt, own.cert);
    }

    /// The setup document of the station `odetteID`, which goes back to protocol level 1.4 without secure
    /// authentication.
    std::string Document(const char* odetteID, const char* plant = nullptr) {
        // The document is built and written by the program's own setup type, so it follows the
        // format that the receiving side reads.
        TOFTPCommSetup setup;
        setup.odetteID = ToAnsi(odetteID);
        setup.stationInformation.stationName = "Home";
        setup.stationInformation.companyName = "Home Ltd";
        setup.stationInformation.issuerIDCode = "Odette";
        TSessionSettings& session = setup.AddSession();
        // With the lowest and the highest protocol equal there is nothing to negotiate: a record
        // that reads '4' afterwards must have taken this setup, since it started at '5'.
        session.minProtocol = session.maxProtocol = '4';
        session.password = ToAnsi("NEWPASS");
        session.secureAuthentication = TOFTPUsageCode::ouForbidden;
        // Without `plant` the document describes the main station alone.
        if (plant) {
            TStation& sub = setup.AddSubStation();
            sub.odetteID = ToAnsi(plant);
            sub.stationInformation = setup.stationInformation;
            sub.stationInformation.stationName = "Plant";
        }
        const Path file = Root() / "setup.xml";
        setup.SaveToXML(file);
        const Bytes bytes = ReadFile(file);
        return std::string(bytes.begin(), bytes.end());
    }

    /// The NERP that the called side sent, if any.
    std::optional<std::string> Refusal(const Call& call) {
        // Each entry in `sent` begins with its command letter, so the first one with 'N' is the
        // refusal. An empty result means that the called side refused nothing.
        for (const std::string& command : call.called.sent)
            if (command.starts_with('N'))
                return command;
        return std::nullopt;
    }

    // A missing record gives ocsUnknown instead of an error.
    static TOFTP2CipherSuite Suite(const std::string& keyCode) {
        TOFTPPartnerRead partner;
        return partner.SetPartner(keyCode) ? partner.GetCipherSuite() : TOFTP2CipherSuite::ocsUnknown;
    }

    // The parts of a message are joined and compared as a whole; a text that merely contains the
    // wanted one does not count.
    bool Posted(const std::string& text) const {
        return std::ranges::any_of(reports.internal,
                                   [&](const InternalErrorInfo& e) { return e.parts.Joined() == text; });
    }

    void SetUp() override {
        TRegisterModule module;
        module.OnReceivingEERP = [this](const ReceiptInfo& r) { receipts.push_back(r); };
        module.OnReceivingNERP = [this](const ReceiptInfo& r) { refusals.push_back(r); };
        receiptRegistration = OdetteInterface().RegisterModule(std::move(module));
    }

    // Filled by the callbacks registered in SetUp, positive receipts and refusals apart, so a test
    // can tell which kind arrived.
    std::vector<ReceiptInfo> receipts, refusals;
    ModuleRegistration receiptRegistration;
    const test::Identity ca = TrustedAuthority();
    TOftp2SecurityProvider provider;
};

// One exchange covers both directions: the called side stores what the document says, and the
// sender reacts to the receipt for it.
TEST_F(SetupSession, TakesInTheCallersSetupAndTheAcknowledgementActivatesOursOnly) {
    // Our preferences name one cipher suite: only the partner that took our setup is switched to it.
    Settings().Set(kPDXPrimaryCipherSuite, std::string("06"));
    Settings().Set(kPDXCipherSuites, std::string("06"));
    const TOFTP2CipherSuite before = Suite(home.keyCode);
    // If a record already had the suite that the preferences name, the switch checked below would
    // prove nothing.
    ASSERT_NE(before, TOFTP2CipherSuite::ocsAES_SHA512);
    ASSERT_NE(Suite(remote.keyCode), TOFTP2CipherSuite::ocsAES_SHA512);

    Call call;
    Exchange(call, Job({{"OFTP_COMMUNICATION_SETUP", Document("O0013HOME")}}));
    // The message after << is evaluated only when the check fails, and then there is a refusal to
    // dereference.
    EXPECT_FALSE(Refusal(call)) << *Refusal(call);
    TOFTPPartnerRead partner;
    ASSERT_TRUE(partner.SetPartner(home.keyCode));
    // The document forbids secure authentication, and the record began with it switched on.
    EXPECT_FALSE(partner.GetFlagFieldBool(PartnerFlag::OdetteAuthentication));
    EXPECT_EQ(partner.GetFlagField(PartnerFlag::ProtocolLevel), '4');
    EXPECT_EQ(Suite(home.keyCode), before) << "the partner whose setup we took in keeps what it asked for";

    EXPECT_EQ(Suite(remote.keyCode), TOFTP2CipherSuite::ocsAES_SHA512) << "the partner that took ours follows it";
    ASSERT_EQ(receipts.size(), 1U);
    // The receipt reaches the modules with a text in place of a file name.
    EXPECT_EQ(receipts[0].fileName, "PDX Setup accepted.");
    EXPECT_EQ(receipts[0].size, 1);
    EXPECT_TRUE(Posted("New PDX setup activated."));
}

// The document names "O0013REMOTE" although "O0013HOME" is calling, and this mismatch gets it
// refused. The preferences are the same as for the accepted setup, so an unchanged suite shows
// that activation hangs on the acknowledgement.
TEST_F(SetupSession, ARefusedSetupChangesNothingAndSaysSo) {
    Settings().Set(kPDXPrimaryCipherSuite, std::string("06"));
    Settings().Set(kPDXCipherSuites, std::string("06"));
    const TOFTP2CipherSuite before = Suite(remote.keyCode);
    Call call;
    Exchange(call, Job({{"OFTP_COMMUNICATION_SETUP", Document("O0013REMOTE")}}));
    ASSERT_TRUE(Refusal(call));
    EXPECT_EQ(Suite(remote.keyCode), before);
    ASSERT_EQ(refusals.size(), 1U);
    EXPECT_EQ(refusals[0].fileName, "PDX rejected.");
    EXPECT_NE(refusals[0].reasonText, "");
    EXPECT_TRUE(Posted("New PDX setup rejected."));
    // Both texts are checked, since a refusal that was reported but still activated the setup
    // would pass the line above.
    EXPECT_FALSE(Posted("New PDX setup activated."));
}

// Signing is chosen in the record of "REMOTE", which the sending side reads; it has to be saved
// before the exchange looks it up.
TEST_F(SetupSession, SignsTheSetupForAPartnerThatWantsSignedFilesAndVerifiesIt) {
    TOFTPPartnerEdit remotePartner;
    ASSERT_TRUE(remotePartner.SetPartner(remote.keyCode));
    remotePartner.SetOutSignFiles(true);
    remotePartner.SaveCurrentSet();
    Call call;
    Exchange(call, Job({{"OFTP_COMMUNICATION_SETUP", Document("O0013HOME")}}));
    EXPECT_FALSE(Refusal(call)) << *Refusal(call);
    TOFTPPartnerRead partner;
    ASSERT_TRUE(partner.SetPartner(home.keyCode));
    EXPECT_EQ(partner.GetFlagField(PartnerFlag::ProtocolLevel), '4');
    // Sender and receiver report into the same list, which is why one test sees both the signing
    // and the verification.
    EXPECT_TRUE(Posted("PDX successfully signed."));
    EXPECT_TRUE(Posted("PDX signature valid."));
}

TEST_F(SetupSession, RefusesASetupForAnotherStation) {
    Call call;
    Exchange(call, Job({{"OFTP_COMMUNICATION_SETUP", Document("O0013REMOTE")}}));
    EXPECT_TRUE(Refusal(call));
}

class SetupSessionOfUnknownCaller : public SetupSession {
protected:
    // The flag has to go through the constructor, as that is where the records and certificates
    // are made.
    SetupSessionOfUnknownCaller() : SetupSession(false) {}
};

TEST_F(SetupSessionOfUnknownCaller, ASetupInASessionWithoutAuthenticationIsNoSecuredOne) {
    // Its record asks for authentication, but the session goes on without it to let certificates in: what the caller
    // sends then may change only what an unsecured setup may.
    Settings().Set(kPDXImportAllSubstations, true);
    // Substation import is switched on above, so a missing plant record cannot be put down to that
    // setting.
    Call call;
    Exchange(call, Job({{"OFTP_COMMUNICATION_SETUP", Document("O0013HOME", "O0013HOMEPLANT")}}));
    EXPECT_TRUE(reports.Has(InternalErrors::PartnerCertInvalid)) << "the session went on without authentication";
    EXPECT_TRUE(Refusal(call)) << testing::PrintToString(reports.all) << testing::PrintToString(call.called.sent);
    TOFTPPartnerRead plant;
    // The lookup takes the pair of station and plant, the form in which an imported substation
    // would be found.
    EXPECT_FALSE(plant.FindFirst_SxID(ToAnsi("O0013HOME"), ToAnsi("O0013HOMEPLANT"))) << "no record for the plant";
}

} // namespace
} // namespace qx5
