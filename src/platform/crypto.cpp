#include "platform/crypto.h"

#include "platform/file_stream.h"
#include "platform/format.h"

#include <argon2.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>

namespace qx5 {
namespace {

void Check(bool succeeded, const char* operation) {
    if (succeeded)
        return;
    const char* reason = ERR_reason_error_string(ERR_peek_last_error());
    ERR_clear_error();
    throw ECryptoError(Format("%s failed: %s", operation, reason ? reason : "invalid data"));
}

const unsigned char* In(BytesView data) {
    return reinterpret_cast<const unsigned char*>(data.empty() ? "" : data.data());
}

unsigned char* Out(Bytes& data) {
    return reinterpret_cast<unsigned char*>(data.data());
}

int Length(std::size_t size) {
    Check(size < INT_MAX / 2, "Cryptographic operation");
    return static_cast<int>(size);
}

/// One run of a cipher over data in memory.
class Cipher {
public:
    enum Direction { Decrypt, Encrypt };

    Cipher(const EVP_CIPHER* cipher, Direction direction, BytesView key, BytesView iv, bool padding = true) {
        Check(context_ && std::ssize(key) == EVP_CIPHER_get_key_length(cipher) &&
                  std::ssize(iv) == EVP_CIPHER_get_iv_length(cipher) &&
                  EVP_CipherInit_ex(context_.get(), cipher, nullptr, In(key), In(iv), direction) == 1 &&
                  EVP_CIPHER_CTX_set_padding(context_.get(), padding ? 1 : 0) == 1,
              "Cipher set-up");
    }

    Bytes Run(BytesView input, const char* operation) {
        Bytes output(input.size() + kAesBlockSize, '\0');
        int body = 0;
        int tail = 0;
        if (EVP_CipherUpdate(context_.get(), Out(output), &body, In(input), Length(input.size())) != 1 ||
            EVP_CipherFinal_ex(context_.get(), Out(output) + body, &tail) != 1) {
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
    throw ECryptoError("Unknown hash algorithm");
}

HashSink::HashSink(HashAlgorithm algorithm, Sink* next) : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free), next_(next) {
    Check(context_ && EVP_DigestInit_ex(context_.get(), NativeDigest(algorithm), nullptr) == 1, "Hashing");
}

void HashSink::Write(BytesView data) {
    Check(EVP_DigestUpdate(context_.get(), data.data(), data.size()) == 1, "Hashing");
    if (next_)
        next_->Write(data);
}

Bytes HashSink::Digest() const {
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
    Check(HMAC(NativeDigest(algorithm), In(key), Length(key.size()), In(data), data.size(), Out(mac), &size), "HMAC");
    mac.resize(size);
    return mac;
}

Bytes Pbkdf2(HashAlgorithm algorithm, BytesView password, BytesView salt, int iterations, std::size_t keySize) {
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

Bytes Aes256CbcDecrypt(BytesView key, BytesView iv, BytesView cipher) {
    return Cipher(EVP_aes_256_cbc(), Cipher::Decrypt, key, iv).Run(cipher, "Decryption");
}

Bytes Aes256CbcDecryptBlocks(BytesView key, BytesView iv, BytesView cipher) {
    Check(cipher.size() % kAesBlockSize == 0, "Decryption");
    return Cipher(EVP_aes_256_cbc(), Cipher::Decrypt, key, iv, false).Run(cipher, "Decryption");
}

Bytes Argon2(Argon2Kind kind, BytesView password, BytesView salt, Argon2Cost cost, std::size_t size) {
    const argon2_type type = kind == Argon2Kind::d ? Argon2_d : kind == Argon2Kind::i ? Argon2_i : Argon2_id;
    Bytes key(size, '\0');
    Check(argon2_hash(cost.passes, cost.memoryKiB, cost.lanes, password.data(), password.size(), salt.data(),
                      salt.size(), key.data(), key.size(), nullptr, 0, type, ARGON2_VERSION_13) == ARGON2_OK,
          "Key derivation");
    return key;
}

bool SecretsEqual(BytesView a, BytesView b) {
    return a.size() == b.size() && CRYPTO_memcmp(In(a), In(b), a.size()) == 0;
}

void Wipe(Bytes& secret) {
    secret.resize(secret.capacity());
    OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

} // namespace qx5
