#pragma once

#include "common/settings/setting.h"
#include "platform/ansi_string.h"

namespace qx5 {

/// What an own-station setting holds until the operator sets it.
inline constexpr std::string_view kNotAvailable = "n/a";

inline constexpr Setting<std::string> kOwnICD{"Odette|OFTP|ICD", kNotAvailable};
inline constexpr Setting<std::string> kOwnOrgCode{"Odette|OFTP|ORGCODE", kNotAvailable};
inline constexpr Setting<std::string> kOwnCSA{"Odette|OFTP|CSA", kNotAvailable};
inline constexpr Setting<std::string> kOwnMSN{"Odette|OFTP_ISDN|MSN", kNotAvailable};
inline constexpr Setting<std::string> kOwnExternalNumber{"Odette|OFTP_ISDN|ExternalNumber", kNotAvailable};
inline constexpr Setting<std::string> kPBXPrefix{"Odette|OFTP_ISDN|PBXPrefix", kNotAvailable};

/// Who this station is. For any thread.
struct TOwnStationInfo {
    /// "O", the ICD (4), the organisation code (14) and the sub-address (6): always 25 characters.
    static AnsiString GetOwnOdetteID();
    static void ChangeOwnOdetteID(AnsiView icd, AnsiView code, AnsiView csa);
    /// False until the operator has given the station its organisation code.
    static bool HasOwnOdetteID();

    /// The ISDN values as they are stored, `kNotAvailable` included.
    static std::string GetNumber();
    static std::string GetNumberClear();
    static std::string GetPrefix();
};

} // namespace qx5
