/*
 * Saves a communication setup to XML and reads it back, damages the saved file in one place at a
 * time to check the reported error, and checks the notes text made from a setup. The fixture fills
 * a main station and one sub station with few values of its own, so that a test can tell what is
 * taken from the main station. A new fixture is built for each test, so changes to the setup do
 * not carry over.
 */
#include "partners/setup/comm_setup.h"

#include "common/support/core_fixture.h"
#include "foundation/text.h"
#include "support/shell.h"

namespace qx5 {
namespace {

using enum TCertUsage;
using enum TOFTPUsageCode;
using testing::HasSubstr;
using testing::Not;

class CommSetup : public test::CoreTest {
protected:
    CommSetup() {
        setup.odetteID = "O0013MAIN";
        setup.docDate = DateTime::From({2024, 7, 1, 12, 30});
        setup.stationInformation = {.stationName = "Main",
                                    .issuerIDCode = "O0013",
                                    .companyName = "Müller",
                                    .addressLines = {"Road 1"},
                                    .zipCode = "123",
                                    .city = "Town",
                                    .contacts = {{"Ann", "", {"555"}, {"ann@example.org"}}}};
        setup.inboundConnections[TL3Type::l3tTLS] = {"host", 6619, "", {TTLSVersion::tvTLS12}, ouOptional};
        setup.outboundConnections[TL3Type::l3tTCPIP].outboundIP = "10.0.0.1";
        // SECRET is searched for in the reduced output later, and the '5' is what the case with
        // ">5<" replaces in the saved file.
        setup.session = {'1', '5', "SECRET", ouRequired};
        setup.cipherSettings = {TOFTP2CipherSuite::ocsAES_SHA256, {TOFTP2CipherSuite::ocsAES_SHA1}};
        setup.inboundFiles = {ouOptional, ouRequired, ouPreferred, ouForbidden};
        TStation& sub = setup.AddSubStation();
        sub.odetteID = "O0013SUB";
        sub.stationInformation.stationName = "Sub";
        sub.outboundFiles = {ouRequired};
    }

