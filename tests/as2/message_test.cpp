/*
 * Checks the AS2 message code on plain bytes, without a server, a job or a partner record.
 * Messages are built and opened through the fixture, which keeps every file in the folder of the
 * test certificates, and openssl stands on the other side wherever the format has to be right for
 * others as well. A wrong signature comes back as a result, while a message that cannot be
 * decrypted or is cut short throws. The later tests feed handwritten bytes to the readers for
 * MDNs, MIME heads, multiparts and stored algorithm codes.
 */
#include "as2/message/as2_algorithms.h"
#include "as2/message/as2_message.h"
#include "as2/message/mdn.h"
#include "as2/mime/multipart.h"
#include "foundation/text.h"
#include "platform/encoding.h"
#include "platform/file_stream.h"
#include "platform/format.h"
#include "security/support/test_pki.h"
#include "support/shell.h"

#include <gtest/gtest.h>

namespace qx5::test {
namespace {

/// Messages that we build and openssl opens, and the other way round.
class As2Messages : public ::testing::Test {
protected:
    // Writes into the folder that `Openssl` runs in, so commands can use the bare name.
    Path File(const std::string& name, std::string_view bytes) { return Spit(pki.Dir() / name, bytes); }
    // Error output is folded into the returned text, so a failing command's reason can be seen
    // there.
    std::string Openssl(const std::string& arguments) {
        return ShellOutput("openssl " + arguments + " 2>&1", pki.Dir().Get());
    }

    // Takes the options by value and sets the spool folder itself, so tests leave that field out.
    As2BuiltMessage Build(const std::string& payload, As2MessageOptions options) {
        options.spoolFolder = pki.Dir().Get();
        MemoryStream source(payload);
        return WriteAs2Message(source, options);
    }

    /// Opens what `Build` made, as the server would.
    As2ReadResult Open(const As2BuiltMessage& message, Bytes& payload, As2ReadOptions options) {
        // Reads the file by its name through a second stream, so a test that writes one itself has
        // to close it first. The body starts at `bodyOffset`; the head is passed on separately.
        TFileStreamEx body(message.file->Name());
        body.Seek(message.bodyOffset);
        options.spoolFolder = pki.Dir().Get();
        MemoryStream out;
        As2ReadResult result = ReadAs2Message(message.header, body, out, options);
        // Reached only when reading succeeds; after an exception `payload` still holds what it had
        // before.
        payload = out.Data();
        return result;
    }

