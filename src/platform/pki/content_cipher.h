#pragma once

#include "platform/stream.h"

#include <memory>
#include <optional>

struct evp_cipher_ctx_st;

namespace qx5 {

/// The ciphers of enveloped data. All but RC4 run in CBC mode with PKCS #5 padding.
enum class CipherAlgorithm { TripleDes, Aes128, Aes192, Aes256, Camellia256, Des, Rc2, Rc4 };

/// The name for the log: "Triple DES", "AES 256".
const char* CipherName(CipherAlgorithm algorithm);
/// The size of a block and of the IV; 0 for RC4.
std::size_t CipherBlockSize(CipherAlgorithm algorithm);

/// A cipher with all that it needs to run.
struct CipherKey {
    /// A fresh key and IV.
    static CipherKey Random(CipherAlgorithm algorithm);

    CipherAlgorithm algorithm;
    Bytes key; ///< of RC2, all bits are effective
    Bytes iv;
};

/// Encrypts or decrypts what is written to it and passes the result on. Throws `EPkiError`.
class ContentCipher final : public Sink {
public:
    enum class Direction { Encrypt, Decrypt };

    /// Throws when the key or the IV has a size that the algorithm does not take.
    ContentCipher(Direction direction, const CipherKey& key, Sink& target);

    void Write(BytesView data) override;
    /// Adds the padding, or checks and removes it.
    void Finish();

private:
    std::shared_ptr<evp_cipher_ctx_st> context_;
    Sink& target_;
    Bytes output_;
};

} // namespace qx5
