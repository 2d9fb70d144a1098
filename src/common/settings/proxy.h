#pragma once

#include "common/settings/setting.h"
#include "platform/net/http_download.h"

namespace qx5 {

inline constexpr Setting<bool> kUseProxy{"Odette|Proxy|UseProxy", false};
inline constexpr Setting<std::string> kProxyHost{"Odette|Proxy|Host"};
inline constexpr Setting<int> kProxyPort{"Odette|Proxy|Port", 3128};
inline constexpr Setting<std::string> kProxyUser{"Odette|Proxy|User"};
inline constexpr Setting<std::string> kProxyAuthMethod{
    "Odette|Proxy|AuthMethod"}; ///< "basic", "digest", "ntlm" or none

/// The proxy for outgoing HTTP(S) connections.
class TProxy {
public:
    /// Sets the user agent and, when one is to be used, the proxy, which it notes in the current operation.
    static void SetProxySettings(HttpOptions& client);

    /// From the secure store, else from where older installations kept it in the clear.
    static std::string Password();
    /// Into the secure store; a copy in the clear is removed.
    static void SetPassword(const std::string& password);
};

} // namespace qx5
