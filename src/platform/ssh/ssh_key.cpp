#include "platform/ssh/ssh_key.h"

#include "platform/crypto.h"
#include "platform/encoding.h"
#include "platform/ssh/putty_key.h"
#include "platform/ssh/ssh_wire.h"

#include <libssh/libssh.h>

#include <array>

namespace qx5 {
namespace {

struct KindName {
    ssh_keytypes_e type;
    SshKeyAlgorithm algorithm;
};

constexpr std::array kKinds{
    KindName{SSH_KEYTYPE_RSA, SshKeyAlgorithm::RSA},          KindName{SSH_KEYTYPE_DSS, SshKeyAlgorithm::DSS},
    KindName{SSH_KEYTYPE_ECDSA_P256, SshKeyAlgorithm::ECDSA}, KindName{SSH_KEYTYPE_ECDSA_P384, SshKeyAlgorithm::ECDSA},
    KindName{SSH_KEYTYPE_ECDSA_P521, SshKeyAlgorithm::ECDSA}, KindName{SSH_KEYTYPE_ED25519, SshKeyAlgorithm::EDDSA},
};

[[noreturn]] void BadKey(const std::string& why) {
    throw ESshError(ssh_error::kBadKey, why);
}

std::string_view Trimmed(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    return line;
}

/// The Base64 body of an RFC 4716 public key file, without its headers.
std::optional<std::string> Rfc4716Body(std::string_view text) {
    constexpr std::string_view kBegin = "---- BEGIN SSH2 PUBLIC KEY ----", kEnd = "---- END SSH2 PUBLIC KEY ----";
    bool inside = false, continued = false;
    std::string body;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!inside) {
            inside = line == kBegin;
            continue;
        }
        if (line == kEnd)
            return body;
        // A header is "Tag: value" and may go on in the next line after a backslash (RFC 4716, 3.3).
        const bool header = continued || line.find(':') != std::string_view::npos;
        continued = header && !line.empty() && line.back() == '\\';
        if (!header)
            body += line;
    }
    return std::nullopt;
}

/// Whether a private key text in the OpenSSH or PEM form is protected by a pass phrase.
bool IsProtectedKeyText(std::string_view text) {
    constexpr std::string_view kOpenSshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    constexpr std::string_view kOpenSshEnd = "-----END OPENSSH PRIVATE KEY-----";
    if (const auto begin = text.find(kOpenSshBegin); begin != std::string_view::npos) {
        std::string_view rest = text.substr(begin + kOpenSshBegin.size());
        rest = rest.substr(0, rest.find(kOpenSshEnd));
        std::string base64;
        for (const char c : rest)
            if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
                base64 += c;
        // "openssh-key-v1\0", then the cipher's name: "none" for a key without pass phrase.
        const auto body = FromBase64(base64);
        constexpr std::string_view kMagic("openssh-key-v1\0", 15);
        if (!body || !body->starts_with(kMagic))
            return false;
        try {
            return WireReader(std::string_view(*body).substr(kMagic.size())).String() != "none";
        } catch (const EWireFormatError&) {
            return false;
        }
    }
    return text.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string_view::npos ||
           text.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos;
}

std::string PemLines(std::string_view label, std::string_view der) {
    const std::string base64 = ToBase64(der);
    std::string text = "-----BEGIN " + std::string(label) + "-----\n";
    for (std::size_t at = 0; at < base64.size(); at += 70)
        text += base64.substr(at, 70) + "\n";
    return text + "-----END " + std::string(label) + "-----\n";
}

} // namespace

void SshKey::Free::operator()(ssh_key_struct* key) const {
    ssh_key_free(key);
}

SshKey::SshKey(SshKey&&) noexcept = default;
SshKey& SshKey::operator=(SshKey&&) noexcept = default;
SshKey::~SshKey() = default;

