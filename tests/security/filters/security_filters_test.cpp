/*
 * Runs the signing, encrypting, decrypting, verifying and compressing filters, mostly against
 * messages that the openssl program makes or reads. One station certificate stands in both the own
 * and the partner store, so a single hash serves both directions. The success tests compare data
 * and metadata after each step, and the failure tests look at the error number, the log text and
 * the output that the item took.
 */
#include "foundation/text.h"
#include "security/cms/cms_syntax.h"
#include "security/support/ber_builder.h"
#include "security/support/security_fixture.h"
#include "support/shell.h"

namespace qx5::test {
namespace {

using testing::HasSubstr;

class SecurityFilters : public SecurityTest {
protected:
    SecurityFilters() {
        CertDB().AddCertificate(station.cert, TCertDBStore::csOwn);
        CertDB().AddCertificate(station.cert, TCertDBStore::csPartner);
    }

    // Each call overwrites the same input file. Nested calls still work, because the inner one has
    // finished before the outer one writes its input. With -binary openssl leaves line ends as
    // they are.
    Bytes Openssl(const std::string& arguments, const Bytes& input) {
        return ShellOutput(
            Format("openssl cms -binary -in %s %s 2>/dev/null", Spit(pki.Dir() / "in", input), arguments));
    }
    // With -nodetach the message contains the text itself, which the verifying side has to return.
    Bytes SignedBy(const Identity& signer, const std::string& options = "") {
        return Openssl(
            Format("-sign -nodetach -outform DER -signer %s -inkey %s %s", signer.certFile, signer.keyFile, options),
            "the order");
    }

