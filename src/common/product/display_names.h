#pragma once

#include <string>
#include <string_view>

namespace qx5 {

/// The English name of an ISO 639 code such as "de" or "de_AT"; an unknown code stands for itself.
std::string GetLanguageName(std::string_view code);

/// The name of the month 1 to 12, translated or in English; empty for any other number.
std::string GetMonthName(int month);
std::string GetMonthName_EN(int month);

} // namespace qx5
