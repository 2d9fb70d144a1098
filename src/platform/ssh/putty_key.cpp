/*
 * Converts a PuTTY private key file, version 2 or 3, to the binary form of an OpenSSH private key.
 * The text is split into headers and two Base64 blobs, the keys for cipher and MAC are derived,
 * and the private blob is decrypted if need be. The MAC is compared before a field of the private
 * part is interpreted. The fields are then reordered for OpenSSH and wrapped in its container.
 * Failures that the code detects are thrown as ESshError, with separate codes for a missing and a
 * wrong pass phrase.
 */
#include "platform/ssh/putty_key.h"

#include "platform/crypto.h"
#include "platform/encoding.h"
#include "platform/ssh/ssh_error.h"
#include "platform/ssh/ssh_wire.h"

#include <map>

namespace qx5 {
namespace {

// Being noreturn, it can stand where a value is still due, as at the end of NumberHeader and in
// the choice of the Argon2 kind.
[[noreturn]] void Bad(const std::string& why) {
    throw ESshError(ssh_error::kBadKey, why);
}

struct PuttyFile {
    // The transparent comparison lets Header search by string_view without building a string.
    std::map<std::string, std::string, std::less<>> headers;
    std::string publicBlob;
    std::string privateBlob;
};

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        // The line break goes with its line, so "a\r\nb\n" gives "a" and "b" and no empty line at
        // the end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

/// The layout: headers "Name: value"; "Public-Lines: n" and "Private-Lines: n" are followed by n lines of Base64.
PuttyFile ReadPuttyFile(std::string_view text) {
    PuttyFile file;
    const auto lines = Lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto colon = lines[i].find(": ");
        if (colon == std::string_view::npos)
            continue;
        const std::string name(lines[i].substr(0, colon));
        const std::string value(lines[i].substr(colon + 2));
        if (name != "Public-Lines" && name != "Private-Lines") {
            // The first line of the file lands here as well, with the key type as its value, which
            // CheckMac needs. If a name occurs twice the later value wins.
            file.headers[name] = value;
            continue;
        }
        std::size_t count = 0;
        try {
            count = std::stoul(value);
        } catch (const std::exception&) {
            Bad("The PuTTY key file is damaged");
        }
        // Must precede the loop below, which indexes without a check. With 10 lines and i = 6, at
        // most 3 can follow. The subtraction cannot wrap, as i is below lines.size().
        if (count > lines.size() - i - 1)
            Bad("The PuTTY key file ends too soon");
        std::string base64;
        for (std::size_t k = 1; k <= count; ++k)
            base64 += lines[i + k];
        i += count;
        const auto blob = FromBase64(base64);
        if (!blob)
            Bad("The PuTTY key file is damaged");
        (name == "Public-Lines" ? file.publicBlob : file.privateBlob) = *blob;
    }
    return file;
}

/// The type-specific part of an OpenSSH private key, from PuTTY's public and private blobs.
void PutPrivateKey(WireWriter& out, std::string_view type, WireReader& pub, WireReader& priv) {
    if (type == "ssh-rsa") {
        // PuTTY stores e before n and iqmp last, while OpenSSH wants n first and iqmp before p and
        // q. Hence all are read by name before any is written.
        const auto e = pub.MpInt(), n = pub.MpInt();
        const auto d = priv.MpInt(), p = priv.MpInt(), q = priv.MpInt(), iqmp = priv.MpInt();
        out.MpInt(n).MpInt(e).MpInt(d).MpInt(iqmp).MpInt(p).MpInt(q);
    } else if (type == "ssh-dss") {
        const auto p = pub.MpInt(), q = pub.MpInt(), g = pub.MpInt(), y = pub.MpInt();
        out.MpInt(p).MpInt(q).MpInt(g).MpInt(y).MpInt(priv.MpInt());
    } else if (type.starts_with("ecdsa-sha2-")) {
        const auto curve = pub.String(), point = pub.String();
        out.String(curve).String(point).MpInt(priv.MpInt());
    } else if (type == "ssh-ed25519") {
        const auto point = pub.String(), seed = priv.String();
        if (point.size() != 32 || seed.size() != 32)
            Bad("The Ed25519 key in the PuTTY file is damaged");
        // OpenSSH keeps the Ed25519 secret as 64 bytes, the 32 of the seed followed by the 32 of
        // the public point.
        out.String(point).String(std::string(seed) + std::string(point));
    } else {
        Bad("PuTTY keys of the type \"" + std::string(type) + "\" cannot be read");
    }
}

std::string Header(const PuttyFile& file, std::string_view name) {
    const auto found = file.headers.find(name);
    return found == file.headers.end() ? std::string() : found->second;
}

std::uint32_t NumberHeader(const PuttyFile& file, std::string_view name) {
    const std::string text = Header(file, name);
    try {
        std::size_t end = 0;
        const unsigned long value = std::stoul(text, &end);
        // The whole text must be a number: "13x" stops at 1 + 1 = 2 of 3 characters and is
        // refused. A missing header arrives as an empty text, for which stoul throws.
        if (end == text.size() && value <= 0xFFFFFFFFul)
            return static_cast<std::uint32_t>(value);
    } catch (const std::exception&) {
        // Not a number: the file is damaged, which the line below says.
    }
    Bad("The PuTTY key file is damaged");
}

/// What opens and authenticates the private part of a file: cipher key, IV and MAC key.
struct PuttySecrets {
    Bytes cipherKey, iv, macKey;
};

// Version 2 derives its keys with SHA-1 from the pass phrase alone; version 3 with Argon2, whose kind and cost the
// file names, and which yields the cipher key, the IV and the MAC key in one.
PuttySecrets DeriveSecrets(const PuttyFile& file, int version, bool encrypted, std::string_view passphrase) {
    PuttySecrets secrets;
    if (version == 2) {
        secrets.macKey = Hash(HashAlgorithm::Sha1, "putty-private-key-file-mac-key" + std::string(passphrase));
        if (encrypted) {
            const auto part = [&](std::uint32_t counter) {
                return Hash(HashAlgorithm::Sha1, WireWriter().U32(counter).Raw(passphrase).Take());
            };
            // One SHA-1 digest has 20 bytes, too few for an AES-256 key, so two are joined and the
            // 40 bytes are cut to 32.
            secrets.cipherKey = (part(0) + part(1)).substr(0, kAes256KeySize);
            secrets.iv = Bytes(kAesBlockSize, '\0');
        }
        return secrets;
    }
    if (!encrypted)
        return secrets; // an empty MAC key
    const std::string kindName = Header(file, "Key-Derivation");
    // The comma expression only gives the last branch the right type; Bad throws before its value
    // is used.
    const Argon2Kind kind = kindName == "Argon2id"  ? Argon2Kind::id
                            : kindName == "Argon2i" ? Argon2Kind::i
                            : kindName == "Argon2d"
                                ? Argon2Kind::d
                                : (Bad("Unknown key derivation \"" + kindName + "\""), Argon2Kind::id);
    // The limits checked next allow 1024 * 1024 KiB, which is 1 GiB, along with 1000 passes and 1
    // to 64 lanes. They must be tested before Argon2 runs, since the MAC that could expose an
    // altered header is only computed afterwards.
    const Argon2Cost cost{.passes = NumberHeader(file, "Argon2-Passes"),
                          .memoryKiB = NumberHeader(file, "Argon2-Memory"),
                          .lanes = NumberHeader(file, "Argon2-Parallelism")};
    // A file from outside must not make us spend unbounded memory or time: PuTTY's own defaults are far below this.
    if (cost.memoryKiB > 1024 * 1024 || cost.passes > 1000 || cost.lanes == 0 || cost.lanes > 64)
        Bad("The PuTTY key file asks for an unreasonable key derivation");
    const auto salt = FromHex(Header(file, "Argon2-Salt"));
    if (!salt)
        Bad("The PuTTY key file is damaged");
    // One run yields 32 + 16 + 32 = 80 bytes: the cipher key is 0 to 31, the IV 32 to 47 and the
    // MAC key 48 to 79.
    const Bytes keys = Argon2(kind, passphrase, *salt, cost, kAes256KeySize + kAesBlockSize + 32);
    secrets.cipherKey = keys.substr(0, kAes256KeySize);
    secrets.iv = keys.substr(kAes256KeySize, kAesBlockSize);
    secrets.macKey = keys.substr(kAes256KeySize + kAesBlockSize);
    return secrets;
}

/// Checks the file's MAC over its fields and the plain private part: a mismatch means a wrong pass phrase, or a
/// damaged or altered file.
void CheckMac(const PuttyFile& file, int version, const PuttySecrets& secrets, std::string_view privatePlain,
              bool encrypted) {
    const std::string expected = Header(file, "Private-MAC");
    // The order of the fields is part of the format. String writes each with its length, so bytes
    // cannot move from one field to the next unnoticed. The private part goes in as decrypted,
    // with its padding; a missing header counts as empty.
    const std::string signedData = WireWriter()
                                       .String(Header(file, "PuTTY-User-Key-File-" + std::to_string(version)))
                                       .String(Header(file, "Encryption"))
                                       .String(Header(file, "Comment"))
                                       .String(file.publicBlob)
                                       .String(privatePlain)
                                       .Take();
    const Bytes mac = Hmac(version == 2 ? HashAlgorithm::Sha1 : HashAlgorithm::Sha256, secrets.macKey, signedData);
    if (!SecretsEqual(ToLowerHex(mac), expected)) {
        // With encryption, a wrong pass phrase and a damaged file look alike, and the pass phrase
        // is reported. Without it, only damage or alteration remains.
        if (encrypted)
            throw ESshError(ssh_error::kWrongPassphrase, "The pass phrase does not open the PuTTY key file");
        Bad("The PuTTY key file is damaged");
    }
}

} // namespace

