#pragma once

#include "common/settings/setting.h"

namespace qx5 {

/// The folders below which new partners get theirs. Read them through `DirMan().Decode`.
inline constexpr Setting<std::string> kBaseIn{"Odette|General|BaseIn", "%PROFILE%\\Odette\\In"};
inline constexpr Setting<std::string> kBaseOut{"Odette|General|BaseOut", "%PROFILE%\\Odette\\Out"};

inline constexpr Setting<std::string> kLanguage{"Odette|General|Language"};
inline constexpr Setting<bool> kSysWatchDebug{"Odette|General|SysWatchDebug", false};
inline constexpr Setting<bool> kAS2DebugEnabled{"Odette|AS2|DebugEnabled", false};

/// The files of the standard areas.
inline constexpr std::string_view kOdetteIniFile = "$PREF$\\Odette.ini";     ///< "Odette|*"
inline constexpr std::string_view kEdiIniFile = "$PREF$\\VDA.prf";           ///< "EDI|*"
inline constexpr std::string_view kSystemIniFile = "$DATA$\\OdStat.dat";     ///< "System|*"
inline constexpr std::string_view kSecureFile = "$PREF$\\Odette.dat";        ///< "Secure|*"
inline constexpr std::string_view kIncrementsFile = "$EDI$\\increments.dat"; ///< "Increments|*"

/// The key of the secure store. Whatever saves or restores `kSecureFile` or a partner table must include it.
inline constexpr std::string_view kSecureKeyFile = "$PREF$\\Odette.key";

} // namespace qx5
