#pragma once

#include <string>
#include <string_view>

namespace qx5 {

/// Whether the text is a PuTTY private key file ("PuTTY-User-Key-File-2" or "-3").
bool IsPuttyKeyFile(std::string_view text);

/// The key of a PuTTY key file as the binary body of an unencrypted OpenSSH private key ("openssh-key-v1"). A file
/// protected by a pass phrase is opened with `passphrase`. Throws `ESshError`: `kNeedsPassphrase` when it is protected
/// and none is given, `kWrongPassphrase` when the given one does not open it, `kBadKey` for a damaged file or a kind
/// of key that it does not know.
std::string PuttyKeyToOpenSsh(std::string_view text, std::string_view passphrase = {});

} // namespace qx5
