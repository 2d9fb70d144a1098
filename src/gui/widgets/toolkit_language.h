#pragma once

#include <string>

namespace qx5 {

/// Makes the toolkit's own texts (standard buttons, file dialogs, context menus of edits) follow `language`
/// ("de", "fr_CA"), from the catalogues that ship with Qt; English, the toolkit's own, where none is installed.
void SetToolkitLanguage(const std::string& language);

} // namespace qx5
