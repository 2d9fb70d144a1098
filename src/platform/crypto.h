#pragma once

#include "platform/error.h"
#include "platform/path.h"
#include "platform/stream.h"

#include <cstdint>
#include <memory>
#include <optional>

struct evp_md_ctx_st;
struct evp_md_st;

namespace qx5 {

/// A cryptographic operation that failed, such as decrypting with the wrong key.
class ECryptoError : public Exception {
public:
    using Exception::Exception;
};

enum class HashAlgorithm { Md5, Sha1, Sha224, Sha256, Sha384, Sha512, Sha3_512 };

/// Hashes what is written to it, and passes it on when there is a `next`.
class HashSink final : public Sink {
public:
    explicit HashSink(HashAlgorithm algorithm, Sink* next = nullptr);

    void Write(BytesView data) override;
    /// The digest of all that was written so far.
    Bytes Digest() const;

private:
    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> context_;
    Sink* next_;
};

Bytes Hash(HashAlgorithm algorithm, BytesView data);
/// The digest of the rest of `source`.
Bytes HashStream(HashAlgorithm algorithm, Source& source);
Bytes HashFile(HashAlgorithm algorithm, const Path& file);
Bytes Hmac(HashAlgorithm algorithm, BytesView key, BytesView data);
/// RFC 8018, with HMAC.
Bytes Pbkdf2(HashAlgorithm algorithm, BytesView password, BytesView salt, int iterations, std::size_t keySize);

/// For the wrappers that call OpenSSL themselves.
const evp_md_st* NativeDigest(HashAlgorithm algorithm);

/// Fit for keys.
Bytes RandomBytes(std::size_t count);
/// A random number from 0 to `limit` - 1.
std::uint64_t RandomBelow(std::uint64_t limit);

inline constexpr std::size_t kAes256KeySize = 32;
inline constexpr std::size_t kAesBlockSize = 16;

/// AES-256 in CBC mode with PKCS #7 padding.
Bytes Aes256CbcEncrypt(BytesView key, BytesView iv, BytesView plain);
Bytes Aes256CbcDecrypt(BytesView key, BytesView iv, BytesView cipher);
/// Without padding: `cipher` is whole blocks, as key files that pad themselves keep it.
Bytes Aes256CbcDecryptBlocks(BytesView key, BytesView iv, BytesView cipher);

/// The three kinds of Argon2 (RFC 9106, 3).
enum class Argon2Kind { d, i, id };
struct Argon2Cost {
    std::uint32_t passes;
    std::uint32_t memoryKiB;
    std::uint32_t lanes;
};
/// An Argon2 key of `size` bytes, version 0x13 (RFC 9106).
Bytes Argon2(Argon2Kind kind, BytesView password, BytesView salt, Argon2Cost cost, std::size_t size);

/// Compares secrets in a time that does not tell where they differ.
bool SecretsEqual(BytesView a, BytesView b);
/// Overwrites a secret and empties it.
void Wipe(Bytes& secret);

} // namespace qx5