    // The order of these members matters: the station is issued by the authority, and the hash is
    // taken from the station's certificate.
    const Identity ca = TrustedAuthority();
    const Identity station = pki.Issue(ca, {.name = "Station", .rsa = true});
    const std::string hash = Sha1Text(station.cert);
};

TEST_F(SecurityFilters, EverySuiteGoesToAndFromOpenssl) {
    // Each row holds the suite number and the cipher and digest that must appear in the message.
    // The last row shows that an empty suite number gives AES-128 with SHA-1.
    const std::tuple<const char*, const char*, const char*> suites[] = {
        {"01", "des-ede3-cbc", "sha1"},    {"02", "aes-256-cbc", "sha1"},    {"03", "des-ede3-cbc", "sha256"},
        {"04", "aes-256-cbc", "sha256"},   {"05", "des-ede3-cbc", "sha512"}, {"06", "aes-256-cbc", "sha512"},
        {"07", "aes-256-cbc", "sha3-512"}, {"", "aes-128-cbc", "sha1"}};
    for (const auto& [suite, cipher, digest] : suites) {
        const CapturedItem signedItem =
            RunFilter("TFilter_Sign", {{"CertHashSHA1", hash}}, DataItem("the order", {{"CipherSuitID", suite}}));
        // The metadata travels with the signed data, since the cipher expected below depends on
        // the suite as well.
        const CapturedItem sent =
            RunFilter("TFilter_EnCrypt", {{"CertHashSHA1", hash}}, DataItem(signedItem.data, signedItem.metaData));
        EXPECT_EQ(sent.metaData.GetValue("Signed") + sent.metaData.GetValue("Encrypted"), "11");
        // The blank and the bracket after the name make sure that the whole name matches and not
        // just the start of a longer one.
        EXPECT_THAT(Openssl("-cmsout -print -inform DER", sent.data), HasSubstr(Format("algorithm: %s (", cipher)));
        const Bytes opened = Openssl(Format("-decrypt -inform DER -inkey %s", station.keyFile), sent.data);
        EXPECT_THAT(Openssl("-cmsout -print -inform DER", opened), HasSubstr(Format("algorithm: %s (", digest)));
        // The station's certificate is limited to server and client authentication, which openssl
        // would refuse for a signed message without "-purpose any".
        EXPECT_EQ(
            Openssl(Format("-verify -inform DER -purpose any -certfile %s -CAfile %s", station.certFile, ca.certFile),
                    opened),
            "the order");

        // The opposite direction: openssl signs and encrypts, and the filters read. With -stream
        // the envelope has indefinite lengths, a form that the decrypting filter must also accept.
        const Bytes received = Openssl(Format("-encrypt -stream -outform DER -%s %s", cipher, station.certFile),
                                       SignedBy(station, Format("-md %s", digest)));
        // The entry 00 fits no certificate, so the filter has to go on to the second hash.
        const CapturedItem decrypted =
            RunFilter("TFilter_DeCrypt", {{"CertHashesSHA1", "00," + hash}}, DataItem(received));
        const CapturedItem verified =
            RunFilter("TFilter_Verify", {{"CertHashesSHA1", hash}}, DataItem(decrypted.data, decrypted.metaData));
        EXPECT_EQ(verified.data, "the order") << suite;
        // The item started without metadata, so these four entries are all that the two filters
        // add.
        EXPECT_EQ(verified.metaData,
                  (TMetaDataList{{"Encrypted", "0"}, {"ErrCipher", "0"}, {"Signed", "0"}, {"ErrSignature", "0"}}));
    }
}

TEST_F(SecurityFilters, EachForgeryFailsWith31AndTheNextFileIsStillProcessed) {
    const Bytes good = SignedBy(station);
    // A well-formed signed message with empty sets of digest algorithms and signers, so nothing
    // vouches for its content.
    const Bytes noSigner =
        ContentInfo(cms::kSignedData, Seq(ber::SmallInteger(1) + Set("") +
                                          Seq(ber::ObjectId(cms::kData) + Tagged(0, Octets("x"))) + Set("")));
    // In order: a signer with the station's name but another key, the authority itself as signer,
    // a changed text, a removed text, no signer, and the good message. "the other" is as long as
    // "the order", so the encoded lengths still fit. The text can be cut out of the streamed
    // message because the elements around it have indefinite lengths.
    const Bytes files[] = {SignedBy(pki.Issue(ca, {"Station"})),
                           SignedBy(ca),
                           ReplaceAll(good, "the order", "the other"),
                           ReplaceAll(SignedBy(station, "-stream"), Octets("the order"), Octets("")),
                           noSigner,
                           good};
    // The number says how many files at the end of the list pass. The last two hash lists name no
    // certificate, so even the good message must fail there.
    for (const auto& [hashes, passing] : {std::pair{hash, 1}, {"nonsense", 0}, {",", 0}}) {
        const PinItemPtr batch = CreatePinItem();
        for (std::size_t i = 0; i < std::size(files); ++i)
            batch->AddFile(Spit(pki.Dir() / ("file" + std::to_string(i)), files[i]), 0);
        // Verify sits in a nested graph, so that a failed file leaves through Inner.ERROR and the
        // loop goes on with the next one.
        GraphText inner, graph;
        inner.From("Input").Then("Verify", "TFilter_Verify", {{"CertHashesSHA1", hashes}}).To("Output");
        graph.Add("In", "TFilter_DirectInput")
            .Then("Each", "TFilter_ForEachFile")
            .Then("Inner", inner)
            .Then("Out", "TFilter_Capture");
        graph.From("Inner.ERROR").Then("Error", "TFilter_Capture");
        // Captured items pile up over the rounds, so each round looks only at those after this
        // position.
        const std::size_t before = Captured().size();
        RunGraph(graph, batch);

        const std::vector<CapturedItem> items = Captured();
        ASSERT_EQ(items.size() - before, std::size(files)) << hashes;
        // With one passing file, indexes 0 to 4 give 31 and index 5 gives no error, as 5 + 1 is
        // not below 6. With none passing, all six give 31.
        for (std::size_t i = 0; i < std::size(files); ++i)
            EXPECT_EQ(items[before + i].metaData.GetValue("Error"), i + passing < std::size(files) ? "31" : "") << i;
    }
}

TEST_F(SecurityFilters, FailuresCarryTheirFlagsAndTexts) {
    // Valid from two days ago until yesterday, as fromDay keeps its default of -2.
    const Certificate expired = pki.Issue(ca, {.name = "Old", .toDay = -1}).cert;
    CertDB().AddCertificate(expired, TCertDBStore::csPartner);
    EXPECT_EQ(RunFilter("TFilter_EnCrypt", {{"CertHashSHA1", Sha1Text(expired)}}, DataItem("x"))
                  .metaData.GetValue("ErrorText"),
              "Invalid certificate");
    // The expired certificate was put into the partner store only, and signing finds no match for
    // its hash.
    EXPECT_EQ(RunFilter("TFilter_Sign", {{"CertHashSHA1", Sha1Text(expired)}}, DataItem("x"))
                  .metaData.GetValue("ErrSignature"),
              "1");
    EXPECT_TRUE(Log().Contains("Data signing error: No matching certificate for hash found."));
    // A blank list counts as no certificates specified, while a well-formed hash that nothing
    // matches, as further below, counts as none available.
    EXPECT_EQ(RunFilter("TFilter_Verify", {{"CertHashesSHA1", " "}}, DataItem("x")).metaData.GetValue("Error"), "31");
    EXPECT_TRUE(Log().Contains("Signature verification failed: No certificates for verification specified."));
    RunFilter("TFilter_Verify", {{"CertHashesSHA1", std::string(40, 'A')}}, DataItem("x"));
    EXPECT_TRUE(Log().Contains("Signature verification failed: No certificates for verification available."));

    // The recipient is not in the database, so the log can name it only by the issuer and serial
    // number that the message carries.
    const Bytes foreign =
        Openssl(Format("-encrypt -outform DER %s", pki.SelfSigned({.name = "Else", .rsa = true}).certFile), "x");
    EXPECT_EQ(RunFilter("TFilter_DeCrypt", {{"UseAllCerts", "true"}}, DataItem(foreign)).metaData.GetValue("Error"),
              "33");
    EXPECT_TRUE(Log().Contains("<unknown> (Issuer: \"CN=Else,O=Test\", SN: \""));
    // The flag Encrypted=0 lets plain data pass to the normal output. With IgnoreFileFlags the
    // filter tries to decrypt it all the same and fails.
    EXPECT_EQ(RunFilter("TFilter_DeCrypt", {}, DataItem("plain", {{"Encrypted", "0"}})).by, "Out");
    EXPECT_EQ(RunFilter("TFilter_DeCrypt", {{"IgnoreFileFlags", "true"}}, DataItem("plain", {{"Encrypted", "0"}})).by,
              "Error");
    // Whether certificates are there or not, what is not encrypted is named as such.
    for (const std::string& hashes : {std::string(), hash}) {
        EXPECT_EQ(RunFilter("TFilter_DeCrypt", {{"CertHashesSHA1", hashes}, {"IgnoreFileFlags", "true"}},
                            DataItem(SignedBy(station)))
                      .by,
                  "Error");
        EXPECT_TRUE(Log().Contains("Data decryption error: The data is not encrypted")) << hashes;
    }
}

TEST_F(SecurityFilters, CompressionCanUseCms) {
    const CapturedItem packed = RunFilter("TFilter_GZip", {{"UseCMS", "true"}}, DataItem(Bytes(100'000, 'a')));
    EXPECT_EQ(RunFilter("TFilter_GUnZip", {{"UseCMS", "true"}}, DataItem(packed.data)).data, Bytes(100'000, 'a'));
    // Input that is no CMS message gives error 32, and the log names the reason.
    EXPECT_EQ(RunFilter("TFilter_GUnZip", {{"UseCMS", "true"}}, DataItem("no message")).metaData.GetValue("Error"),
              "32");
    EXPECT_TRUE(Log().Contains("PKCS7_ERROR_INVALID_ASN_DATA"));
}

} // namespace
} // namespace qx5::test
