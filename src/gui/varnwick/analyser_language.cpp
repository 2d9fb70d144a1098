#include "gui/varnwick/analyser_window.h"

#include "gui/varnwick/analyser_search_bar.h"

#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "gui/widgets/language_menu.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/toolkit_language.h"
#include "platform/format.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

// The analyser's language: its menu, and the window following a switch.

namespace qx5 {

std::string AnalyserLanguage() {
    Settings().DefSetting(kAnalyserLanguage);
    std::string own = Settings().Get(kAnalyserLanguage);
    return own.empty() ? Settings().Get(kLanguage) : own;
}

std::string AnalyserWindow::SearchText() const {
    return searchBar_->Text();
}

void AnalyserWindow::BuildLanguageMenu() {
    FillLanguageMenu(*languageMenu_, "qx5", AnalyserLanguage(),
                     [this](const std::string& code) { ChooseLanguage(code); });
}

void AnalyserWindow::ChooseLanguage(const std::string& code) {
    UseLanguage(code);
    Settings().Set(kAnalyserLanguage, code);
    Retranslate();
    // The tree's spans, days and texts were made in the old language: the protocol is read again, without the search.
    session_.Reload();
}

void AnalyserWindow::Retranslate() {
    setWindowTitle(Q(Tr("!QX5 - Protocol Analyser")));
    texts_.Retranslate();
    if (languageMenu_)
        RetranslateLanguageMenu(*languageMenu_);
    if (auto* tools = findChild<QToolBar*>("ToolBar3"))
        tools->setWindowTitle(Q(Tr("Tools")));
    details_.Retranslate();
    jobs_.Retranslate();
    searchBar_->Retranslate();
    if (session_.Filter().partnerID.empty())
        session_.ChoosePartner({}, Tr("<Show all>"));
}

} // namespace qx5
