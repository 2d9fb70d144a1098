#pragma once

#include <functional>
#include <string>

class QMenu;

namespace qx5 {

/// Fills `menu` with the languages whose catalogue `domain` is installed, `current` checked; choosing one calls
/// `choose` with its code ("de").
void FillLanguageMenu(QMenu& menu, const char* domain, const std::string& current,
                      const std::function<void(const std::string& code)>& choose);

} // namespace qx5
