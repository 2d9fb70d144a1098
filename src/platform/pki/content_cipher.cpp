/*
 * Encrypts or decrypts a stream of bytes with a chosen algorithm and passes the result on to a
 * sink. A table maps each algorithm to its OpenSSL name and sizes; a context is first created
 * without a key, so that its key length can still be read or changed. The constructor then checks
 * and sets key and IV, Write may be called any number of times, and Finish must follow to deliver
 * the last block.
 */
#include "platform/pki/content_cipher.h"

#include "platform/pki/openssl_support.h"

#include <openssl/rand.h>

namespace qx5 {

using namespace openssl;

namespace {

// `blockSize` is also the IV length. It is 0 for the stream cipher RC4, which therefore takes an
// empty IV.
struct CipherFacts {
    const char* name;
    const char* libraryName;
    std::size_t blockSize;
    bool legacy;
};

const CipherFacts& FactsOf(CipherAlgorithm algorithm) {
    // The enum value is the index, so the rows must keep the order of CipherAlgorithm.
    static constexpr CipherFacts kFacts[] = {{"Triple DES", "DES-EDE3-CBC", 8, false},
                                             {"AES 128", "AES-128-CBC", 16, false},
                                             {"AES 192", "AES-192-CBC", 16, false},
                                             {"AES 256", "AES-256-CBC", 16, false},
                                             {"Camellia 256", "CAMELLIA-256-CBC", 16, false},
                                             {"DES", "DES-CBC", 8, true},
                                             {"RC2", "RC2-CBC", 8, true},
                                             {"RC4", "RC4", 0, true}};
    return kFacts[static_cast<int>(algorithm)];
}

constexpr std::string_view kSetUp = "Unable to set up the cipher";

/// A context that knows its cipher but no key yet.
std::shared_ptr<EVP_CIPHER_CTX> NewContext(CipherAlgorithm algorithm, bool encrypt) {
    // This must precede the fetch, which finds only algorithms from providers that are already
    // loaded.
    if (FactsOf(algorithm).legacy)
        LoadLegacyAlgorithms();
    const Handle<EVP_CIPHER, EVP_CIPHER_free> cipher(
        Check(EVP_CIPHER_fetch(nullptr, FactsOf(algorithm).libraryName, nullptr), kSetUp));
    std::shared_ptr<EVP_CIPHER_CTX> context(Check(EVP_CIPHER_CTX_new(), kSetUp), EVP_CIPHER_CTX_free);
    Check(EVP_CipherInit_ex2(context.get(), cipher.get(), nullptr, nullptr, encrypt, nullptr), kSetUp);
    return context;
}

} // namespace

const char* CipherName(CipherAlgorithm algorithm) {
    return FactsOf(algorithm).name;
}

std::size_t CipherBlockSize(CipherAlgorithm algorithm) {
    return FactsOf(algorithm).blockSize;
}

CipherKey CipherKey::Random(CipherAlgorithm algorithm) {
    const auto context = NewContext(algorithm, true);
    // The sizes follow from the cipher: AES 256 gets a 32-byte key and a 16-byte IV.
    CipherKey result{algorithm, Bytes(static_cast<std::size_t>(EVP_CIPHER_CTX_get_key_length(context.get())), '\0'),
                     Bytes(CipherBlockSize(algorithm), '\0')};
    // Unlike plain random bytes, this sets the parity bits of DES keys, which some partners check.
    Check(EVP_CIPHER_CTX_rand_key(context.get(), Buffer(result.key)), kSetUp);
    Check(RAND_bytes(Buffer(result.iv), static_cast<int>(result.iv.size())), kSetUp);
    return result;
}

ContentCipher::ContentCipher(Direction direction, const CipherKey& key, Sink& target)
    : context_(NewContext(key.algorithm, direction == Direction::Encrypt)), target_(target) {
    const auto keySize = static_cast<int>(key.key.size());
    const bool anyKeySize = key.algorithm == CipherAlgorithm::Rc2 || key.algorithm == CipherAlgorithm::Rc4;
    // RC2 and RC4 accept keys of various lengths, so the context is adjusted to the key. A size
    // outside 1 to 128 leaves the default length and is caught by the comparison below.
    if (anyKeySize && keySize > 0 && keySize <= 128)
        Check(EVP_CIPHER_CTX_set_key_length(context_.get(), keySize), kSetUp);
    if (keySize != EVP_CIPHER_CTX_get_key_length(context_.get()) || key.iv.size() != CipherBlockSize(key.algorithm))
        throw EPkiError("The key or the IV does not fit the cipher");
    // RC2 has an effective key strength separate from its key length; a 5-byte key sets it to 40
    // bits.
    if (key.algorithm == CipherAlgorithm::Rc2)
        Check(EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_SET_RC2_KEY_BITS, keySize * 8, nullptr), kSetUp);
    // The key goes in last, after its length is settled. The -1 keeps the direction chosen in
    // NewContext.
    Check(EVP_CipherInit_ex2(context_.get(), nullptr, Data(key.key), key.iv.empty() ? nullptr : Data(key.iv), -1,
                             nullptr),
          kSetUp);
}

void ContentCipher::Write(BytesView data) {
    while (!data.empty()) {
        // Working in pieces keeps each length within the int that OpenSSL takes and bounds the
        // output buffer, which is reused and only grows.
        const BytesView block = data.substr(0, kStreamBlockSize);
        data.remove_prefix(block.size());
        output_.resize(std::max(output_.size(), block.size() + EVP_MAX_BLOCK_LENGTH));
        int size = 0;
        Check(EVP_CipherUpdate(context_.get(), Buffer(output_), &size, Data(block), static_cast<int>(block.size())),
              "The cipher failed");
        // The cipher holds back incomplete blocks, so `size` can differ from the input: encrypting
        // 20 bytes with AES first yields 16.
        target_.Write(BytesView(output_).substr(0, static_cast<std::size_t>(size)));
    }
}

// Block ciphers add padding here when encrypting: 20 bytes in AES end up as 32, and 16 also as 32.
// When decrypting, the padding is checked and removed, and input that is cut short throws.
void ContentCipher::Finish() {
    Bytes last(EVP_MAX_BLOCK_LENGTH, '\0');
    int size = 0;
    Check(EVP_CipherFinal_ex(context_.get(), Buffer(last), &size), "The last block is damaged");
    target_.Write(BytesView(last).substr(0, static_cast<std::size_t>(size)));
}

} // namespace qx5
