/*
 * Copies the proxy settings into the options of an HTTP client and keeps the proxy's password. The
 * password is looked for in two places, the secure one first, and storing it leaves only that one
 * filled.
 */
#include "common/settings/proxy.h"

#include "common/oplog/sys_watch.h"
#include "common/product/version.h"
#include "common/settings/settings.h"
#include "platform/text_match.h"

namespace qx5 {
namespace {

constexpr Setting<std::string> kPassword{"Secure|Proxy|Password"};
constexpr Setting<std::string> kFormerPassword{"Odette|Proxy|Pass"};

ProxyAuth AuthMethod(std::string_view name) {
    using enum ProxyAuth;
    for (const auto& [text, method] : {std::pair{"basic", Basic}, {"digest", Digest}, {"ntlm", Ntlm}})
        if (SameText(name, text))
            return method;
    // An empty or unknown name ends here too, and then neither user nor password is read.
    return None;
}

} // namespace

void TProxy::SetProxySettings(HttpOptions& client) {
    client.userAgent = Format("Velmora Software !QX5/%s", ProductVersion().ToString());
    // Options that are used again would otherwise keep their proxy after it has been switched off.
    client.proxy.reset();
    if (!Settings().Get(kUseProxy))
        return;

    HttpProxy proxy{Settings().Get(kProxyHost), Settings().Get(kProxyPort),
                    AuthMethod(Settings().Get(kProxyAuthMethod))};
    // NTLM too: there is no log-on session here whose credentials it could borrow.
    if (proxy.auth != ProxyAuth::None) {
        proxy.user = Settings().Get(kProxyUser);
        proxy.password = Password();
    }
    if (SysWatch().CurrentOperation())
        SysWatch().Status(Format(TrCommon("Using proxy \"%s:%d\""), proxy.host, proxy.port));
    // Moved last, because the status text above still reads the host and port.
    client.proxy = std::move(proxy);
}

std::string TProxy::Password() {
    const std::string password = Settings().Get(kPassword);
    return password.empty() ? Settings().Get(kFormerPassword) : password;
}

void TProxy::SetPassword(const std::string& password) {
    // Stored before the former copy goes, so a write that throws loses no password. Without the
    // deletion, an emptied password would bring the former one back through `Password`.
    Settings().Set(kPassword, password);
    Settings().DeleteSetting(kFormerPassword.path);
}

} // namespace qx5
