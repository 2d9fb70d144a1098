/*
 * Builds our own setup document from the settings, the station list and the certificate database,
 * and checks what it states or that it is refused. The fixture writes and loads a list of three
 * entries and stores two certificates for the head office, so a test changes only what it is
 * about. Settings are read while the setup is built, so a test sets them before it calls Make. A
 * refusal comes back as null, which lets one helper serve both outcomes.
 */
#include "oftp/setup/own_comm_setup.h"

#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "partners/mandant_manager.h"
#include "partners/register.h"
#include "partners/setup/comm_setup.h"
#include "security/certdb/cert_db.h"
#include "security/support/security_fixture.h"

namespace qx5::test {
namespace {

using enum TCertUsage;
using enum TOFTPUsageCode;

/// Our head office with a sub-station "O0013SUB" that receives signed and encrypted files on its own terms.
class OwnSetup : public SecurityTest {
protected:
    OwnSetup() {
        RegisterPartners(GetServices());
        PutFile(kMandantFile, R"(<multimandant xmlns:x="http://www.odette.org/OFTPCommunicationSetup/1.1"><stations>
            <mandant mandantid="0"><sxid>IGNORED</sxid><hostname>oftp.example</hostname><outboundip>10.0.0.1</outboundip>
              <StationInformation><Name>Head office</Name></StationInformation></mandant>
            <mandant mandantid="1"><sxid>O0013SUB</sxid>
              <StationInformation><Name>Plant</Name></StationInformation>
              <x:InboundFileSettings><x:FileSignature usage="required"/><x:FileEncryption usage="required"/>
              <x:FileCompression usage="optional"/><x:EERPSignature usage="forbidden"/></x:InboundFileSettings>
            </mandant>
            <mandant mandantid="2"><sxid>O0013BARE</sxid></mandant></stations></multimandant>)");
        // The list is read from the file just written, so PutFile has to come first.
        MandantManager().LoadList();
        CertDB().SetOwnCert(Issue("Own"), 0, kOftp2Usages);
        // This one takes TLS alone, so the head office ends up with two certificates: one for TLS
        // and one for its other purposes.
        CertDB().SetOwnCert(Issue("oftp.example"), 0, {cuOFTP2_TLS});
    }

    Certificate Issue(const std::string& name) { return pki.Issue(ca, {.name = name}).cert; }

    /// Null when it fails.
    std::unique_ptr<TOFTPCommSetup> Make(int station, int sub, TL3TypeSet transports = {TL3Type::l3tTLS}) {
        auto setup = std::make_unique<TOFTPCommSetup>();
        TOwnCommSetup own;
        // A sub of 0 describes the head office alone; 1 adds the plant as a sub-station. On
        // failure the half-filled setup is dropped and never reaches a test.
        if (!own.InitFromGlobalPreferences(*setup, {station, sub, std::move(transports), {}}))
            return nullptr;
        return setup;
    }

