/*
 * Names transports and TLS versions by using the enum value as an index into a table, so each
 * table must keep the order of its enum.
 */
#include "common/transfer/transport.h"

#include <algorithm>
#include <array>
#include <span>

namespace qx5 {
namespace {

constexpr std::array<std::string_view, 6> kL3Names{"OFTP/ISDN", "OFTP/TCP", "OFTP2", "SFTP", "AS2", "FTP"};
constexpr std::array<std::string_view, 6> kVersionNames{"SSL2", "SSL3", "TLS 1.0", "TLS 1.1", "TLS 1.2", "TLS 1.3"};

std::string NameOf(std::span<const std::string_view> names, auto member) {
    // A negative value becomes a huge index and gets the fallback text too.
    const auto index = static_cast<std::size_t>(member);
    return std::string(index < names.size() ? names[index] : "Unkown");
}

} // namespace

std::string L3TypeToString(TL3Type type) {
    return NameOf(kL3Names, type);
}

TL3Type StringToL3Type(std::string_view name) {
    const auto found = std::ranges::find(kL3Names, name);
    // The position found is the enum value: "AS2" stands at 4, which is `l3tAS2`.
    return found == kL3Names.end() ? TL3Type::l3tISDN : static_cast<TL3Type>(found - kL3Names.begin());
}

std::string TLSVerToStr(TTLSVersion version) {
    return NameOf(kVersionNames, version);
}

std::optional<TTLSVersion> TlsVersionOf(int number) {
    if (number < 0x0301 || number > 0x0304)
        return std::nullopt;
    // 0x0303 lies 2 above 0x0301, so it gives `tvTLS10` + 2, which is `tvTLS12`.
    return static_cast<TTLSVersion>(static_cast<int>(TTLSVersion::tvTLS10) + (number - 0x0301));
}

std::string TLSVerToStr(const TTLSVersions& versions) {
    std::string text;
    // The set iterates in enum order, so the oldest version comes first.
    for (const TTLSVersion version : versions)
        text += (text.empty() ? "" : ", ") + TLSVerToStr(version);
    return text;
}

} // namespace qx5
