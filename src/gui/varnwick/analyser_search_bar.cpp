/*
 * Turns what the operator does on the tool bar into calls on the session, whose filter records
 * what is searched. Return starts a search by ID or file name, emptying the edit ends it, and a
 * menu item picks a partner. In the other direction, the public methods bring texts, completions
 * and menu items up to date. idSearchMode_ ties the button's caption, the completion, the
 * validator and the kind of search together, so it changes only in ToggleSearchMode.
 */
#include "gui/varnwick/analyser_search_bar.h"

#include "gui/varnwick/analyser_session.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/text_list_model.h"
#include "gui/widgets/translated_texts.h"
#include "platform/format.h"

#include <QActionGroup>
#include <QCompleter>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace qx5 {

using namespace analysis;

AnalyserSearchBar::AnalyserSearchBar(QToolBar& tools, AnalyserSession& session, TranslatedTexts& texts)
    : QObject(&tools), session_(session), partnerButton_(new QToolButton(&tools)),
      partnerMenu_(new QMenu(partnerButton_)), search_(new QLineEdit(&tools)), searchMode_(new QToolButton(&tools)) {
    partnerButton_->setObjectName("aedtPartnerFilter");
    texts.Tip(partnerButton_, TrNoop("Partner filter"));
    partnerButton_->setIcon(Icon(Ico::filter));
    partnerButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    partnerButton_->setMinimumWidth(200);
    partnerButton_->setMenu(partnerMenu_);
    partnerButton_->setPopupMode(QToolButton::InstantPopup);
    tools.addWidget(partnerButton_);

    search_->setObjectName("aedtFilter");
    texts.Tip(search_, TrNoop("Search for ID or file name"));
    search_->setFixedWidth(350);
    search_->setClearButtonEnabled(true);
    auto* completer = new QCompleter(new TextListModel(search_), search_);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    search_->setCompleter(completer);
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        session_.SearchJobs(idSearchMode_ ? AnalyserSession::SearchKind::Id : AnalyserSession::SearchKind::File,
                            search_->text().toStdString());
    });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Changes made by code arrive here too. The filter test prevents a loop: ClearSearch
        // empties the filter before it clears the text, so a change reported from there finds
        // nothing left to clear.
        if (text.isEmpty() && session_.Filter().ExistsIdOrFileInJob())
            session_.ClearSearch();
    });
    tools.addWidget(search_);
    connect(searchMode_, &QToolButton::clicked, this, [this] { ToggleSearchMode(); });
    tools.addWidget(searchMode_);
}

std::string AnalyserSearchBar::Text() const {
    return search_->text().toStdString();
}

void AnalyserSearchBar::ShowIdSearch(const std::string& ids) {
    // The mode goes first, because ToggleSearchMode puts a text of its own into the edit and would
    // overwrite the IDs.
    if (!idSearchMode_)
        ToggleSearchMode();
    search_->setText(Q(ids));
}

void AnalyserSearchBar::ClearText() {
    search_->clear();
}

void AnalyserSearchBar::ShowPartner(const std::string& caption) {
    partnerButton_->setText(Q(Format(Tr("Partner: %s"), caption)));
}

void AnalyserSearchBar::OfferFileNames() {
    if (auto* completer = search_->completer())
        static_cast<TextListModel*>(completer->model())->SetTexts(session_.Protocol().sources.Names());
}

void AnalyserSearchBar::ForgetPartners() {
    // Without the reset, a next protocol with as many partners as the last, say 3 and 3, would
    // pass for unchanged in UpdatePartnerMenu and find its menu empty.
    lastPartnerCount_ = 0;
    partnerMenu_->clear();
}

void AnalyserSearchBar::Retranslate() {
    searchMode_->setText(Q(idSearchMode_ ? Tr("ID search") : Tr("File search")));
}

void AnalyserSearchBar::ToggleSearchMode() {
    const TFilter& filter = session_.Filter();
    idSearchMode_ = !idSearchMode_;
    searchMode_->setText(Q(idSearchMode_ ? Tr("ID search") : Tr("File search")));
    search_->completer()->setCompletionMode(idSearchMode_ ? QCompleter::UnfilteredPopupCompletion
                                                          : QCompleter::PopupCompletion);
    // An id has digits only; a file name may hold anything.
    search_->setValidator(idSearchMode_ ? new QRegularExpressionValidator(QRegularExpression("[0-9]*"), search_)
                                        : nullptr);
    // After a file search the filter can hold both the file name and the IDs of its jobs, so those
    // are not shown as an ID search. Replacing a text by an empty one reaches the textChanged
    // handler, which ends the search of the other mode.
    if (idSearchMode_)
        search_->setText(filter.ExistsGPID() && !filter.ExistsFileInJob() ? Q(GPIDToString(filter.gpids.front()))
                                                                          : QString());
    else
        search_->setText(Q(filter.fileInJob));
    search_->selectAll();
}

void AnalyserSearchBar::UpdatePartnerMenu() {
    const TProtocolPartnerList& known = session_.Protocol().partners;
    if (known.Count() == lastPartnerCount_)
        return; // asked for each new job: most bring no partner
    const auto partners = known.Partners();
    lastPartnerCount_ = partners.size();
    std::vector<std::pair<std::string, std::string>> named; // name, key code
    for (const auto& [keyCode, name] : partners) {
        const std::string shown = session_.PartnerIDToName(keyCode);
        // A partner with no name beyond its key code is left out but still counted. With 5
        // partners of which 2 have names, the menu lists 2, and lastPartnerCount_ is 5.
        if (!shown.empty() && shown != keyCode)
            named.emplace_back(shown, keyCode);
    }
    std::ranges::sort(named);
    partnerMenu_->clear();
    auto* group = new QActionGroup(partnerMenu_);
    const auto add = [&](const std::string& caption, const std::string& keyCode) {
        QAction* item = partnerMenu_->addAction(Q(caption));
        item->setCheckable(true);
        // The item for all partners has an empty key code, which matches the filter when no
        // partner is chosen.
        item->setChecked(keyCode == session_.Filter().partnerID);
        group->addAction(item);
        connect(item, &QAction::triggered, this,
                [this, keyCode, caption] { session_.FilterPartner(keyCode, caption); });
    };
    add(Tr("<Show all>"), {});
    for (const auto& [name, keyCode] : named)
        add(name, keyCode);
}

} // namespace qx5