    TOFTPCommSetup setup;
    // Root() can be called here because the base class is constructed before the members.
    const Path file = Root() / "setup.xml";
};

TEST_F(CommSetup, SurvivesTheFile) {
    // Needs the openssl program. It makes a self-signed certificate; -nodes leaves the key without
    // a passphrase, so nothing prompts, and the DER bytes arrive on standard output.
    const auto cert = Certificate::FromDer(test::ShellOutput(
        "openssl req -x509 -newkey ed25519 -nodes -keyout key -subj /CN=main -outform DER 2>/dev/null", Root()));
    // The same certificate is added here as "main" and below as "sub". After reading, one entry is
    // left, and the sub station's signing certificate is found under "main".
    setup.AddCertificate("main", cert, {cuOFTP2_TLS, cuOFTP2_FileEncrytion, cuOFTP2_EERPSigning});
    setup.subStations[0].AddCertificate("sub", cert, {cuOFTP2_FileSigning});
    // A sub station with nothing filled in does not come back from the file, so one of the two
    // remains after reading.
    setup.AddSubStation();
    setup.SaveToXML(file);

    TOFTPCommSetup read;
    ASSERT_TRUE(read.LoadFromXML(file)) << read.ErrorText();
    // The fixture sets no validFrom; after reading, it equals the document date.
    EXPECT_EQ(read.validFrom, setup.docDate);
    EXPECT_EQ(read.odetteID, setup.odetteID);
    EXPECT_EQ(read.stationInformation, setup.stationInformation);
    EXPECT_EQ(read.inboundConnections, setup.inboundConnections);
    EXPECT_EQ(read.outboundConnections, setup.outboundConnections);
    EXPECT_EQ(read.session, setup.session);
    EXPECT_EQ(read.inboundFiles, setup.inboundFiles);
    // EERP signing was among the three usages given, but just the other two are expected after
    // reading.
    EXPECT_EQ(read.CertificateRefs().at(0).usages, TCertUsageSet({cuOFTP2_TLS, cuOFTP2_FileEncrytion}));
    ASSERT_EQ(read.subStations.size(), 1u);
    // The sub station has no cipher settings of its own and answers with those of the main
    // station.
    EXPECT_EQ(read.subStations[0].GetCipherSettings(), setup.cipherSettings);
    EXPECT_EQ(read.subStations[0].FindCertName(cuOFTP2_FileSigning), "main");
    ASSERT_EQ(read.certificates.size(), 1u);
    EXPECT_EQ(read.certificates[0].cert, cert);

    // With true as second argument the file keeps the ID and the file settings but leaves out the
    // password and the address.
    setup.SaveToXML(file, true);
    EXPECT_THAT(test::Slurp(file), testing::AllOf(HasSubstr("O0013MAIN"), HasSubstr("OutboundFileSettings"),
                                                  Not(HasSubstr("SECRET")), Not(HasSubstr("Town"))));
}

TEST_F(CommSetup, SaysWhatIsWrongWithAFile) {
    setup.SaveToXML(file);
    const std::string good = test::Slurp(file);
    // Every case starts from the same good text. If a fragment did not occur in it, the file would
    // stay valid and the error empty, so the case would fail instead of passing unnoticed.
    const auto load = [&](std::string_view from, std::string_view to) {
        TOFTPCommSetup read;
        read.LoadFromXML(test::Spit(file, ReplaceAll(good, from, to)));
        return read.ErrorText();
    };
    // Each row holds the text to replace, its replacement and the start of the expected error. An
    // empty error means the file must load: fractional seconds with a zone offset are accepted.
    // The last row works because the fixture adds no certificates, so the saved element is empty.
    const std::array<const char*, 3> cases[] = {
        {"</ocs:City>", "</x>", "Error loading PDX file: "},
        {"Setup/1.1", "Setup/9", "Missing or wrong schema specification."},
        {"version=\"1.1\"", "version=\"2\"", "Unsupported version \"2\""},
        {"docdate=\"2024-07", "docdate=\"2024-13", "Invalid docdate value"},
        {":00Z\"", ":00.5+02:00\"", ""},
        {">Müller<", "><", "Mandatory node \"CompanyName\" missing"},
        {">5<", ">3<", "Value \"3\" not allowed as MaximumProtocolReleaseVersion"},
        {"TLSv1.2", "SSLv3", "Value \"SSLv3\" not allowed as TLSVersion"},
        {"\"TCP\"", "\"X25\"", "Invalid OutboundConnectionSettings type \"X25\""},
        {"<ocs:Certificates/>",
         "<ocs:Certificates><ocs:Certificate name='c'><ocs:X509Certificate>AAAA</ocs:X509Certificate>"
         "</ocs:Certificate></ocs:Certificates>",
         "Error loading certificate \"c\""}};
    for (const auto& [from, to, expected] : cases) {
        const std::string error = load(from, to);
        EXPECT_THAT(error, testing::StartsWith(expected)) << to;
        // StartsWith("") matches any text, so the row that expects no error needs this second
        // check.
        EXPECT_EQ(error.empty(), !*expected) << error;
    }
    // An unknown usage word or file setting name is not collected in ErrorText() but thrown out of
    // LoadFromXML.
    EXPECT_THROW(load("preferred", "wanted"), EConvertError);
    EXPECT_THROW(load("FileCompression", "Other"), EConvertError);
}

TEST_F(CommSetup, DescribesItselfForThePartnersNotes) {
    setup.docID = "ID";
    std::vector<std::string> lines{"old"};
    // The sub station has no address or contacts, so the text shows those of the main station. The
    // line already in the list stays in front, and "||" in the joined text marks an empty line.
    setup.GetNotes(lines, &setup.subStations[0]);
    EXPECT_EQ(JoinStrings(lines, "|"),
              "old||===== Imported from PDX (time: 07/01/2024 12:30:00 / id: ID) =====||Müller|Road 1|123 Town||"
              "Further information:|Partner IP: 10.0.0.1 (TCPIP)||Station \"Main\" contacts:|- Ann|    Phone: 555|"
              "    Email: ann@example.org");
}

} // namespace
} // namespace qx5