    // Must stay the first member: the identities below are made from it, and members are
    // initialised in the order of their declaration.
    TestPki pki;
    const Identity alice = pki.SelfSigned({.name = "Alice", .rsa = true});
    const Identity bob = pki.SelfSigned({.name = "Bob", .rsa = true});
    const std::string payload = "UNB+UNOA:3+SENDER+RECEIVER'\r\n" + Noise(200000);
};

/// Splits a multipart/signed entity into its first part and the DER signature, with Python's own MIME reader.
constexpr const char* kSplitSigned = R"(import email, sys
message = email.message_from_binary_file(open(sys.argv[1], 'rb'))
raw = open(sys.argv[1], 'rb').read()
boundary = message.get_boundary().encode()
first = raw.split(b'--' + boundary + b'\r\n', 1)[1].split(b'\r\n--' + boundary, 1)[0]
open('part0', 'wb').write(first)
open('signature.der', 'wb').write(message.get_payload(1).get_payload(decode=True))
)";

TEST_F(As2Messages, OpensslDecryptsAndVerifiesWhatWeSend) {
    const As2BuiltMessage message =
        Build(payload, {.fileName = "order 1.edi", .signer = alice.cert, .recipients = {bob.cert}});
    // The outermost layer must be the encryption, so that signature and file name stay hidden
    // inside.
    EXPECT_EQ(HeaderValue::Parse(message.header.Get("Content-Type")).Parameter("smime-type"), "enveloped-data");
    TFileStreamEx body(message.file->Name());
    body.Seek(message.bodyOffset);
    // Only the part after the head is DER, and that is all openssl may get.
    File("body.p7m", body.ReadAll());

    Openssl(Format("cms -decrypt -binary -inform DER -in body.p7m -recip %s -inkey %s -out signed.eml", bob.certFile,
                   bob.keyFile));
    File("split.py", kSplitSigned);
    ShellOutput("/usr/bin/python3 split.py signed.eml", pki.Dir().Get());
    Openssl(Format("cms -verify -purpose any -binary -inform DER -in signature.der -content part0 -CAfile %s "
                   "-out /dev/null",
                   alice.certFile));
    const std::string entity = Slurp(pki.Dir() / "part0");
    EXPECT_TRUE(entity.ends_with("\r\n\r\n" + payload));
    // The name contains a space and therefore has to be sent in quotes.
    EXPECT_NE(entity.find("filename=\"order 1.edi\""), std::string::npos);
    // The MIC covers the signed entity, head included.
    EXPECT_EQ(ToLowerHex(message.mic.digest), Openssl("dgst -sha256 -r part0").substr(0, 64));
}

TEST_F(As2Messages, WeOpenWhatOpensslSignsAndEncrypts) {
    // Written with CRLF line ends, the form that is signed and hashed; the digest at the end is
    // taken over this very file.
    File("entity.eml", "Content-Type: application/edifact\r\nContent-Disposition: attachment; filename=\"in.edi\"\r\n"
                       "\r\n" +
                           payload);
    // `-binary` keeps openssl from translating the content, and `-crlfeol` gives the MIME lines it
    // writes CRLF ends.
    Openssl(Format("cms -sign -binary -crlfeol -md sha256 -in entity.eml -signer %s -inkey %s -out signed.eml",
                   alice.certFile, alice.keyFile));
    Openssl(Format("cms -encrypt -binary -aes256 -in signed.eml -outform DER -out body.p7m %s", bob.certFile));
    // Over HTTP the content type arrives in the request head, so it is given apart from the DER
    // body.
    const MimeHeader header = MimeHeader::Parse("Content-Type: application/pkcs7-mime; smime-type=enveloped-data\r\n");
    TFileStreamEx body(pki.Dir() / "body.p7m");
    MemoryStream out;
    const As2ReadResult result = ReadAs2Message(header, body, out,
                                                {.decryptors = {bob.cert},
                                                 .verifiers = {alice.cert.WithoutKey()},
                                                 .micAlgorithm = HashAlgorithm::Sha256,
                                                 .spoolFolder = pki.Dir().Get()});
    EXPECT_EQ(out.Data(), payload);
    EXPECT_TRUE(result.encrypted && result.isSigned);
    EXPECT_EQ(result.signature, CmsResult::Ok);
    EXPECT_EQ(result.fileName, "in.edi");
    EXPECT_EQ(result.mic.digest, Hash(HashAlgorithm::Sha256, Slurp(pki.Dir() / "entity.eml")));
}

TEST_F(As2Messages, CompressionBeforeOrAfterSigningRoundTrips) {
    // The rounds differ only in the encryption around the message. Bob's key is offered both
    // times, and `result.encrypted` must tell whether it was needed.
    for (const bool encrypt : {false, true}) {
        const As2BuiltMessage message =
            Build(payload, {.fileName = "a.txt",
                            .encoding = TAS2TransferEncoding::Base64,
                            .compress = true,
                            .signer = alice.cert,
                            .recipients = encrypt ? CertificateList{bob.cert} : CertificateList{}});
        Bytes got;
        const As2ReadResult result =
            Open(message, got, {.decryptors = {bob.cert}, .verifiers = {alice.cert.WithoutKey()}});
        EXPECT_EQ(got, payload);
        EXPECT_TRUE(result.compressed && result.isSigned);
        EXPECT_EQ(result.encrypted, encrypt);
        EXPECT_EQ(result.signature, CmsResult::Ok);
        // The receiver's MIC must equal the one the sender kept, since that comparison is how an
        // MDN proves that the right content arrived.
        EXPECT_EQ(result.mic, message.mic);
    }
}

TEST_F(As2Messages, AForeignSignerOrATamperedMessageFailsTheSignature) {
    const As2BuiltMessage message = Build(payload, {.fileName = "a.txt", .signer = alice.cert});
    Bytes got;
    // The message is intact and only the signer is unknown, so it opens without an exception and
    // the verdict is in the result.
    EXPECT_NE(Open(message, got, {.verifiers = {bob.cert.WithoutKey()}}).signature, CmsResult::Ok);

    std::string bytes = Slurp(message.file->Name());
    // Flips one bit in the middle, which lies in the payload because that makes up nearly the
    // whole message. The length and the MIME structure stay as they were, so the old offset and
    // head still fit.
    bytes[bytes.size() / 2] ^= 1;
    const As2BuiltMessage tampered{
        std::make_unique<SpoolFile>(pki.Dir().Get()), message.bodyOffset, message.header, {}};
    tampered.file->Stream().Write(bytes);
    tampered.file->Close();
    EXPECT_NE(Open(tampered, got, {.verifiers = {alice.cert.WithoutKey()}}).signature, CmsResult::Ok);
}

TEST_F(As2Messages, CutWrongKeyDeepAndBombMessagesAreRefused) {
    const As2BuiltMessage encrypted = Build(payload, {.fileName = "a", .recipients = {bob.cert}});
    Bytes got;
    // Caught by hand because the error's content matters: its disposition is the text that an MDN
    // reports to the sender.
    try {
        Open(encrypted, got, {.decryptors = {alice.cert}});
        FAIL();
    } catch (const EAs2MessageError& error) {
        EXPECT_TRUE(error.IsDecryptionFailure());
        EXPECT_EQ(error.Disposition(), "decryption-failed");
    }

    const As2BuiltMessage signedOne = Build(payload, {.fileName = "a", .signer = alice.cert});
    const std::string bytes = Slurp(signedOne.file->Name());
    const As2BuiltMessage cut{std::make_unique<SpoolFile>(pki.Dir().Get()), signedOne.bodyOffset, signedOne.header, {}};
    // Takes the end of the signature part and the closing boundary away. Such a message is refused
    // with an exception, not merely reported as badly signed.
    cut.file->Stream().Write(bytes.substr(0, bytes.size() - 300));
    cut.file->Close();
    EXPECT_THROW(Open(cut, got, {.verifiers = {alice.cert.WithoutKey()}}), EAs2MessageError);

    // Fifty million equal bytes shrink to less than one million, so the size of the received file
    // gives no warning of what it unpacks to.
    const As2BuiltMessage bomb = Build(std::string(50'000'000, 'A'), {.fileName = "a", .compress = true});
    EXPECT_LT(std::filesystem::file_size(bomb.file->Name()), 1'000'000u);
    // The limit counts unpacked bytes, so reading stops after the first million of the fifty.
    EXPECT_THROW(Open(bomb, got, {.maxDecodedBytes = 1'000'000}), EAs2MessageError);
    // With no layer allowed, the single compression layer is already one too many.
    EXPECT_THROW(Open(bomb, got, {.maxDepth = 0}), EAs2MessageError);
}

TEST_F(As2Messages, OpensslVerifiesOurSignedMdnAndWeReadItBack) {
    As2Mdn mdn{.as2From = "OUR ID",
               .as2To = "THEIRS",
               .messageId = "<1@us>",
               .humanText = "Thanks",
               .finalRecipient = "OUR ID",
               .originalMessageId = "<77@them>",
               .receivedMic = As2Mic{Hash(HashAlgorithm::Sha256, "x"), HashAlgorithm::Sha256},
               .errors = {{TMdnModifier::dmError, "decryption-failed", 2, {}}}};
    const BuiltMdn built = WriteMdn(mdn, alice.cert, HashAlgorithm::Sha256);
    // The content type carries the boundary, so this one head line is enough for openssl to read
    // the body.
    File("mdn.eml", "Content-Type: " + built.header.Get("Content-Type") + "\r\n\r\n" + built.body);
    Openssl(Format("cms -verify -purpose any -in mdn.eml -CAfile %s -out report.eml", alice.certFile));
    EXPECT_NE(Slurp(pki.Dir() / "report.eml").find("processed/error: decryption-failed"), std::string::npos);

    const MdnReadResult read = ReadMdn(built.header, built.body, {alice.cert.WithoutKey()});
    EXPECT_TRUE(read.isSigned);
    EXPECT_EQ(read.signature, CmsResult::Ok);
    EXPECT_EQ(read.mdn.originalMessageId, "<77@them>");
    EXPECT_EQ(read.mdn.receivedMic, mdn.receivedMic);
    EXPECT_TRUE(read.mdn.IsNegative());
    // An MDN transports the error as text, so the code is looked up again from that text when it
    // is read.
    EXPECT_EQ(read.mdn.errors.at(0).code, MdnErrorCode("decryption-failed"));
    EXPECT_EQ(Trim(read.mdn.humanText), "Thanks");
    EXPECT_NE(ReadMdn(built.header, built.body, {bob.cert.WithoutKey()}).signature, CmsResult::Ok);

    // A warning leaves the MDN positive: the file did arrive, only with a remark.
    mdn.errors = {{TMdnModifier::dmWarning, "duplicate-document", 0, {}}};
    // Without a signer the MDN is written unsigned, so it can be read with no certificates at all.
    const BuiltMdn plain = WriteMdn(mdn, std::nullopt, HashAlgorithm::Sha1);
    const MdnReadResult positive = ReadMdn(plain.header, plain.body, {});
    EXPECT_FALSE(positive.isSigned || positive.mdn.IsNegative());
}

TEST(MdnDispositions, OnlyProcessedWithoutErrorsIsPositive) {
    const MimeHeader header =
        MimeHeader::Parse("Content-Type: multipart/report; report-type=disposition-notification; boundary=bb\r\n");
    // The part before the slash decides only when it is `failed`; after `processed` it is the
    // modifier that counts, so a warning stays positive and an error does not.
    for (const auto& [disposition, negative] :
         {std::pair{"processed", false}, std::pair{"processed/warning: duplicate-document", false},
          std::pair{"processed/error: decryption-failed", true},
          std::pair{"failed/failure: sender-equals-receiver", true}, std::pair{"failed", true}}) {
        // The report part stands alone, without the usual text for people; the reader has to
        // manage without it.
        const std::string body =
            "--bb\r\nContent-Type: message/disposition-notification\r\n\r\n"
            "Original-Message-ID: <m@x>\r\nDisposition: automatic-action/MDN-sent-automatically; " +
            std::string(disposition) + "\r\n\r\n--bb--\r\n";
        EXPECT_EQ(ReadMdn(header, body, {}).mdn.IsNegative(), negative) << disposition;
    }
}

TEST(MdnRequests, AreReadFromTheMessageHead) {
    // The options go on in a second line, which a leading space marks as a continuation. The first
    // word of each option says `required` or `optional` and is not a value; of the algorithms
    // after it the first, `sha-512`, is taken.
    const MdnRequest request = ParseMdnRequest(
        MimeHeader::Parse("Disposition-Notification-To: x@y\r\nReceipt-Delivery-Option: https://them/mdn\r\n"
                          "Disposition-Notification-Options: signed-receipt-protocol=required, pkcs7-signature;\r\n"
                          " signed-receipt-micalg=optional, sha-512, sha1\r\n"));
    EXPECT_TRUE(request.requested && request.signedRequested && request.signedRequired);
    EXPECT_EQ(request.asyncUrl, "https://them/mdn");
    EXPECT_EQ(request.micAlgorithm, HashAlgorithm::Sha512);
    // Without `Disposition-Notification-To` the sender wants no MDN.
    EXPECT_FALSE(ParseMdnRequest(MimeHeader::Parse("Subject: x\r\n")).requested);
}

TEST(MimeLimits, EndlessHeadsControlCharactersAndOpenMultipartsAreRefused) {
    std::string endless;
    // Three hundred short lines come to less than 3 kB, so it is their number that is refused; the
    // single line of 70,000 characters below is refused for its length.
    for (int line = 0; line < 300; ++line)
        endless += Format("X-%d: y\r\n", line);
    EXPECT_THROW(MimeHeader::Parse(endless), EMimeError);
    EXPECT_THROW(MimeHeader::Parse(std::string(70'000, 'a') + ": b\r\n"), EMimeError);
    MimeHeader header;
    // A line break in a value would start a head line of its own, here a `Bcc`, so it must never
    // be written.
    EXPECT_THROW(header.Set("Subject", "a\r\nBcc: evil"), EMimeError);
    // The space makes quotes necessary, and the quote inside gets a backslash; a plain name stays
    // bare.
    EXPECT_EQ(QuoteParameter("a b\"c"), "\"a b\\\"c\"");
    EXPECT_EQ(QuoteParameter("plain.txt"), "plain.txt");

    // The last part has no closing `--b--`, the sign of a transfer that broke off.
    MemoryStream open("--b\r\nContent-Type: text/plain\r\n\r\nhello\r\n--b\r\nmore");
    EXPECT_THROW(SplitMultipart(open, "b", nullptr), EMimeError);
    std::string text;
    for (int part = 0; part < 20; ++part)
        text += "--b\r\n\r\nx\r\n";
    // Properly closed, so the only thing wrong is its 20 parts against the 16 allowed.
    MemoryStream tooMany(text + "--b--\r\n");
    EXPECT_THROW(SplitMultipart(tooMany, "b", nullptr, 16), EMimeError);
}

TEST(MimeParts, KeepTheExactBytesOfEachPart) {
    // The line break before a delimiter belongs to the delimiter: of the two after `first` one
    // stays in the part. Spaces after a delimiter are ignored, and so is the text before the first
    // delimiter and after the last.
    MemoryStream body("preamble\r\n--b\r\nA: 1\r\n\r\nfirst\r\n\r\n--b  \r\n\r\nsecond\r\n--b--\r\nepilogue");
    BoundedStringSink first(1000), second(1000);
    EXPECT_EQ(SplitMultipart(body, "b", [&](int part) -> Sink* { return part == 0 ? &first : &second; }), 2);
    EXPECT_EQ(first.Data(), "A: 1\r\n\r\nfirst\r\n");
    // The second part has an empty head, and the blank line that ends it is kept, since a
    // signature covers exactly these bytes.
    EXPECT_EQ(second.Data(), "\r\nsecond");
}

TEST(As2Algorithms, StoredCodesMapToWhatOpensslHas) {
    EXPECT_EQ(CipherOfCode(28679), CipherAlgorithm::Aes256);
    EXPECT_EQ(CipherOfCode(28696), std::nullopt); // Twofish
    EXPECT_EQ(CipherOfCode(28702), std::nullopt); // Serpent
    EXPECT_EQ(DigestOfCode(5), HashAlgorithm::Sha512);
    EXPECT_EQ(DigestOfCode(17), std::nullopt); // BLAKE2b-512
    // The Base64 text `AAEC` stands for the bytes 0, 1 and 2; the length is given because the
    // leading zero would otherwise end the string.
    EXPECT_EQ(As2Mic::Parse("AAEC, sha-256"), (As2Mic{Bytes("\0\1\2", 3), HashAlgorithm::Sha256}));
    // An unknown digest name makes the whole MIC unreadable, as its bytes could not be compared
    // with anything.
    EXPECT_EQ(As2Mic::Parse("AAEC, whirlpool"), std::nullopt);
}

} // namespace
} // namespace qx5::test
