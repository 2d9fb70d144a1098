#pragma once

#include "channels/channel_settings.h"
#include "common/settings/general_settings.h"

namespace qx5 {

// The AS2 settings. "Odette|AS2|EnableServer" is `kAS2ServerEnabled` and "Odette|AS2|DebugEnabled" is
// `kAS2DebugEnabled`.
inline constexpr Setting<std::string> kAS2OwnId{"Odette|AS2|AS2ID", ""};
inline constexpr Setting<std::string> kAS2MdnUrl{"Odette|AS2|MDNURL", ""};
/// The right-hand part of our Message-IDs; when empty, our AS2 identifier.
inline constexpr Setting<std::string> kAS2MsgIdRight{"Odette|AS2|MsgIDRight", ""};
inline constexpr Setting<int> kAS2ServerPort{"Odette|AS2|ServerPort", 443};
inline constexpr Setting<bool> kAS2TLSClientAuth{"Odette|AS2|TLSClientAuth", false};
inline constexpr Setting<bool> kAS2TLS10{"Odette|AS2|TLS10", false};
inline constexpr Setting<bool> kAS2TLS11{"Odette|AS2|TLS11", true};
inline constexpr Setting<bool> kAS2TLS12{"Odette|AS2|TLS12", true};
inline constexpr Setting<bool> kAS2TLS13{"Odette|AS2|TLS13", true};
inline constexpr Setting<std::string> kAS2TLSLevel{"Odette|AS2|TLSLevel", ""};

/// Declares the settings above and moves the four TLS switches of older versions into the level, once.
void DeclareAS2Settings();

/// "<" time "@" right part ">": a Message-ID of ours.
std::string NewAS2MessageId();

/// The URL with "***" in place of a password, for traces and screens.
std::string MaskUrlCredentials(std::string_view url);

} // namespace qx5
