#pragma once

#include "edi/messages/vda/vda_prefs.h"
#include "gui/options/option_sheets.h"

#include <optional>

class QComboBox;
class QLineEdit;

namespace qx5 {

/// Our own addresses as printouts show them: the default identity and any further ones that print rules pick. The
/// page edits the identity store directly; an identity's edits stay on screen until they are stored.
class TfrEDIOpt_CompInfo final : public OptionPage {
public:
    /// Asks for the name of a new identity; none when cancelled. A test answers in its place.
    using AskName = std::function<std::optional<std::string>(QWidget* owner)>;

    explicit TfrEDIOpt_CompInfo(AskName askName = {});

    void BeforeShow(QToolBar& toolBar) override;

    /// Shows another identity, after asking about edits that are not stored.
    void ChooseIdentity(int index);
    void AddIdentity();
    void DeleteIdentity();

    int SelectedID() const { return selectedID_; }
    QComboBox& Identities() const { return *identity_; }
    QAction& AddAction() const { return *add_; }
    QAction& DeleteAction() const { return *delete_; }

protected:
    void Loaded() override;
    void Saved() override;

private:
    enum class Pending { stored, dropped, cancelled };
    /// The question about unsaved edits: Yes stores them, No drops them, Cancel stops what was asked.
    Pending AskAboutPending();
    void UpdateIdentities();
    TVDAPrefs_Adress Edits() const;
    void StoreEdits();

    AskName askName_;
    QLineEdit* name1_;
    QLineEdit* name2_;
    QLineEdit* street_;
    QLineEdit* city_;
    QLineEdit* extra_;
    QLineEdit* fax_;
    QLineEdit* shortAddress_;
    QComboBox* identity_;
    QAction* add_;
    QAction* delete_;
    int selectedID_ = 0;
    bool updating_ = false;
};

/// The group of the pages with what printouts add to the messages, below the EDI options.
OptionSheet PrintInfoOptionSheet();
OptionSheet OwnAddressesOptionSheet();

} // namespace qx5
