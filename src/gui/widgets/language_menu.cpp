/*
 * Builds an exclusive menu of the installed languages and renames its items later. Each item
 * carries its language code as data, by which the renaming finds the language items without
 * rebuilding the menu, so their checks and connections stay.
 */
#include "gui/widgets/language_menu.h"

#include "gui/widgets/qt_text.h"
#include "gui/widgets/toolkit_language.h"

#include <QActionGroup>
#include <QMenu>

namespace qx5 {

void FillLanguageMenu(QMenu& menu, const char* domain, const std::string& current,
                      const std::function<void(const std::string& code)>& choose) {
    menu.clear();
    auto* group = new QActionGroup(&menu);
    for (const std::string& code : InstalledLanguages(domain)) {
        QAction* item = menu.addAction(Q(LanguageName(code)));
        item->setData(Q(code));
        item->setCheckable(true);
        item->setChecked(IsCurrentLanguage(code, current));
        group->addAction(item);
        // `triggered` comes from the user's choice, not from `setChecked` above, so filling the
        // menu never calls `choose`.
        QObject::connect(item, &QAction::triggered, &menu, [choose, code] { choose(code); });
    }
}

void RetranslateLanguageMenu(QMenu& menu) {
    for (QAction* item : menu.actions())
        if (const QString code = item->data().toString(); !code.isEmpty())
            item->setText(Q(LanguageName(code.toStdString())));
}

} // namespace qx5
