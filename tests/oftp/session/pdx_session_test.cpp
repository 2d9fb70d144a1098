#include "oftp/security/oftp2_security.h"
#include "oftp/support/session_fixture.h"
#include "partners/setup/comm_setup.h"
#include "platform/file_stream.h"
#include "security/certdb/cert_db.h"

#include <gmock/gmock.h>

namespace qx5 {
namespace {

using enum TCertUsage;

/// The caller "O0013HOME" sends us its communication setup in a session with secure authentication.
class SetupSession : public test::OftpSession {
protected:
    SetupSession() {
        auto secure = [](TOFTPPartnerEdit& partner) {
            partner.SetFlagsField(PartnerFlag::OdetteAuthentication, '1');
            partner.SetFlagsField(PartnerFlag::AutoCertSupport, '1');
        };
        AddPartners('5', secure, secure);
        const test::Identity own = pki.Issue(ca, {.name = "Home", .rsa = true});
        const TCertUsageSet usages{cuOFTP2_Authentication, cuOFTP2_EERPSigning, cuOFTP2_FileSigning};
        CertDB().SetOwnCert(own.cert, 0, usages);
        for (const auto& partner : {remote.keyCode, home.keyCode})
            CertDB().AddPartnerCert(partner, usages, {}, std::nullopt, own.cert);
    }

    /// The setup document of the station `odetteID`, which goes back to protocol level 1.4 without secure
    /// authentication.
    std::string Document(const char* odetteID) {
        TOFTPCommSetup setup;
        setup.odetteID = ToAnsi(odetteID);
        setup.stationInformation.stationName = "Home";
        setup.stationInformation.companyName = "Home Ltd";
        setup.stationInformation.issuerIDCode = "Odette";
        TSessionSettings& session = setup.AddSession();
        session.minProtocol = session.maxProtocol = '4';
        session.password = ToAnsi("NEWPASS");
        session.secureAuthentication = TOFTPUsageCode::ouForbidden;
        const Path file = Root() / "setup.xml";
        setup.SaveToXML(file);
        const Bytes bytes = ReadFile(file);
        return std::string(bytes.begin(), bytes.end());
    }

    /// The NERP that the called side sent, if any.
    std::optional<std::string> Refusal(const Call& call) {
        for (const std::string& command : call.called.sent)
            if (command.starts_with('N'))
                return command;
        return std::nullopt;
    }

    const test::Identity ca = TrustedAuthority();
    TOftp2SecurityProvider provider;
};

TEST_F(SetupSession, TakesInTheCallersSetupAndAcknowledgesIt) {
    Call call;
    Exchange(call, Job({{"OFTP_COMMUNICATION_SETUP", Document("O0013HOME")}}));
    EXPECT_FALSE(Refusal(call)) << *Refusal(call);
    TOFTPPartnerRead partner;
    ASSERT_TRUE(partner.SetPartner(home.keyCode));
    EXPECT_FALSE(partner.GetFlagFieldBool(PartnerFlag::OdetteAuthentication));
    EXPECT_EQ(partner.GetFlagField(PartnerFlag::ProtocolLevel), '4');
}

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
}

TEST_F(SetupSession, RefusesASetupForAnotherStation) {
    Call call;
    Exchange(call, Job({{"OFTP_COMMUNICATION_SETUP", Document("O0013REMOTE")}}));
    EXPECT_TRUE(Refusal(call));
}

} // namespace
} // namespace qx5
