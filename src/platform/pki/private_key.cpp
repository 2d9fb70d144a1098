/*
 * Reads private keys in the formats OpenSSL can decode and writes them as PKCS #8 in PEM. Read
 * hands the decoded key to Adopt, which gives it shared ownership; the writers go through a memory
 * stream and return a copy of its content.
 */
#include "platform/pki/private_key.h"

#include "platform/pki/openssl_support.h"

#include <openssl/decoder.h>
#include <openssl/pem.h>

namespace qx5 {

using namespace openssl;

PrivateKey PrivateKey::Read(BytesView data, std::string_view passPhrase) {
    // Must come before the decoder is set up, so that it can find the old ciphers too.
    LoadLegacyAlgorithms();
    const QuietErrors quiet;
    EVP_PKEY* key = nullptr;
    const Handle<OSSL_DECODER_CTX, OSSL_DECODER_CTX_free> decoder(
        Check(OSSL_DECODER_CTX_new_for_pkey(&key, nullptr, nullptr, nullptr, EVP_PKEY_KEYPAIR, nullptr, nullptr),
              "Unable to read the private key"));
    const std::string phrase(passPhrase);
    OSSL_DECODER_CTX_set_passphrase(decoder.get(), Data(phrase), phrase.size());
    // The decoder writes through the pointer to `key` during this call, so the key is tested here
    // as well.
    if (!OSSL_DECODER_from_bio(decoder.get(), ReadBio(data).get()) || !key)
        throw EPkiError("Unable to read the private key: it is damaged, or the pass phrase is wrong");
    return Adopt(key);
}

PrivateKey PrivateKey::Adopt(evp_pkey_st* key) {
    PrivateKey result;
    result.key_.reset(key, EVP_PKEY_free);
    return result;
}

std::string PrivateKey::ToEncryptedPem(std::string_view passPhrase) const {
    const Bio pem = WriteBio();
    const std::string phrase(passPhrase);
    // The pass phrase goes in as a pointer that is not null; with null, OpenSSL would ask for one
    // on the terminal.
    Check(PEM_write_bio_PKCS8PrivateKey(pem.get(), Native(), EVP_aes_256_cbc(), phrase.c_str(),
                                        static_cast<int>(phrase.size()), nullptr, nullptr),
          "Unable to write the private key");
    return Written(pem);
}

std::string PrivateKey::ToClearPem() const {
    const Bio pem = WriteBio();
    // A null cipher makes OpenSSL write the key unencrypted.
    Check(PEM_write_bio_PKCS8PrivateKey(pem.get(), Native(), nullptr, nullptr, 0, nullptr, nullptr),
          "Unable to write the private key");
    return Written(pem);
}

} // namespace qx5