SshKey SshKey::ParsePrivate(std::string_view text, std::string_view passphrase) {
    const bool putty = IsPuttyKeyFile(text);
    // A PuTTY file is opened here; what the library reads is then an unprotected key.
    const std::string readable =
        putty ? PemLines("OPENSSH PRIVATE KEY", PuttyKeyToOpenSsh(text, passphrase)) : std::string(text);
    const bool encrypted = !putty && IsProtectedKeyText(text);
    if (encrypted && passphrase.empty())
        throw ESshError(ssh_error::kNeedsPassphrase, "The private key is protected by a pass phrase");
    const std::string phrase(encrypted ? passphrase : std::string_view());
    ssh_key key = nullptr;
    if (ssh_pki_import_privkey_base64(readable.c_str(), encrypted ? phrase.c_str() : nullptr, nullptr, nullptr, &key) !=
            SSH_OK ||
        !key) {
        if (encrypted)
            throw ESshError(ssh_error::kWrongPassphrase, "The pass phrase does not open the private key");
        BadKey("The text is no private key that can be read");
    }
    SshKey parsed(key, encrypted ? std::string() : readable);
    // A protected text is never kept: the key is stored without its pass phrase, in a secret setting or record, so
    // it must export. The library cannot write an RSA key that it read from the OpenSSH form; unprotected, its text
    // serves, but protected it cannot be taken over.
    if (encrypted) {
        try {
            parsed.source_ = parsed.ExportPrivate();
        } catch (const ESshError&) {
            BadKey("This RSA key in the OpenSSH form cannot be taken over with its pass phrase; a PuTTY key file of "
                   "it can");
        }
    }
    return parsed;
}

SshKey SshKey::ParsePublic(std::string_view text) {
    if (auto body = Rfc4716Body(text)) {
        const auto blob = FromBase64(*body);
        if (!blob)
            BadKey("The public key is not Base64");
        return FromBlob(*blob);
    }
    // One line: type, Base64 and an optional comment.
    const std::string_view line = Trimmed(text.substr(0, text.find('\n')));
    const auto space = line.find(' ');
    if (space == std::string_view::npos)
        BadKey("The text is no public key");
    std::string_view rest = line.substr(space + 1);
    rest = rest.substr(0, rest.find(' '));
    const auto blob = FromBase64(rest);
    if (!blob)
        BadKey("The public key is not Base64");
    SshKey key = FromBlob(*blob);
    if (key.TypeName() != line.substr(0, space))
        BadKey("The public key's type does not match its data");
    return key;
}

SshKey SshKey::FromBlob(std::string_view blob) {
    std::string type;
    try {
        type = std::string(WireReader(blob).String());
    } catch (const EWireFormatError&) {
        BadKey("The public key is damaged");
    }
    const ssh_keytypes_e kind = ssh_key_type_from_name(type.c_str());
    if (kind == SSH_KEYTYPE_UNKNOWN)
        BadKey("Unknown key type \"" + type + "\"");
    ssh_key key = nullptr;
    const std::string base64 = ToBase64(blob);
    if (ssh_pki_import_pubkey_base64(base64.c_str(), kind, &key) != SSH_OK || !key)
        BadKey("The public key is damaged");
    return SshKey(key);
}

SshKey SshKey::Generate(SshKeyAlgorithm algorithm, int bits) {
    ssh_keytypes_e type = SSH_KEYTYPE_ED25519;
    switch (algorithm) {
    case SshKeyAlgorithm::RSA: type = SSH_KEYTYPE_RSA; break;
    case SshKeyAlgorithm::DSS: type = SSH_KEYTYPE_DSS; break;
    case SshKeyAlgorithm::ECDSA:
        type = bits == 521 ? SSH_KEYTYPE_ECDSA_P521 : bits == 384 ? SSH_KEYTYPE_ECDSA_P384 : SSH_KEYTYPE_ECDSA_P256;
        break;
    case SshKeyAlgorithm::EDDSA: break;
    }
    ssh_key key = nullptr;
    if (ssh_pki_generate(type, algorithm == SshKeyAlgorithm::RSA ? (bits ? bits : 3072) : bits, &key) != SSH_OK)
        throw ESshError(ssh_error::kInternal, "The key could not be made");
    return SshKey(key);
}