    // Members are initialised before the constructor's body runs, so Issue can already sign with
    // this authority there, although it is declared last.
    const Identity ca = TrustedAuthority();
};

TEST_F(OwnSetup, DescribesTheStationItsConnectionsSuitesAndCertificates) {
    // The number is read in spite of the blanks around it: the primary suite below is AES with
    // SHA-256.
    Settings().Set(kPDXPrimaryCipherSuite, " 4 ");
    Settings().Set(kPDXSignedEERPsOutbound, "forbidden");
    Settings().Set(kTLSClientCert, true);
    const auto setup = Make(0, 0, {TL3Type::l3tTLS, TL3Type::l3tTCPIP});
    ASSERT_TRUE(setup);

    EXPECT_EQ(setup->validFrom, setup->docDate);
    EXPECT_EQ(setup->odetteID, MandantManager().GetDefaultID());
    EXPECT_EQ(setup->stationInformation.stationName, "Head office");
    EXPECT_TRUE(setup->subStations.empty());
    const TConnectionSettings& tls = setup->inboundConnections.at(TL3Type::l3tTLS);
    EXPECT_EQ(tls.serverHost, "oftp.example");
    // The station list names no port, yet the setup states one for each transport: 6619 for TLS
    // here and 3305 for plain TCP/IP below.
    EXPECT_EQ(tls.port, 6619);
    EXPECT_EQ(tls.tlsVersions, (TTLSVersions{TTLSVersion::tvTLS11, TTLSVersion::tvTLS12, TTLSVersion::tvTLS13}));
    EXPECT_EQ(tls.tlsClientAuth, ouRequired);
    EXPECT_EQ(setup->inboundConnections.at(TL3Type::l3tTCPIP).port, 3305);
    EXPECT_EQ(setup->outboundConnections.at(TL3Type::l3tTCPIP).outboundIP, "10.0.0.1");

    const TCipherSettings& ciphers = setup->cipherSettings.value();
    EXPECT_EQ(ciphers.primaryCipher, TOFTP2CipherSuite::ocsAES_SHA256);
    EXPECT_FALSE(ciphers.alternateCiphers.Contains(TOFTP2CipherSuite::ocsAES_SHA256));
    EXPECT_TRUE(ciphers.alternateCiphers.Contains(TOFTP2CipherSuite::ocs3DES_SHA1));
    EXPECT_TRUE(ciphers.alternateCiphers.Contains(TOFTP2CipherSuite::ocsAES_SHA3_512));

    // One certificate serves every OFTP 2 purpose, under the name that it got first. The EERPs that we sign for
    // received files need it too, though we sign no outgoing ones.
    EXPECT_EQ(setup->FindCertName(cuOFTP2_TLS), std::string("tlscert"));
    for (const auto usage : {cuOFTP2_FileEncrytion, cuOFTP2_FileSigning, cuOFTP2_EERPSigning, cuOFTP2_Authentication})
        EXPECT_EQ(setup->FindCertName(usage), std::string("cryptcert")) << static_cast<int>(usage);
    EXPECT_EQ(setup->certificates.size(), 2u);
    // Equal bounds leave no level to negotiate: file security and secure authentication need level
    // 5, which is OFTP 2.
    EXPECT_EQ(setup->session->minProtocol, '5');
    EXPECT_EQ(setup->session->maxProtocol, '5');
}

TEST_F(OwnSetup, GivesASubStationsOwnCertificateANameOfItsOwn) {
    CertDB().SetOwnCert(Issue("Plant"), 1, {cuOFTP2_FileEncrytion, cuOFTP2_FileSigning});
    const auto setup = Make(0, 1);
    ASSERT_TRUE(setup);
    ASSERT_EQ(setup->subStations.size(), 1u);
    const TStation& plant = setup->subStations.front();
    EXPECT_EQ(plant.stationInformation.stationName, "Plant");
    EXPECT_EQ(plant.inboundFiles.value().encrypt, ouRequired);
    EXPECT_FALSE(plant.outboundFiles);
    const std::string name = plant.FindCertName(cuOFTP2_FileEncrytion).value();
    EXPECT_NE(name, "cryptcert");
    // A station refers to its certificates by name and the setup holds them in one list, so a
    // plant that shared the name "cryptcert" would be handed the head office's certificate.
    EXPECT_EQ(setup->GetCertificate(name)->cert.Subject().CommonName(), "Plant");
    EXPECT_EQ(setup->GetCertificate("cryptcert")->cert.Subject().CommonName(), "Own");
}

TEST_F(OwnSetup, RefusesWhatItCannotBackWithStationDataOrCertificates) {
    EXPECT_FALSE(Make(0, 2)) << "a sub-station without station information";
    EXPECT_FALSE(Make(0, 1)) << "the plant encrypts without a certificate of its own";

    // With authentication and the six features below forbidden, nothing calls for a certificate or
    // a cipher suite, and the lowest level falls from '5' to '1'.
    Settings().Set(kPDXSecureAuthentication, "forbidden");
    for (const auto setting : {&kPDXEncryptedInbound, &kPDXSignedInbound, &kPDXSignedEERPsInbound,
                               &kPDXEncryptedOutbound, &kPDXSignedOutbound, &kPDXSignedEERPsOutbound})
        Settings().Set(*setting, "forbidden");
    const auto plain = Make(0, 0, {TL3Type::l3tTCPIP});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->session->minProtocol, '1');
    EXPECT_TRUE(plain->certificates.empty());
    EXPECT_FALSE(plain->cipherSettings);
}

} // namespace
} // namespace qx5::test
