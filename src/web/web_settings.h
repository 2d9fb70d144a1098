#pragma once

#include "common/settings/setting.h"
#include "remote/message_hub.h"

namespace qx5 {

// The web server's settings. "Active" and "Port" take effect at once; the others at the next start of the server.
inline constexpr Setting<bool> kHttpActive = kHttpInterfaceActive;
inline constexpr Setting<bool> kHttpAddTar{"Odette|HTTP|AddTar", false};
inline constexpr Setting<std::string> kHttpTemp{"Odette|HTTP|HTTPTemp", ""};
inline constexpr Setting<int> kHttpPort{"Odette|HTTP|Port", 8080};
inline constexpr Setting<bool> kHttpServerDecompress{"Odette|HTTP|ServerDecompress", false};
inline constexpr Setting<bool> kHttpUseHttps{"Odette|HTTP|UseHTTPS", false};
inline constexpr Setting<bool> kHttpTls11{"Odette|HTTP|TLS11", true};
inline constexpr Setting<bool> kHttpTls12{"Odette|HTTP|TLS12", true};
inline constexpr Setting<bool> kHttpTls13{"Odette|HTTP|TLS13", true};
/// The largest upload, and the most that one user's sessions together may keep in the temporary folder, in MiB.
inline constexpr Setting<int> kHttpMaxUploadMB{"Odette|HTTP|MaxUploadMB", 2048};
inline constexpr Setting<int> kHttpSessionSpaceMB{"Odette|HTTP|SessionSpaceMB", 4096};
/// How many sessions one user may be logged in to at once.
inline constexpr Setting<int> kHttpSessionsPerUser{"Odette|HTTP|SessionsPerUser", 10};
inline constexpr Setting<bool> kHttpMailActive{"Odette|HTTP|MailPlugin|Active", false};
inline constexpr Setting<bool> kHttpMailDynUrl{"Odette|HTTP|MailPlugin|DynURL", true};
inline constexpr Setting<bool> kHttpMailFixUrl{"Odette|HTTP|MailPlugin|FixURL", false};
inline constexpr Setting<std::string> kHttpMailUrl{"Odette|HTTP|MailPlugin|URL", ""};

/// Declares them all.
void DefineWebSettings();

} // namespace qx5
