/*
 * Hashes, authenticates, derives keys, encrypts and draws random numbers over byte strings, by way
 * of OpenSSL and the argon2 library. Those libraries report failure in a return value, which
 * `Check` turns into an `ECryptoError`. `Hash`, `HashStream` and `HashFile` share `HashSink`, and
 * the AES functions share `Cipher`. Contexts belong to the call or object that made them, so no
 * operation leaves state for the next.
 */
#include "platform/crypto.h"

#include "platform/file_stream.h"
#include "platform/format.h"

#include <argon2.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <climits>
#include <cstring>

namespace qx5 {
namespace {

// The reason is the newest entry of OpenSSL's error queue. The queue is emptied afterwards, or a
// later failure that queues nothing would report this one. With no entry, as after a failed length
// check, the text is "invalid data".
void Check(bool succeeded, const char* operation) {
    if (succeeded)
        return;
    const char* reason = ERR_reason_error_string(ERR_peek_last_error());
    ERR_clear_error();
    throw ECryptoError(Format("%s failed: %s", operation, reason ? reason : "invalid data"));
}

// An empty view may hold a null pointer, which some OpenSSL calls take as "argument not given", so
// it is replaced by a valid one.
const unsigned char* In(BytesView data) {
    return reinterpret_cast<const unsigned char*>(data.empty() ? "" : data.data());
}

unsigned char* Out(Bytes& data) {
    return reinterpret_cast<unsigned char*>(data.data());
}

// OpenSSL takes these lengths as `int`. Stopping at half of its range, about 1 GiB, leaves room
// for the block that a cipher adds.
int Length(std::size_t size) {
    Check(size < INT_MAX / 2, "Cryptographic operation");
    return static_cast<int>(size);
}

/// One run of a cipher over data in memory.
class Cipher {
public:
    enum Direction { Decrypt, Encrypt };

    Cipher(const EVP_CIPHER* cipher, Direction direction, BytesView key, BytesView iv, bool padding = true) {
        // OpenSSL gets no lengths for the key and IV and reads as many bytes as the cipher needs,
        // so both sizes are compared first: 32 and 16 for AES-256-CBC.
        Check(context_ && std::ssize(key) == EVP_CIPHER_get_key_length(cipher) &&
                  std::ssize(iv) == EVP_CIPHER_get_iv_length(cipher) &&
                  EVP_CipherInit_ex(context_.get(), cipher, nullptr, In(key), In(iv), direction) == 1 &&
                  EVP_CIPHER_CTX_set_padding(context_.get(), padding ? 1 : 0) == 1,
              "Cipher set-up");
    }

