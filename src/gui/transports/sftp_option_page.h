#pragma once

#include "gui/options/option_sheets.h"
#include "platform/ssh/ssh_key.h"

#include <optional>

namespace qx5 {

/// "SFTP server settings": our SFTP server and its host keys.
OptionSheet SFTPServerOptionSheet();

/// A host key pair as the settings keep it: the private key's lines in comma text.
std::string StoredKeyPair(const SshKey& key);
/// None when the text is empty or no key.
std::optional<SshKey> LoadKeyPair(const std::string& stored);
/// The status and the detail line of a row: "Keys present and valid" and "Key length (Bit): 3072", and so on.
struct KeyPairInfo {
    std::string status;
    std::string details;
    bool present = false;
};
KeyPairInfo DescribeKeyPair(const std::string& stored);
/// The public key with its MD5, SHA-1 and SHA-256 fingerprints, as the view shows it.
std::string PublicKeyReport(const SshKey& key);

} // namespace qx5
