#include "platform/ssh/putty_key.h"

#include "platform/encoding.h"
#include "platform/ssh/ssh_error.h"
#include "platform/ssh/ssh_wire.h"

#include <map>

namespace qx5 {
namespace {

[[noreturn]] void Bad(const std::string& why) {
    throw ESshError(ssh_error::kBadKey, why);
}

struct PuttyFile {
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
            file.headers[name] = value;
            continue;
        }
        std::size_t count = 0;
        try {
            count = std::stoul(value);
        } catch (const std::exception&) {
            Bad("The PuTTY key file is damaged");
        }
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
        out.String(point).String(std::string(seed) + std::string(point));
    } else {
        Bad("PuTTY keys of the type \"" + std::string(type) + "\" cannot be read");
    }
}

} // namespace

bool IsPuttyKeyFile(std::string_view text) {
    return text.starts_with("PuTTY-User-Key-File-2:") || text.starts_with("PuTTY-User-Key-File-3:");
}

std::string PuttyKeyToOpenSsh(std::string_view text) {
    const PuttyFile file = ReadPuttyFile(text);
    const auto encryption = file.headers.find("Encryption");
    if (encryption == file.headers.end() || encryption->second != "none")
        Bad("The PuTTY key file is protected by a pass phrase");
    try {
        WireReader pub(file.publicBlob), priv(file.privateBlob);
        const std::string type(pub.String());
        const auto comment = file.headers.find("Comment");

        WireWriter secret;
        secret.U32(0x51580501).U32(0x51580501).String(type); // the two equal check words
        PutPrivateKey(secret, type, pub, priv);
        secret.String(comment == file.headers.end() ? "" : comment->second);
        for (std::uint8_t pad = 1; secret.Size() % 8 != 0; ++pad)
            secret.Byte(pad);

        WireWriter out;
        out.Raw(std::string_view("openssh-key-v1\0", 15)).String("none").String("none").String("").U32(1);
        out.String(file.publicBlob).String(secret.Data());
        return out.Take();
    } catch (const EWireFormatError&) {
        Bad("The PuTTY key file is damaged");
    }
}

} // namespace qx5
