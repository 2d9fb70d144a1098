#pragma once

#include "email/mail_config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QWidget>

namespace qx5 {

/// Edits one mail rule: the event and whose files it is about, who gets the mail, and the mail itself.
class TfrEditMailRule final : public QWidget {
public:
    explicit TfrEditMailRule(const TMailSaver& saver, QWidget* parent = nullptr);

    /// Takes the rule's values; `UpdateFrame` then shows them.
    void SetFromRule(const TMailRule& rule);
    /// Fills the partner and recipient edits from what is chosen.
    void UpdateFrame();
    /// Puts the edited values into `rule`.
    void UpdateRule(TMailRule& rule) const;
    /// The chosen partners; those no longer known are left out once the frame has shown them.
    const std::vector<std::string>& GetPartnerKeyCodes() const { return keyCodes_; }

private:
    TEventMatchType ChosenMatch() const;
    void MatchChanged();
    void ShowPartners();
    void ShowReceivers();
    void ChoosePartners();
    void ChooseReceivers();
    void BuildMessageMenu();
    void EnableMessageMenu();

    const TMailSaver& saver_;
    QComboBox cbxRuleType;
    QComboBox cbxAdrType;
    QLineEdit sedtPartnersOrPattern;
    QToolButton partnersButton_;
    QLineEdit sedtReceiver;
    QToolButton receiverButton_;
    QCheckBox chbAttachFiles;
    QLineEdit edtSubject;
    QPlainTextEdit memoMessage;
    QMenu popupMessage;
    QAction* undo_ = nullptr;
    QAction* cut_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* paste_ = nullptr;
    QAction* delete_ = nullptr;

    std::vector<std::string> keyCodes_;
    std::string pattern_;
    TEventMatchType shownMatch_ = TEventMatchType::emtIncludePartners; ///< what the partner edit shows now
    std::vector<std::int32_t> receiverIds_;
};

/// The names of the partners with these key codes, sorted without regard to case; unknown key codes are left out.
std::vector<std::string> SortedPartnerNames(const std::vector<std::string>& keyCodes);
/// The same for the recipients with these ids.
std::vector<std::string> SortedReceiverNames(const TMailSaver& saver, const std::vector<std::int32_t>& ids);

} // namespace qx5
