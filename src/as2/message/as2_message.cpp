/*
 * Writes and reads AS2 messages as nested MIME entities, with a spool file for each layer. Writing
 * wraps the payload from the inside out: optional compression, optional signature, optional
 * encryption, each step taking the previous entity whole, head included. Reading goes the other
 * way: Reader looks at the content type, removes one layer into a new spool file and calls itself
 * on what it finds, until a plain entity is left to deliver. Along the way it gathers the facts
 * about each layer in one result. Both directions take the MIC beneath the encryption, so that
 * sender and receiver hash the same bytes.
 */
#include "as2/message/as2_message.h"

#include "as2/message/as2_algorithms.h"
#include "as2/mime/multipart.h"
#include "foundation/text.h"
#include "platform/encoding.h"
#include "platform/format.h"
#include "platform/text_match.h"
#include "security/cms/cms_compression.h"
#include "security/cms/message_decryptor.h"
#include "security/cms/message_encryptor.h"
#include "security/cms/message_signer.h"
#include "security/cms/message_verifier.h"

namespace qx5 {
namespace {

// Bounds the signature part of a multipart/signed body, which is collected in memory while the
// content goes to disk.
constexpr std::size_t kMaxSignatureBytes = 1024 * 1024;

/// A spool file being filled: an entity's head, the empty line, and its body.
struct Entity {
    std::unique_ptr<SpoolFile> file;
    std::int64_t bodyOffset = 0;
    MimeHeader header;
};

Entity BeginEntity(const Path& folder, MimeHeader header) {
    Entity entity{std::make_unique<SpoolFile>(folder), 0, std::move(header)};
    const std::string head = entity.header.ToText() + "\r\n";
    entity.file->Stream().Write(head);
    // The head is the first thing in the file, so its length is where the body starts: a head of
    // 180 bytes, empty line included, gives offset 180.
    entity.bodyOffset = static_cast<std::int64_t>(head.size());
    return entity;
}

/// The whole entity, head included, for signing, hashing and enveloping.
std::unique_ptr<TFileStreamEx> Whole(Entity& entity) {
    // Ends the writing, so a layer may call this only when its input entity is complete.
    entity.file->Close();
    return entity.file->OpenForReading();
}

std::string Disposition(std::string_view fileName) {
    return "attachment; filename=" + QuoteParameter(fileName);
}

MimeHeader SmimeHeader(std::string_view smimeType, std::string_view name) {
    MimeHeader header;
    header.Set("Content-Type", Format("application/pkcs7-mime; smime-type=%s; name=%s", smimeType, name));
    header.Set("Content-Transfer-Encoding", "binary");
    header.Set("Content-Disposition", Disposition(name));
    return header;
}

void CheckCms(CmsResult result, const std::string& errorInfo, const char* action) {
    // `action` arrives untranslated, marked by TrNoop at the call, and is translated only when the
    // error is thrown.
    if (result != CmsResult::Ok)
        throw ECryptoError(Format("%s: %d %s", Tr(action), static_cast<int>(result), errorInfo));
}

Entity PayloadEntity(Stream& payload, const As2MessageOptions& options) {
    MimeHeader header;
    header.Set("Content-Type", options.contentType.empty() ? "application/octet-stream" : options.contentType);
    // Indexed by the enum's value, so the order must match TAS2TransferEncoding. Only base64
    // changes the payload; "7bit" merely labels bytes that are copied as they are.
    const char* encodings[] = {"binary", "7bit", "base64"};
    header.Set("Content-Transfer-Encoding", encodings[static_cast<int>(options.encoding)]);
    header.Set("Content-Disposition", Disposition(options.fileName));
    Entity entity = BeginEntity(options.spoolFolder, std::move(header));
    if (options.encoding == TAS2TransferEncoding::Base64) {
        Base64EncodeSink encoder(entity.file->Stream());
        CopyStream(payload, encoder);
        // Base64 works on groups of three bytes, so the last one or two may still be waiting: a
        // payload of 4 bytes is complete only after this call.
        encoder.Finish();
    } else {
        CopyStream(payload, entity.file->Stream());
    }
    return entity;
}

Entity Compressed(Entity inner, const As2MessageOptions& options) {
    Entity entity = BeginEntity(options.spoolFolder, SmimeHeader("compressed-data", "smime.p7z"));
    CmsCompress(*Whole(inner), entity.file->Stream());
    return entity;
}

Entity Signed(Entity inner, const As2MessageOptions& options, As2Mic& mic) {
    const std::unique_ptr<TFileStreamEx> content = Whole(inner);
    // Hashing reads the stream to its end, hence the rewind before signing and another before
    // copying. All three passes must see identical bytes, or the partner's check of signature or
    // MIC fails.
    mic = {HashStream(options.digest, *content), options.digest};
    content->Seek(0);
    MemoryStream signature;
    TMessageSigner signer(*options.signer, {.digest = options.digest, .detached = true, .embed = {*options.signer}});
    CheckCms(signer.Sign(*content, signature), signer.ErrorInfo(), TrNoop("Signing failed"));

    const std::string boundary = NewBoundary();
    MimeHeader header;
    header.Set("Content-Type", Format("multipart/signed; protocol=\"application/pkcs7-signature\"; micalg=%s; "
                                      "boundary=\"%s\"",
                                      MicAlgName(options.digest), boundary));
    Entity entity = BeginEntity(options.spoolFolder, std::move(header));
    Sink& out = entity.file->Stream();
    out.Write("--" + boundary + "\r\n");
    content->Seek(0);
    CopyStream(*content, out);
    // The line break before the delimiter belongs to the delimiter, not to the signed content, so
    // it is written here and is neither hashed nor signed.
    out.Write("\r\n--" + boundary +
              "\r\nContent-Type: application/pkcs7-signature; name=smime.p7s\r\n"
              "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=smime.p7s\r\n\r\n");
    Base64EncodeSink encoder(out);
    encoder.Write(signature.Data());
    encoder.Finish();
    // A delimiter must start a line and no line break is written here, so the encoder has to end
    // its output with one.
    out.Write("--" + boundary + "--\r\n");
    return entity;
}

Entity Encrypted(Entity inner, const As2MessageOptions& options) {
    Entity entity = BeginEntity(options.spoolFolder, SmimeHeader("enveloped-data", "smime.p7m"));
    TMessageEncryptor encryptor(options.recipients, {.cipher = options.cipher});
    CheckCms(encryptor.Encrypt(*Whole(inner), entity.file->Stream()), encryptor.ErrorInfo(),
             TrNoop("Encryption failed"));
    return entity;
}

// Reading

/// The body of an entity whose transfer encoding is base64, decoded into a spool file.
std::unique_ptr<SpoolFile> DecodedBody(Stream& body, const Path& folder) {
    auto file = std::make_unique<SpoolFile>(folder);
    Base64DecodeSink decoder(file->Stream());
    CopyStream(body, decoder);
    decoder.Finish();
    file->Close();
    return file;
}

bool IsBase64(const MimeHeader& header) {
    return SameText(Trim(header.Get("Content-Transfer-Encoding")), "base64");
}

// Serves a single message: Read moves the result out, and `micTaken_` is not reset.
class Reader {
public:
    Reader(Sink& payload, const As2ReadOptions& options) : payload_(payload), options_(options) {}

