#pragma once

#include <QObject>
#include <string>

class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;

namespace qx5 {

class AnalyserSession;
class TranslatedTexts;

/// The search on the analyser's tool bar: the partner filter with a menu of the protocol's partners, the search
/// edit, which offers the names of the files loaded, and the switch between a search by id and by file name. What it
/// asks for is the session's to do.
class AnalyserSearchBar final : public QObject {
public:
    AnalyserSearchBar(QToolBar& tools, AnalyserSession& session, TranslatedTexts& texts);

    std::string Text() const;
    /// Shows a search by id for `ids`.
    void ShowIdSearch(const std::string& ids);
    void ClearText();
    void ShowPartner(const std::string& caption);
    /// Offers the names of the files that the protocol loaded holds.
    void OfferFileNames();
    /// Lists the protocol's partners anew where it knows more of them than the menu.
    void UpdatePartnerMenu();
    /// The protocol is gone, and its partners with it.
    void ForgetPartners();
    void Retranslate();

private:
    void ToggleSearchMode();

    AnalyserSession& session_;
    bool idSearchMode_ = false;
    std::size_t lastPartnerCount_ = 0;
    QToolButton* partnerButton_;
    QMenu* partnerMenu_;
    QLineEdit* search_;
    QToolButton* searchMode_;
};

} // namespace qx5
