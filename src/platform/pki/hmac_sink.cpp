/*
 * Feeds the bytes written to it through OpenSSL's HMAC and compares the result with an expected
 * value. Key and digest are fixed on construction, and Matches comes after the last Write.
 */
#include "platform/pki/hmac_sink.h"

#include "platform/pki/openssl_support.h"

#include <openssl/core_names.h>

namespace qx5 {

using namespace openssl;

namespace {
constexpr std::string_view kAction = "Unable to calculate the MAC";
}

HmacSink::HmacSink(HashAlgorithm algorithm, BytesView key) {
    const Handle<EVP_MAC, EVP_MAC_free> mac(Check(EVP_MAC_fetch(nullptr, "HMAC", nullptr), kAction));
    context_.reset(Check(EVP_MAC_CTX_new(mac.get()), kAction), EVP_MAC_CTX_free);
    // A local copy, because the parameter takes a writable pointer; the length 0 has OpenSSL
    // measure the string.
    std::string digest = EVP_MD_get0_name(NativeDigest(algorithm));
    const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest.data(), 0),
                                     OSSL_PARAM_construct_end()};
    Check(EVP_MAC_init(context_.get(), Data(key), key.size(), parameters), kAction);
}

void HmacSink::Write(BytesView data) {
    Check(EVP_MAC_update(context_.get(), Data(data), data.size()), kAction);
}

bool HmacSink::Matches(BytesView expected) {
    unsigned char value[EVP_MAX_MD_SIZE];
    std::size_t size = 0;
    Check(EVP_MAC_final(context_.get(), value, &size, sizeof value), kAction);
    // The sizes are compared first, so the memory comparison does not read past the end of
    // `expected`.
    return size == expected.size() && CRYPTO_memcmp(value, expected.data(), size) == 0;
}

} // namespace qx5
