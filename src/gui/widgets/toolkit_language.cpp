#include "gui/widgets/toolkit_language.h"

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

} // namespace qx5
