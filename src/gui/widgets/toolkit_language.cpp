#include "gui/widgets/toolkit_language.h"

#include "platform/format.h"
#include "platform/format_settings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace qx5 {

void SetToolkitLanguage(const std::string& language) {
    // One translator for the whole run; each language replaces the one before.
    static std::unique_ptr<QTranslator> current;
    if (current)
        QCoreApplication::removeTranslator(current.get());
    current.reset();
    // Without a language of its own the program speaks the system's, and so does the toolkit.
    const QLocale locale = language.empty() ? QLocale::system() : QLocale(QString::fromStdString(language));
    QLocale::setDefault(locale); // the dates and numbers that the toolkit's own dialogs show
    if (locale.language() == QLocale::English)
        return;
    auto next = std::make_unique<QTranslator>();
    if (next->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(next.get()))
        current = std::move(next);
}

void UseLanguage(const std::string& language) {
    SetMessageLanguage(language);
    SetFormatLanguage(language);
    SetToolkitLanguage(language);
}

std::set<std::string> InstalledLanguages(const char* domain) {
    std::set<std::string> languages{"en"};
    for (std::string& language : CatalogueLanguages(domain))
        languages.insert(std::move(language));
    return languages;
}

std::string LanguageName(const std::string& code) {
    // The languages that have catalogues are named in the language in use; any other by its English name.
    static constexpr std::pair<std::string_view, const char*> kNamed[] = {{"de", TrNoop("German")},
                                                                          {"en", TrNoop("English")}};
    for (const auto& [named, name] : kNamed)
        if (code == named)
            return Tr(name);
    return QLocale::languageToString(QLocale(QString::fromStdString(code)).language()).toStdString();
}

bool IsCurrentLanguage(const std::string& code, const std::string& current) {
    return current.empty() ? code == "en" : current.starts_with(code);
}

} // namespace qx5