    As2ReadResult Read(const MimeHeader& header, Stream& body) {
        Open(header, body, nullptr, 0);
        return std::move(result_);
    }

private:
    /// `whole` is the entity with its head, when it lies in a file of its own: the unsigned MIC covers it.
    void Open(const MimeHeader& header, Stream& body, Stream* whole, int depth) {
        // The outermost entity has depth 0. With a maxDepth of 3, three layers around the payload
        // pass, since the payload is then opened at depth 3, and a fourth layer is refused. This
        // also bounds the spool files held at once, because each level keeps its own until the
        // inner ones return.
        if (depth > options_.maxDepth)
            throw EAs2MessageError(Tr("The AS2 message is nested too deeply"), "unexpected-processing-error");
        const HeaderValue type = HeaderValue::Parse(header.Get("Content-Type"));
        if (type.value == "application/pkcs7-mime" || type.value == "application/x-pkcs7-mime") {
            // Declared outside the block below because `cms` may point into them until the layer
            // has been processed.
            std::unique_ptr<SpoolFile> decoded;
            std::unique_ptr<TFileStreamEx> decodedStream;
            Stream* cms = &body;
            if (IsBase64(header)) {
                decoded = DecodedBody(body, options_.spoolFolder);
                decodedStream = decoded->OpenForReading();
                cms = decodedStream.get();
            }
            // Everything that is not marked as compressed goes to Decrypt, including an entity
            // without an smime-type.
            if (SameText(type.Parameter("smime-type"), "compressed-data"))
                return Decompress(*cms, depth);
            return Decrypt(*cms, depth);
        }
        if (type.value == "multipart/signed")
            return Verify(type, body, depth);
        Deliver(header, type, body, whole);
    }

