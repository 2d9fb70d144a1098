#pragma once

#include <functional>
#include <string>

class QMenu;

namespace qx5 {

/// Fills `menu` with the languages whose catalogue `domain` is installed, `current` checked; choosing one calls
/// `choose` with its code ("de").
void FillLanguageMenu(QMenu& menu, const char* domain, const std::string& current,
                      const std::function<void(const std::string& code)>& choose);
/// Names the languages of a menu that `FillLanguageMenu` filled again, in the language now chosen.
void RetranslateLanguageMenu(QMenu& menu);

} // namespace qx5