bool SshKey::IsPrivate() const {
    return ssh_key_is_private(key_.get()) != 0;
}

std::optional<SshKeyAlgorithm> SshKey::Algorithm() const {
    const ssh_keytypes_e type = ssh_key_type(key_.get());
    for (const KindName& kind : kKinds)
        if (kind.type == type)
            return kind.algorithm;
    return std::nullopt;
}

std::string SshKey::TypeName() const {
    // ssh_key_type_to_char gives "ecdsa" for every curve, so the blob says it.
    return std::string(WireReader(PublicBlob()).String());
}

int SshKey::Bits() const {
    // RSA (RFC 4253, 6.6): type, e, n; DSS: type, p, q, g, y. The modulus or the prime p gives the size; the curves'
    // sizes are their names.
    const std::string bytes = PublicBlob();
    WireReader blob(bytes);
    const std::string type(blob.String());
    if (type == "ssh-rsa")
        blob.String();
    else if (type != "ssh-dss")
        return TypeName().ends_with("nistp521") ? 521 : TypeName().ends_with("nistp384") ? 384 : 256;
    std::string_view number = blob.String();
    while (!number.empty() && number.front() == '\0')
        number.remove_prefix(1);
    if (number.empty())
        return 0;
    int bits = static_cast<int>(number.size()) * 8;
    for (unsigned char top = static_cast<unsigned char>(number.front()); (top & 0x80) == 0; top <<= 1)
        --bits;
    return bits;
}

std::string SshKey::Fingerprint() const {
    std::string digest = ToBase64(Hash(HashAlgorithm::Sha256, PublicBlob()));
    while (!digest.empty() && digest.back() == '=')
        digest.pop_back();
    return "SHA256:" + digest;
}

bool SshKey::SamePublicKey(const SshKey& other) const {
    return PublicBlob() == other.PublicBlob();
}

std::string SshKey::ExportPrivate() const {
    if (!IsPrivate())
        throw ESshError(ssh_error::kBadKey, "Only a private key can be exported as one");
    char* text = nullptr;
    if (ssh_pki_export_privkey_base64(key_.get(), nullptr, nullptr, nullptr, &text) != SSH_OK || !text) {
        // The library cannot write every RSA key that it has read; the text it was read from serves as well.
        if (!source_.empty())
            return source_;
        throw ESshError(ssh_error::kInternal, "The private key could not be exported");
    }
    std::string result(text);
    ssh_string_free_char(text);
    return result;
}

std::string SshKey::PublicBlob() const {
    char* base64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key_.get(), &base64) != SSH_OK || !base64)
        throw ESshError(ssh_error::kInternal, "The public key could not be exported");
    const auto blob = FromBase64(base64);
    ssh_string_free_char(base64);
    if (!blob)
        throw ESshError(ssh_error::kInternal, "The public key could not be exported");
    return *blob;
}

std::string SshKey::ExportPublicLine() const {
    return TypeName() + " " + ToBase64(PublicBlob());
}

std::string SshKey::ExportPublicRfc4716(std::string_view comment) const {
    std::string text = "---- BEGIN SSH2 PUBLIC KEY ----\r\n";
    if (!comment.empty())
        text += "Comment: \"" + std::string(comment) + "\"\r\n";
    const std::string base64 = ToBase64(PublicBlob());
    for (std::size_t at = 0; at < base64.size(); at += 70)
        text += base64.substr(at, 70) + "\r\n";
    return text + "---- END SSH2 PUBLIC KEY ----\r\n";
}

std::optional<std::string_view> SshAlgorithmName(int algorithm) {
    constexpr std::array<std::string_view, 4> kNames{"RSA", "DSS", "ECDSA", "EDDSA"};
    if (algorithm < 0 || algorithm >= static_cast<int>(kNames.size()))
        return std::nullopt;
    return kNames[algorithm];
}

} // namespace qx5