bool IsPuttyKeyFile(std::string_view text) {
    return text.starts_with("PuTTY-User-Key-File-2:") || text.starts_with("PuTTY-User-Key-File-3:");
}

std::string PuttyKeyToOpenSsh(std::string_view text, std::string_view passphrase) {
    const PuttyFile file = ReadPuttyFile(text);
    // Whatever does not begin as version 3 is read as version 2, so callers should ask
    // IsPuttyKeyFile first.
    const int version = text.starts_with("PuTTY-User-Key-File-3:") ? 3 : 2;
    const std::string encryption = Header(file, "Encryption");
    // A file without this header gives an empty name and is refused here too.
    if (encryption != "none" && encryption != "aes256-cbc")
        Bad("The PuTTY key file is protected by an unknown cipher");
    const bool encrypted = encryption == "aes256-cbc";
    if (encrypted && passphrase.empty())
        throw ESshError(ssh_error::kNeedsPassphrase, "The PuTTY key file is protected by a pass phrase");
    const PuttySecrets secrets = DeriveSecrets(file, version, encrypted, passphrase);
    // CBC works on whole blocks of 16 bytes: a blob of 40 leaves 8 over and is refused before
    // decryption.
    if (encrypted && file.privateBlob.size() % kAesBlockSize != 0)
        Bad("The PuTTY key file is damaged");
    Bytes privatePlain =
        encrypted ? Aes256CbcDecryptBlocks(secrets.cipherKey, secrets.iv, file.privateBlob) : file.privateBlob;
    // Has to come before the parsing below, or a wrong pass phrase would surface as a damaged
    // file.
    CheckMac(file, version, secrets, privatePlain, encrypted);
    try {
        WireReader pub(file.publicBlob), priv(privatePlain);
        // Reading the type also moves pub on to the first field that PutPrivateKey expects.
        const std::string type(pub.String());
        const auto comment = file.headers.find("Comment");

        WireWriter secret;
        secret.U32(0x51580501).U32(0x51580501).String(type); // the two equal check words
        PutPrivateKey(secret, type, pub, priv);
        secret.String(comment == file.headers.end() ? "" : comment->second);
        // Pads with 1, 2, 3 and so on up to a multiple of 8: 133 bytes get 1, 2 and 3 and become
        // 136, while 136 get none.
        for (std::uint8_t pad = 1; secret.Size() % 8 != 0; ++pad)
            secret.Byte(pad);

        WireWriter out;
        // The length is given because the terminating zero belongs to the magic: 14 characters and
        // 1 make 15. Cipher and key derivation are "none", the derivation options are empty, and
        // one key follows.
        out.Raw(std::string_view("openssh-key-v1\0", 15)).String("none").String("none").String("").U32(1);
        out.String(file.publicBlob).String(secret.Data());
        // The result holds the private key unencrypted, even if the PuTTY file was protected, so
        // the caller must treat it as a secret.
        return out.Take();
    } catch (const EWireFormatError&) {
        // Blobs that end in the middle of a field are reported like any other damage.
        Bad("The PuTTY key file is damaged");
    }
}

} // namespace qx5
