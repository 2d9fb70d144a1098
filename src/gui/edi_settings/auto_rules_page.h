#pragma once

#include "automation/auto_rules.h"
#include "filterengine/poller/inaccessible_files.h"
#include "gui/jobs/autosend_rule_wizard.h"
#include "gui/options/option_sheets.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace qx5 {

class TAutomationManager;
class TfmEditAutoImport;
class TFm_EditConvRule;

inline constexpr Setting<int> kAutoRulesGroupBy{"GUI|Main|Window|AutoRules|GroupBy", 2, TSettingMode::smUser};
inline constexpr Setting<int> kAutoRulesGroupSort{"GUI|Main|Window|AutoRules|GroupSort", 0, TSettingMode::smUser};
/// The sort column times two, plus one for descending.
inline constexpr Setting<int> kAutoRulesSortBy{"GUI|Main|Window|AutoRules|SortBy", 0, TSettingMode::smUser};
inline constexpr Setting<bool> kAutoRulesColAlias{"GUI|Main|Window|AutoRules|Col_Alias", false, TSettingMode::smUser};
inline constexpr Setting<int> kAutoRulesColAliasWidth{"GUI|Main|Window|AutoRules|Col_Alias_Width", 200,
                                                      TSettingMode::smUser};
inline constexpr Setting<bool> kAutoRulesAutoExpand{"GUI|Main|Window|AutoRules_AutoExpandWarnings", true,
                                                    TSettingMode::smUser};

/// What the page shows of the files below the rules: those that could not be opened, and those that every import
/// rule's filter refused. Empty parts show nothing.
struct AutoRuleFiles {
    std::function<std::vector<TInaccessibleFile>()> polled;   ///< by the file poller of the autosend rules
    std::function<std::vector<TInaccessibleFile>()> imported; ///< by the automatic EDI import
    std::function<std::vector<Path>()> rejected;
    std::function<void()> clearRejected;

    /// Those of the running program.
    static AutoRuleFiles OfProgram();
};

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
    class Row;
    friend class Row;

    void Rebuild();
    void SortAll();
    void ShowSortArrow();
    void LoadColumnWidths();
    void SaveColumnWidths();
    void AddFileRows(QTreeWidgetItem& row, const TAutoRule& rule);
    /// The folder that "Open directory" opens; empty for none.
    static Path DirectoryOf(const TAutoRule& rule);
    QTreeWidgetItem* ParentFor(const TAutoRule& rule);
    QTreeWidgetItem* AddRow(TAutoRule& rule);
    void Fill(QTreeWidgetItem& row, const TAutoRule& rule);
    TAutoRule* RuleOf(const QTreeWidgetItem* row) const;
    TAutoRule* SelectedRule() const;
    void UpdateActions();
    /// False, after saying why, when the pattern's folder is the partner's outgoing folder.
    bool FitsPartner(const AutosendRule& wanted);
    bool EditConversion(TAutoRule& rule);
    bool AddEditedRule(TAutoRule rule);

    TAutomationManager* Manager() const;

    TAutomationManager* manager_;
    AutosendRuleWizard::Runner runWizard_;
    AutoRuleFiles files_;
    TAutoRules rules_;
    std::map<std::string, QTreeWidgetItem*> groups_;
    QTreeWidget* list_;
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
    int sortBy_ = 0;
    std::map<std::string, int> loadedWidths_; ///< by setting path, so that untouched widths are not written
    bool filling_ = false;
};

/// The page of the rules, at the top of the settings, while the automation runs.
OptionSheet AutoRulesOptionSheet();

} // namespace qx5
