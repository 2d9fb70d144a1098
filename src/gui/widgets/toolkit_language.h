#pragma once

#include <set>
#include <string>

namespace qx5 {

/// Makes the toolkit's own texts (standard buttons, file dialogs, context menus of edits) follow `language`
/// ("de", "fr_CA"), from the catalogues that ship with Qt; English, the toolkit's own, where none is installed.
void SetToolkitLanguage(const std::string& language);

/// Switches the program's texts, its number and date formats and the toolkit's texts to `language` together.
void UseLanguage(const std::string& language);

/// The languages that a language menu offers: those whose catalogue `domain` is installed, and English, which needs
/// none.
std::set<std::string> InstalledLanguages(const char* domain);

/// The language's name, as a language menu shows it.
std::string LanguageName(const std::string& code);

/// Whether a language menu shows `code` checked while `current` is the language in use ("de" for "de_DE").
bool IsCurrentLanguage(const std::string& code, const std::string& current);

} // namespace qx5
