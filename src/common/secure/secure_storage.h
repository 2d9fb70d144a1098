#pragma once

#include "platform/stream.h"

#include <mutex>
#include <string>
#include <string_view>

namespace qx5 {

/// Encrypts the secrets that files hold, for any thread. Its key is random, is made when it is first needed, and
/// lies in the owner-only file `kSecureKeyFile`.
class TSecureStorageManager {
public:
    ~TSecureStorageManager();

    /// Base64 of a fresh IV and the AES-256-CBC cipher text. Any bytes may go in; nothing gives nothing.
    std::string Encrypt(BytesView plain);
    /// The reverse. Throws when the text is damaged, or when its key is not here.
    Bytes Decrypt(std::string_view encrypted);

    /// 40 upper-case hexadecimal digits: how secure ini texts name their sections and keys.
    static std::string HexHashSHA1(BytesView text);

private:
    BytesView Key(bool mayCreate);

    std::mutex mutex_;
    Bytes key_;
};

/// Throws "SSM not initialized!" before the core services are registered.
TSecureStorageManager& SSM();

} // namespace qx5
