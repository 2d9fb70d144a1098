#pragma once

#include "common/settings/setting.h"

namespace qx5 {

inline constexpr auto kUser = TSettingMode::smUser;

inline constexpr Setting<bool> kMinimizeToTray{"GUI|Window|MinimizeToTray", false, kUser};
inline constexpr Setting<int> kWindowTop{"GUI|Window|Top", -1, kUser};
inline constexpr Setting<int> kWindowLeft{"GUI|Window|Left", -1, kUser};
inline constexpr Setting<int> kWindowWidth{"GUI|Window|Width", 1024, kUser};
inline constexpr Setting<int> kWindowHeight{"GUI|Window|Height", 768, kUser};
inline constexpr Setting<int> kTreeWidth{"GUI|Window|TreeWidth", 220, kUser};
inline constexpr Setting<bool> kStatBarVisible{"GUI|Window|StatBarVisible", true, kUser};
inline constexpr Setting<std::string> kActiveTabSheet{"GUI|Window|ActiveTabSheet", "status", kUser};
inline constexpr Setting<bool> kMaximized{"GUI|Window|Maximized", false, kUser};
inline constexpr Setting<int> kPartnerWidth{"GUI|Window|PartnerWidth", 680, kUser};
inline constexpr Setting<int> kPartnerHeight{"GUI|Window|PartnerHeight", 680, kUser};

/// The password of the admin view. It is a secret, so it lives in the encrypted area; `kFormerAdminPassword` is
/// read while that is empty, and cleared when the general page saves.
inline constexpr Setting<std::string> kAdminPassword{"Secure|General|Admin"};
inline constexpr Setting<std::string> kFormerAdminPassword{"Odette|General|Admin"};

/// The stored admin-view password, wherever it is still kept.
std::string StoredAdminPassword();

} // namespace qx5
