#pragma once

#include <string>
#include <string_view>

namespace qx5 {

/// Whether the text is a PuTTY private key file ("PuTTY-User-Key-File-2" or "-3").
bool IsPuttyKeyFile(std::string_view text);

/// The key of an unencrypted PuTTY key file as the binary body of an OpenSSH private key ("openssh-key-v1").
/// Throws `ESshError` for an encrypted or damaged file, or a kind of key that it does not know.
std::string PuttyKeyToOpenSsh(std::string_view text);

} // namespace qx5
