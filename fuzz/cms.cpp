// Feeds the three CMS readers. Whatever the input, each must answer with a code, in bounded time and memory.
// The seeds were made for support/cms_identity.pem, a throw-away key, so that they reach past the key look-up.

#include "platform/pki/certificate_files.h"
#include "security/cms/cms_message.h"
#include "security/cms/cms_syntax.h"
#include "security/cms/message_decryptor.h"
#include "security/cms/message_verifier.h"
#include "support/files.h"
#include "support/locations.h"

using namespace qx5;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const CertificateList identity =
        ReadCertificates(test::Slurp(test::SourceDir() / "fuzz/support/cms_identity.pem"));
    MemoryStream input(Bytes(reinterpret_cast<const char*>(data), size));
    cms::FanOut nowhere;

    TCMSMessage compressed;
    if (compressed.LoadFromStream(input) == CmsResult::Ok)
        CopyStream(compressed.CompressedStream(), nowhere);

    input.Seek(0);
    TMessageDecryptor decryptor(identity);
    if ((decryptor.Decrypt(input, nowhere) == CmsResult::Ok) != decryptor.UsedCertificate().has_value())
        std::abort();

    // The seeds sign one text only, so nothing else may ever pass as signed.
    input.Seek(0);
    MemoryStream content;
    TMessageVerifier verifier({identity.front().WithoutKey()});
    if (verifier.Verify(input, &content) == CmsResult::Ok && content.Data() != "signed text")
        std::abort();

    input.Seek(0);
    TMessageVerifier(identity, {.useEmbeddedCertificates = true}).Verify(input, nullptr);
    return 0;
}
