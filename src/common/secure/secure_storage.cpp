#include "common/secure/secure_storage.h"

#include "common/folders/dir_manager.h"
#include "common/settings/general_settings.h"
#include "platform/crypto.h"
#include "platform/encoding.h"
#include "platform/format.h"
#include "platform/services.h"
#include "platform/system/data_protection.h"

namespace qx5 {

TSecureStorageManager& SSM() {
    auto* manager = FindService<TSecureStorageManager>();
    return manager ? *manager : throw Exception("SSM not initialized!");
}

TSecureStorageManager::~TSecureStorageManager() {
    Wipe(key_);
}

BytesView TSecureStorageManager::Key(bool mayCreate) {
    const std::lock_guard lock(mutex_);
    if (key_.empty()) {
        const DataProtection protection(DirMan().Locate(kSecureKeyFile));
        if (mayCreate)
            protection.EnsureKey();
        key_ = protection.Key();
    }
    return key_;
}

std::string TSecureStorageManager::Encrypt(BytesView plain) {
    if (plain.empty())
        return {};
    const Bytes iv = RandomBytes(kAesBlockSize);
    return ToBase64(iv + Aes256CbcEncrypt(Key(true), iv, plain));
}

Bytes TSecureStorageManager::Decrypt(std::string_view encrypted) {
    if (encrypted.empty())
        return {};
    const std::optional<Bytes> data = FromBase64(encrypted);
    if (!data || data->size() < 2 * kAesBlockSize)
        throw ECryptoError(TrCommon("An encrypted value is damaged."));
    return Aes256CbcDecrypt(Key(false), BytesView(*data).substr(0, kAesBlockSize),
                            BytesView(*data).substr(kAesBlockSize));
}

std::string TSecureStorageManager::HexHashSHA1(BytesView text) {
    return ToHex(Hash(HashAlgorithm::Sha1, text));
}

} // namespace qx5