    /// Continues with the entity that a spool file holds.
    void OpenInner(SpoolFile& file, int depth) {
        file.Close();
        const std::unique_ptr<TFileStreamEx> inner = file.OpenForReading();
        const MimeHeader header = ReadHeader(*inner);
        // A second stream on the same file: `inner` already stands behind the head, while the MIC
        // has to start at the first byte.
        const std::unique_ptr<TFileStreamEx> whole = file.OpenForReading();
        Open(header, *inner, whole.get(), depth + 1);
    }

    static MimeHeader ReadHeader(Source& source) {
        try {
            return MimeHeader::Read(source);
        } catch (const EMimeError& error) {
            throw EAs2MessageError(error.what(), "unexpected-processing-error");
        }
    }

    void Decrypt(Stream& cms, int depth) {
        SpoolFile inner(options_.spoolFolder);
        TMessageDecryptor decryptor(options_.decryptors);
        // The limit applies to each layer separately, and what counts is the decoded size, not the
        // size received.
        LimitSink limited(inner.Stream(), options_.maxDecodedBytes);
        const CmsResult result = decryptor.Decrypt(cms, limited);
        if (result != CmsResult::Ok)
            throw EAs2MessageError(Format(Tr("The message could not be decrypted: %d %s"), static_cast<int>(result),
                                          decryptor.ErrorInfo()),
                                   "decryption-failed", true);
        // With two encrypted layers, the inner one overwrites the certificate and cipher noted
        // here.
        result_.encrypted = true;
        result_.decryptedWith = decryptor.UsedCertificate();
        result_.cipher = decryptor.UsedCipher();
        OpenInner(inner, depth);
    }

    void Decompress(Stream& cms, int depth) {
        SpoolFile inner(options_.spoolFolder);
        LimitSink limited(inner.Stream(), options_.maxDecodedBytes);
        CmsResult result = CmsResult::Ok;
        // Failures arrive as exceptions or as a result code; both become the same
        // "decompression-failed" error for the MDN.
        try {
            result = CmsDecompress(cms, limited);
        } catch (const std::exception& error) {
            throw EAs2MessageError(Format(Tr("The message could not be decompressed: %s"), error.what()),
                                   "decompression-failed");
        }
        if (result != CmsResult::Ok)
            throw EAs2MessageError(Format(Tr("The message could not be decompressed: %d"), static_cast<int>(result)),
                                   "decompression-failed");
        result_.compressed = true;
        OpenInner(inner, depth);
    }

    void Verify(const HeaderValue& type, Stream& body, int depth) {
        SpoolFile content(options_.spoolFolder);
        BoundedStringSink signaturePart(kMaxSignatureBytes);
        // The caller's algorithm goes first, then the one that the message names, then SHA-1. With
        // no option set, micalg=sha256 gives SHA-256, and a missing or unknown micalg gives SHA-1.
        const HashAlgorithm micAlgorithm =
            options_.micAlgorithm.value_or(MicAlgOfName(type.Parameter("micalg")).value_or(HashAlgorithm::Sha1));
        // Hashes the signed content while passing it on to the spool file, so one pass over the
        // body serves both.
        HashSink hash(micAlgorithm, &content.Stream());
        try {
            SplitMultipart(body, type.Parameter("boundary"), [&](int part) -> Sink* {
                // Part 0 is the signed content and part 1 the signature; further parts get no
                // sink.
                return part == 0 ? static_cast<Sink*>(&hash) : part == 1 ? &signaturePart : nullptr;
            });
        } catch (const EMimeError& error) {
            throw EAs2MessageError(error.what(), "integrity-check-failed");
        }
        result_.isSigned = true;
        result_.mic = {hash.Digest(), micAlgorithm};
        // Keeps Deliver from replacing this MIC. For a compressed entity inside the signature, the
        // MIC must cover the compressed form that was signed, not the payload found later.
        micTaken_ = true;

        MemoryStream signatureEntity(signaturePart.Data());
        const MimeHeader signatureHeader = ReadHeader(signatureEntity);
        MemoryStream signature;
        if (IsBase64(signatureHeader)) {
            Base64DecodeSink decoder(signature);
            try {
                CopyStream(signatureEntity, decoder);
                decoder.Finish();
            } catch (const EMimeError& error) {
                throw EAs2MessageError(error.what(), "integrity-check-failed");
            }
        } else {
            CopyStream(signatureEntity, signature);
        }
        // Decoding left the position at the end, and the verifier has to read from the start.
        signature.Seek(0);
        content.Close();
        const std::unique_ptr<TFileStreamEx> signedContent = content.OpenForReading();
        TMessageVerifier verifier(options_.verifiers);
        // A bad signature does not stop the reading: the outcome is only recorded and the payload
        // is still delivered. Callers must look at `signature` before they accept the message.
        result_.signature = verifier.VerifyDetached(signature, *signedContent);
        result_.signers = verifier.SignerCertificates();
        result_.signerIds = verifier.SignerIds();
        OpenInner(content, depth);
    }

