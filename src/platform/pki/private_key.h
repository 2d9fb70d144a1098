#pragma once

#include "platform/stream.h"

#include <memory>
#include <string>
#include <string_view>

struct evp_pkey_st;

namespace qx5 {

/// A private key. Copies share it, and it never changes, so any thread may use it.
class PrivateKey {
public:
    /// Reads PEM or DER, in PKCS #8 or the traditional form. Throws `EPkiError`, also for a wrong pass phrase.
    static PrivateKey Read(BytesView data, std::string_view passPhrase = {});
    /// Takes over one reference to `key`.
    static PrivateKey Adopt(evp_pkey_st* key);

    /// PKCS #8 in PEM, encrypted with AES-256 under `passPhrase`.
    std::string ToEncryptedPem(std::string_view passPhrase) const;
    /// PKCS #8 in PEM, in the clear: for a caller that encrypts it by other means.
    std::string ToClearPem() const;

    evp_pkey_st* Native() const { return key_.get(); }

private:
    PrivateKey() = default;

    std::shared_ptr<evp_pkey_st> key_;
};

} // namespace qx5
