#pragma once

#include "gui/edi_settings/auto_rules_tree.h"
#include "gui/jobs/autosend_rule_wizard.h"
#include "gui/options/option_sheets.h"

namespace qx5 {

class TAutomationManager;
class TfmEditAutoImport;
class TFm_EditConvRule;

/// The automation rules, listed and edited in a copy that saving hands to the automation manager.
class TfrAutoRules final : public OptionPage {
public:
    /// Edits the rules of `manager`, the program's when null. A test drives the autosend wizard through `runWizard`.
    explicit TfrAutoRules(TAutomationManager* manager = nullptr, AutosendRuleWizard::Runner runWizard = {},
                          AutoRuleFiles files = AutoRuleFiles::OfProgram());
    ~TfrAutoRules() override;

    void BeforeShow(QToolBar& toolBar) override;
    /// Stores the column widths and the sort order.
    void BeforeExit() override;

    /// 0 none, 1 by partner, 2 by rule type.
    void SetGroupBy(int groupBy);
    void SetGroupDescending(bool descending);
    void ShowAliasColumn(bool show);
    void SetAutoExpandWarnings(bool expand);
    /// As a click on the column's header: ascending first, descending on a second click.
    void SortByColumn(int column);
    void OpenDirectoryOfSelected();
    void ClearRejectedFiles();

    QAction& OpenDirectoryAction() const { return *openDir_; }
    QAction& ClearRejectedAction() const { return *clearRejected_; }

    QTreeWidget& List() const { return *list_; }
    const TAutoRules& Rules() const { return rules_; }

    /// Asks which kind of rule to make, and makes it.
    void NewRule();
    /// Runs the autosend wizard for a new rule that sends files directly. False when nothing was made.
    bool NewDirectSendRule();
    /// Asks for the message type, then edits the new EDI import or export rule.
    bool NewConversionRule(TAutoRuleType type);
    /// Copies the selected EDI import or export rule under the alias with "(Copy)", and edits the copy.
    void CopySelected();
    /// The conversion-rule editor is run by this instead, after it is loaded; for tests.
    std::function<int(TFm_EditConvRule&)> runEditor;
    /// Asks for a rule that takes a folder's files as EDI data received from a partner; `run` may drive the dialog.
    bool NewExternalEdiRule(const std::function<int(TfmEditAutoImport&)>& run = {});
    void EditSelected();
    void DeleteSelected();
    void EditIncrementsOfSelected();
    /// Selects the row of the rule.
    void SelectRule(const TAutoRule& rule);

protected:
    void Loaded() override;
    void Saved() override;

private:
    void Rebuild();
    /// The folder that "Open directory" opens; empty for none.
    static Path DirectoryOf(const TAutoRule& rule);
    TAutoRule* SelectedRule() const;
    void UpdateActions();
    /// False, after saying why, when the pattern's folder is the partner's outgoing folder.
    bool FitsPartner(const AutosendRule& wanted);
    bool EditConversion(TAutoRule& rule);
    bool AddEditedRule(TAutoRule rule);

    TAutomationManager* Manager() const;

    TAutomationManager* manager_;
    AutosendRuleWizard::Runner runWizard_;
    TAutoRules rules_;
    AutoRulesTree* list_;
    QAction* create_;
    QAction* edit_;
    QAction* delete_;
    QAction* increments_;
    QAction* copy_;
    QAction* openDir_;
    QAction* clearRejected_;
    QAction* alias_;
    QAction* autoExpand_;
    std::vector<QAction*> groupBy_;
    QAction* ascending_;
    QAction* descending_;
};

/// The page of the rules, at the top of the settings, while the automation runs.
OptionSheet AutoRulesOptionSheet();

} // namespace qx5
