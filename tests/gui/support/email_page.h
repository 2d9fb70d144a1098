#pragma once

#include "gui/email/email_pages.h"

namespace qx5::test {

/// The mail settings page `id`, made and loaded on `saver` as the settings dialog does; null when there is none.
inline std::unique_ptr<OptionPage> LoadedEmailPage(TMailSaver& saver, std::string_view id) {
    for (OptionSheet& sheet : EmailOptionSheets([&saver]() -> TMailSaver& { return saver; }))
        if (sheet.id == id) {
            std::unique_ptr<OptionPage> page = sheet.createFrame();
            page->LoadOptions();
            return page;
        }
    return nullptr;
}

} // namespace qx5::test
