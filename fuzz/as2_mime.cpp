// Feeds the MIME, AS2 message and MDN readers with a head and a body from outside. Whatever the input, each must
// answer or throw one of our errors, in bounded time, memory and disk.

#include "as2/message/as2_message.h"
#include "as2/message/mdn.h"
#include "as2/mime/multipart.h"
#include "platform/pki/certificate_files.h"
#include "support/files.h"
#include "support/locations.h"

using namespace qx5;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const CertificateList identity =
        ReadCertificates(test::Slurp(test::SourceDir() / "fuzz/support/cms_identity.pem"));
    static const test::TempDir spool;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find("\r\n\r\n");
    const std::string headText = input.substr(0, split);
    const Bytes body = split == std::string::npos ? Bytes() : input.substr(split + 4);
    MimeHeader header;
    try {
        header = MimeHeader::Parse(headText);
        ParseMdnRequest(header);
    } catch (const EMimeError&) {
        return 0;
    }
    try {
        ReadMdn(header, body, {identity.front().WithoutKey()});
    } catch (const std::exception&) {
    }
    try {
        MemoryStream source(body);
        MemoryStream payload;
        ReadAs2Message(header, source, payload,
                       {.decryptors = identity,
                        .verifiers = {identity.front().WithoutKey()},
                        .spoolFolder = spool.Get(),
                        .maxDecodedBytes = 4 * 1024 * 1024});
        if (payload.Size() > 4 * 1024 * 1024)
            std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
