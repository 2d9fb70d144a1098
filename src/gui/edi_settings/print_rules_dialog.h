#pragma once

#include "edi/messages/vda/print_rules.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

namespace qx5 {

class TPrnFrameQX5;

/// Lets the operator pick one of the own identities; none when cancelled. Position 0 is the default identity.
/// Empty while no identity dialog is registered: the dialog then offers no "Change".
using SelectIdentity = std::function<std::optional<int>(QWidget* owner, int current)>;
SelectIdentity& IdentityPicker();

/// Edits the print rules of one settings section: the default rule and the rules that pick a printer and identity
/// by a field's value. Nothing is stored before OK, and OK stores nothing when nothing changed.
class TfmPrintRulesDlg final : public QDialog {
public:
    /// True when the operator closed the dialog with OK.
    static bool Execute(const std::string& section, QWidget* parent = nullptr);

    explicit TfmPrintRulesDlg(const std::string& section, QWidget* parent = nullptr);
    ~TfmPrintRulesDlg() override;

    QListWidget& Rules() const { return *lbRules_; }
    QString IdentityText() const;
    const TPrintRules& PrintRules() const { return rules_; }

    /// Selects an entry, 0 being the default rule, and shows its printer.
    void SelectEntry(int index);
    void AddRule(const std::string& field, const std::string& value);
    void EditSelected(const std::string& field, const std::string& value);
    void DeleteSelected();
    void SetIdentityOfSelected(int position);
    /// Stores the rules when they differ from those read.
    void accept() override;

private:
    void UpdateListBox();
    void lbRulesClick();
    void PrnFrame1PrinterChanged();
    TPrintRule* SelectedRule();
    void AskToAdd();
    void AskToEdit();
    void AskForIdentity();

    TPrintRules rules_;
    TPrintRules stored_;
    QListWidget* lbRules_;
    QLabel* lblIdentity_;
    QPushButton* change_;
    TPrnFrameQX5* PrnFrameQX51;
    bool refreshing_ = false;
};

} // namespace qx5
