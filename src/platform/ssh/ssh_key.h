#pragma once

#include "platform/ssh/ssh_error.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct ssh_key_struct;

namespace qx5 {

/// The key algorithms, numbered as stored settings and partner records name them.
enum class SshKeyAlgorithm { RSA = 0, DSS = 1, ECDSA = 2, EDDSA = 3 };

/// A public or private SSH key (RFC 4253, 6.6).
class SshKey {
public:
    /// A private key in the OpenSSH or PEM form, or a PuTTY key file of version 2 or 3; one that is protected is
    /// opened with `passphrase`. Throws `ESshError` with `ssh_error::kBadKey`, or `kNeedsPassphrase` when a protected
    /// key comes without one, or `kWrongPassphrase`.
    static SshKey ParsePrivate(std::string_view text, std::string_view passphrase = {});
    /// A public key in the RFC 4716 form or as one OpenSSH line ("ssh-ed25519 AAAA... comment").
    static SshKey ParsePublic(std::string_view text);
    /// The public key of an RFC 4253 key blob.
    static SshKey FromBlob(std::string_view blob);
    /// A new private key; `bits` only for RSA and ECDSA (256, 384, 521).
    static SshKey Generate(SshKeyAlgorithm algorithm, int bits = 0);

    SshKey(SshKey&&) noexcept;
    SshKey& operator=(SshKey&&) noexcept;
    ~SshKey();

    bool IsPrivate() const;
    /// None for a kind of key that the stored settings have no number for.
    std::optional<SshKeyAlgorithm> Algorithm() const;
    /// The size of the key in bits.
    int Bits() const;
    /// The name of the key's type on the wire, such as "ssh-ed25519".
    std::string TypeName() const;
    /// "SHA256:" and the unpadded Base64 of the blob's digest, as OpenSSH shows it.
    std::string Fingerprint() const;
    bool SamePublicKey(const SshKey& other) const;

    /// The OpenSSH form, without pass phrase. Only for a private key.
    std::string ExportPrivate() const;
    /// RFC 4716, lines ending with CR LF.
    std::string ExportPublicRfc4716(std::string_view comment = {}) const;
    std::string ExportPublicLine() const;
    std::string PublicBlob() const;

    ssh_key_struct* Native() const { return key_.get(); }
    /// Hands the key to a library call that takes it over.
    ssh_key_struct* Release() { return key_.release(); }

private:
    struct Free {
        void operator()(ssh_key_struct* key) const;
    };
    explicit SshKey(ssh_key_struct* key, std::string source = {}) : key_(key), source_(std::move(source)) {}

    std::unique_ptr<ssh_key_struct, Free> key_;
    std::string source_; ///< the text of a private key that was read, which loads again as it is
};

/// The name of a key algorithm number: "RSA", "DSS", "ECDSA", "EDDSA".
std::optional<std::string_view> SshAlgorithmName(int algorithm);

} // namespace qx5
