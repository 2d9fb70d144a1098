#pragma once

#include "common/settings/setting.h"

#include <string>

namespace qx5::oftp {

/// The controller that a single-controller machine uses.
inline constexpr Setting<int> kISDNController{"System|Prefs|ISDNController", 1};

/// The own numbers with which the program dials and listens. A number the operator never set (stored as "n/a") is
/// empty here: it is neither dialled as prefix nor offered as own number.
struct IsdnOwnNumbers {
    std::string msn;            ///< "Odette|OFTP_ISDN|MSN"
    std::string externalNumber; ///< "Odette|OFTP_ISDN|ExternalNumber", the own X.25 address
    std::string pbxPrefix;      ///< "Odette|OFTP_ISDN|PBXPrefix"
};
IsdnOwnNumbers ReadIsdnOwnNumbers();

/// `value` trimmed, and empty when it is "n/a".
std::string DialableNumber(std::string_view value);

} // namespace qx5::oftp