    Bytes Run(BytesView input, const char* operation) {
        // Padding adds 1 to 16 bytes when encrypting: 5 bytes become 16, and 16 become 32. Hence
        // the spare block, which the resize below cuts to what was written.
        Bytes output(input.size() + kAesBlockSize, '\0');
        int body = 0;
        int tail = 0;
        if (EVP_CipherUpdate(context_.get(), Out(output), &body, In(input), Length(input.size())) != 1 ||
            EVP_CipherFinal_ex(context_.get(), Out(output) + body, &tail) != 1) {
            // A failed decryption may already have put plain text here, so it is wiped before the
            // throw.
            Wipe(output);
            Check(false, operation);
        }
        output.resize(static_cast<std::size_t>(body + tail));
        return output;
    }

private:
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context_{EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free};
};

} // namespace

const EVP_MD* NativeDigest(HashAlgorithm algorithm) {
    switch (algorithm) {
    case HashAlgorithm::Md5: return EVP_md5();
    case HashAlgorithm::Sha1: return EVP_sha1();
    case HashAlgorithm::Sha224: return EVP_sha224();
    case HashAlgorithm::Sha256: return EVP_sha256();
    case HashAlgorithm::Sha384: return EVP_sha384();
    case HashAlgorithm::Sha512: return EVP_sha512();
    case HashAlgorithm::Sha3_512: return EVP_sha3_512();
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn of a missing case.
    throw ECryptoError("Unknown hash algorithm");
}

HashSink::HashSink(HashAlgorithm algorithm, Sink* next) : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free), next_(next) {
    Check(context_ && EVP_DigestInit_ex(context_.get(), NativeDigest(algorithm), nullptr) == 1, "Hashing");
}

void HashSink::Write(BytesView data) {
    Check(EVP_DigestUpdate(context_.get(), data.data(), data.size()) == 1, "Hashing");
    // `next_` is not owned and must outlive the writes. If it throws, these bytes are already in
    // the digest.
    if (next_)
        next_->Write(data);
}

Bytes HashSink::Digest() const {
    // Finishing a digest ends its context, so a copy is finished and the sink can take more writes
    // afterwards.
    const decltype(context_) copy(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    Bytes digest(EVP_MAX_MD_SIZE, '\0');
    unsigned size = 0;
    Check(copy && EVP_MD_CTX_copy_ex(copy.get(), context_.get()) == 1 &&
              EVP_DigestFinal_ex(copy.get(), Out(digest), &size) == 1,
          "Hashing");
    digest.resize(size);
    return digest;
}

Bytes Hash(HashAlgorithm algorithm, BytesView data) {
    HashSink sink(algorithm);
    sink.Write(data);
    return sink.Digest();
}

Bytes HashStream(HashAlgorithm algorithm, Source& source) {
    HashSink sink(algorithm);
    CopyStream(source, sink);
    return sink.Digest();
}

Bytes HashFile(HashAlgorithm algorithm, const Path& file) {
    TFileStreamEx stream(file);
    return HashStream(algorithm, stream);
}

Bytes Hmac(HashAlgorithm algorithm, BytesView key, BytesView data) {
    Bytes mac(EVP_MAX_MD_SIZE, '\0');
    unsigned size = 0;
    // Only the key length is an `int` here; `HMAC` returns null on failure, which counts as false.
    Check(HMAC(NativeDigest(algorithm), In(key), Length(key.size()), In(data), data.size(), Out(mac), &size), "HMAC");
    mac.resize(size);
    return mac;
}

namespace {

// PBKDF2 with HMAC-SHA1 (RFC 8018, 5.2; RFC 2104), on digest states keyed once. OpenSSL's own loop allocates and
// frees a digest context twice per iteration; at 20,000 iterations a login, logins at once then spend most of their
// time in the allocator's locks. The low-level digest calls are deprecated, but have no allocation-free successor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
Bytes Pbkdf2Sha1(BytesView password, BytesView salt, int iterations, std::size_t keySize) {
    constexpr std::size_t kBlock = SHA_CBLOCK;
    std::array<unsigned char, kBlock> key{};
    // HMAC wants a key of exactly one block. A password of 70 bytes becomes its 20-byte digest and
    // 44 zeros; one of 10 bytes is kept and followed by 54 zeros.
    if (password.size() > kBlock)
        SHA1(In(password), password.size(), key.data());
    else
        std::memcpy(key.data(), In(password), password.size());
    std::array<unsigned char, kBlock> pad{};
    SHA_CTX inner;
    SHA_CTX outer;
    for (std::size_t i = 0; i < kBlock; ++i)
        pad[i] = key[i] ^ 0x36;
    // Each state takes in one whole padded block, so every later HMAC starts from a copy and saves
    // hashing the two pads again.
    SHA1_Init(&inner);
    SHA1_Update(&inner, pad.data(), kBlock);
    for (std::size_t i = 0; i < kBlock; ++i)
        pad[i] = key[i] ^ 0x5c;
    SHA1_Init(&outer);
    SHA1_Update(&outer, pad.data(), kBlock);
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(pad.data(), pad.size());

    using Digest = std::array<unsigned char, SHA_DIGEST_LENGTH>;
    // HMAC of what `feed` gives, from the keyed states.
    const auto hmac = [&](const auto& feed) {
        Digest digest;
        SHA_CTX context = inner;
        feed(context);
        SHA1_Final(digest.data(), &context);
        // The inner digest is fed to the outer state before `digest` is overwritten with the final
        // result.
        context = outer;
        SHA1_Update(&context, digest.data(), digest.size());
        SHA1_Final(digest.data(), &context);
        return digest;
    };
    Bytes derived;
    // Each round yields 20 bytes, numbered from 1 in big-endian order. A 32-byte key takes two
    // rounds: 20 bytes, then the first 12 of the next.
    for (std::uint32_t block = 1; derived.size() < keySize; ++block) {
        const std::array<unsigned char, 4> number{
            static_cast<unsigned char>(block >> 24), static_cast<unsigned char>(block >> 16),
            static_cast<unsigned char>(block >> 8), static_cast<unsigned char>(block)};
        Digest u = hmac([&](SHA_CTX& context) {
            SHA1_Update(&context, In(salt), salt.size());
            SHA1_Update(&context, number.data(), number.size());
        });
        Digest t = u;
        // Starts at 1 because `u` above is already the first iteration; with `iterations` 1 the
        // loop does not run.
        for (int n = 1; n < iterations; ++n) {
            u = hmac([&](SHA_CTX& context) { SHA1_Update(&context, u.data(), u.size()); });
            for (std::size_t i = 0; i < t.size(); ++i)
                t[i] ^= u[i];
        }
        derived.append(reinterpret_cast<const char*>(t.data()), std::min(t.size(), keySize - derived.size()));
        // Both hold key material. `OPENSSL_cleanse` is used since a compiler may drop a plain fill
        // of memory that is not read again.
        OPENSSL_cleanse(u.data(), u.size());
        OPENSSL_cleanse(t.data(), t.size());
    }
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    return derived;
}
#pragma GCC diagnostic pop

} // namespace

Bytes Pbkdf2(HashAlgorithm algorithm, BytesView password, BytesView salt, int iterations, std::size_t keySize) {
    // The own loop needs at least one iteration and one byte of key; other values go to OpenSSL,
    // like the other algorithms.
    if (algorithm == HashAlgorithm::Sha1 && iterations > 0 && keySize > 0)
        return Pbkdf2Sha1(password, salt, iterations, keySize);
    Bytes key(keySize, '\0');
    Check(PKCS5_PBKDF2_HMAC(password.data(), Length(password.size()), In(salt), Length(salt.size()), iterations,
                            NativeDigest(algorithm), Length(keySize), Out(key)) == 1,
          "Key derivation");
    return key;
}

Bytes RandomBytes(std::size_t count) {
    Bytes data(count, '\0');
    Check(RAND_bytes(Out(data), Length(count)) == 1, "Drawing random numbers");
    return data;
}

std::uint64_t RandomBelow(std::uint64_t limit) {
    if (limit == 0)
        return 0;
    // This is 2^64 modulo `limit`, the count of numbers that would favour small remainders. For 10
    // it is 6, so 0 to 5 are drawn again and the rest divides evenly. For a power of two it is 0
    // and the first draw counts.
    const std::uint64_t biased = -limit % limit;
    std::uint64_t number = 0;
    do
        std::memcpy(&number, RandomBytes(sizeof number).data(), sizeof number);
    while (number < biased);
    return number % limit;
}

Bytes Aes256CbcEncrypt(BytesView key, BytesView iv, BytesView plain) {
    return Cipher(EVP_aes_256_cbc(), Cipher::Encrypt, key, iv).Run(plain, "Encryption");
}

// Checks and removes the padding, so the result is 1 to 16 bytes shorter than `cipher`, and an
// empty `cipher` throws.
Bytes Aes256CbcDecrypt(BytesView key, BytesView iv, BytesView cipher) {
    return Cipher(EVP_aes_256_cbc(), Cipher::Decrypt, key, iv).Run(cipher, "Decryption");
}

Bytes Aes256CbcDecryptBlocks(BytesView key, BytesView iv, BytesView cipher) {
    // 40 bytes are refused and 48 give 48, with any padding still in them for the caller to
    // remove.
    Check(cipher.size() % kAesBlockSize == 0, "Decryption");
    return Cipher(EVP_aes_256_cbc(), Cipher::Decrypt, key, iv, false).Run(cipher, "Decryption");
}

Bytes Argon2(Argon2Kind kind, BytesView password, BytesView salt, Argon2Cost cost, std::size_t size) {
    const argon2_type type = kind == Argon2Kind::d ? Argon2_d : kind == Argon2Kind::i ? Argon2_i : Argon2_id;
    Bytes key(size, '\0');
    // The null and 0 skip the encoded text form. The library rejects costs or sizes outside its
    // limits, such as a salt under 8 bytes, and that throws.
    Check(argon2_hash(cost.passes, cost.memoryKiB, cost.lanes, password.data(), password.size(), salt.data(),
                      salt.size(), key.data(), key.size(), nullptr, 0, type, ARGON2_VERSION_13) == ARGON2_OK,
          "Key derivation");
    return key;
}

bool SecretsEqual(BytesView a, BytesView b) {
    // Different lengths return at once, so only the content is compared in constant time.
    return a.size() == b.size() && CRYPTO_memcmp(In(a), In(b), a.size()) == 0;
}

void Wipe(Bytes& secret) {
    // Growing to the capacity does not reallocate, and it brings in bytes that an earlier, longer
    // content left behind the end: a 100-byte secret cut to 32 still has 68 there.
    secret.resize(secret.capacity());
    OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

} // namespace qx5