    void Deliver(const MimeHeader& header, const HeaderValue& type, Stream& body, Stream* whole) {
        result_.contentType = header.Get("Content-Type");
        // Only multipart/signed is unpacked, and it never gets here; other multiparts are refused
        // before anything is written to the payload.
        if (type.value.starts_with("multipart/"))
            throw EAs2MessageError(Format(Tr("Unexpected content type \"%s\""), type.value),
                                   "unexpected-processing-error");
        result_.fileName = HeaderValue::Parse(header.Get("Content-Disposition")).Parameter("filename");
        if (!micTaken_) {
            const HashAlgorithm algorithm = options_.micAlgorithm.value_or(HashAlgorithm::Sha1);
            if (whole) {
                result_.mic = {HashStream(algorithm, *whole), algorithm};
            } else {
                // An outermost entity has its head apart from the body, so the head is rebuilt
                // from the parsed header, with the empty line, and hashed first. The body need not
                // start at 0: if it starts at 300, it is hashed from there and set back to 300 for
                // the delivery below. It must therefore be seekable.
                HashSink hash(algorithm);
                hash.Write(header.ToText() + "\r\n");
                const std::int64_t start = body.Position();
                CopyStream(body, hash);
                body.Seek(start);
                result_.mic = {hash.Digest(), algorithm};
            }
        }
        // Placed behind the base64 decoder, so limit and payload size count decoded bytes: 4000
        // base64 characters without padding or line breaks count as 3000.
        LimitSink limited(payload_, options_.maxDecodedBytes);
        if (IsBase64(header)) {
            Base64DecodeSink decoder(limited);
            try {
                CopyStream(body, decoder);
                decoder.Finish();
            } catch (const EMimeError& error) {
                throw EAs2MessageError(error.what(), "unexpected-processing-error");
            }
        } else {
            CopyStream(body, limited);
        }
        result_.payloadSize = limited.Count();
    }

    Sink& payload_;
    // Held by reference, so the options must outlive the Reader.
    const As2ReadOptions& options_;
    As2ReadResult result_;
    bool micTaken_ = false;
};

} // namespace

std::string As2Mic::ToText() const {
    return ToBase64(digest) + ", " + MicAlgName(algorithm);
}

std::optional<As2Mic> As2Mic::Parse(std::string_view text) {
    const std::size_t comma = text.find(',');
    // Base64 has no comma, so the first one ends the digest. "AAEC, sha1" gives the bytes 0, 1, 2
    // and SHA-1; "AAEC" alone gives none, and so does "AAEC, sha1, x", whose algorithm reads
    // "sha1, x".
    if (comma == std::string_view::npos)
        return std::nullopt;
    const auto digest = FromBase64(Trim(std::string(text.substr(0, comma))));
    const auto algorithm = MicAlgOfName(Trim(std::string(text.substr(comma + 1))));
    if (!digest || !algorithm)
        return std::nullopt;
    return As2Mic{*digest, *algorithm};
}

As2BuiltMessage WriteAs2Message(Stream& payload, const As2MessageOptions& options) {
    Entity entity = PayloadEntity(payload, options);
    // The order decides what the MIC covers: compressing first puts the compressed entity under
    // the signature, and encrypting last leaves the MIC untouched. Each step replaces `entity`,
    // and the file of the previous layer goes with it.
    if (options.compress)
        entity = Compressed(std::move(entity), options);
    As2Mic mic;
    if (options.signer) {
        entity = Signed(std::move(entity), options, mic);
    } else {
        // Without a signature the MIC still covers the entity with its head, as it does in Signed.
        const std::unique_ptr<TFileStreamEx> whole = Whole(entity);
        mic = {HashStream(options.digest, *whole), options.digest};
    }
    if (!options.recipients.empty())
        entity = Encrypted(std::move(entity), options);
    // On the unsigned and unencrypted path Whole has closed this file already, so closing twice
    // must be harmless.
    entity.file->Close();
    return {std::move(entity.file), entity.bodyOffset, std::move(entity.header), std::move(mic)};
}

As2ReadResult ReadAs2Message(const MimeHeader& header, Stream& body, Sink& payload, const As2ReadOptions& options) {
    return Reader(payload, options).Read(header, body);
}

} // namespace qx5
