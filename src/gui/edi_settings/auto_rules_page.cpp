/*
 * Shows the automation rules as a tree and lets the operator create, edit, copy, delete and switch
 * them. The page works on its own copy in rules_: Loaded clones it from the manager, the commands
 * change it and call Changed, and Saved hands a clone back. The tree displays that copy, so a
 * command that alters a rule also renews or adds its row. UpdateActions then fits the commands to
 * the selected rule. Grouping, sorting and column choices go through the tree and do not mark the
 * rules as changed.
 */
#include "gui/edi_settings/auto_rules_page.h"

#include "automation/automation_manager.h"
#include "common/dialogs/my_windows.h"
#include "common/partners/partner_db.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/edi_settings/auto_import_dialog.h"
#include "gui/edi_settings/auto_increments_dialog.h"
#include "gui/edi_settings/conv_rule_editor.h"
#include "gui/edi_settings/create_rule_dialog.h"
#include "gui/widgets/desktop_open.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/files.h"
#include "platform/format.h"

#include <QActionGroup>
#include <QMenu>
#include <QShortcut>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {

TfrAutoRules::TfrAutoRules(TAutomationManager* manager, AutosendRuleWizard::Runner runWizard, AutoRuleFiles files)
    : manager_(manager), runWizard_(std::move(runWizard)), list_(new AutoRulesTree(rules_, std::move(files), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    create_ = new QAction(Icon(Ico::add), Q(Tr("Create new rule")), this);
    edit_ = new QAction(Icon(Ico::edit), Q(Tr("Edit rule")), this);
    delete_ = new QAction(Icon(Ico::remove), Q(Tr("Delete rule")), this);
    copy_ = new QAction(Icon(Ico::copy), Q(Tr("Copy selected rule")), this);
    connect(copy_, &QAction::triggered, this, &TfrAutoRules::CopySelected);
    increments_ = new QAction(Q(Tr("Edit mapping auto increments")), this);
    openDir_ = new QAction(Icon(Ico::folderOpen), Q(Tr("Open source directory in Windows Explorer")), this);
    clearRejected_ = new QAction(Q(Tr("Clear list of rejected files")), this);
    connect(create_, &QAction::triggered, this, &TfrAutoRules::NewRule);
    connect(edit_, &QAction::triggered, this, &TfrAutoRules::EditSelected);
    connect(delete_, &QAction::triggered, this, &TfrAutoRules::DeleteSelected);
    connect(increments_, &QAction::triggered, this, &TfrAutoRules::EditIncrementsOfSelected);
    connect(openDir_, &QAction::triggered, this, &TfrAutoRules::OpenDirectoryOfSelected);
    connect(clearRejected_, &QAction::triggered, this, &TfrAutoRules::ClearRejectedFiles);
    // Enter edits and Delete deletes while the list has the focus.
    for (const auto& [key, action] :
         {std::pair{Qt::Key_Return, edit_}, {Qt::Key_Enter, edit_}, {Qt::Key_Delete, delete_}})
        connect(new QShortcut(QKeySequence(key), list_, nullptr, nullptr, Qt::WidgetShortcut), &QShortcut::activated,
                action, &QAction::trigger);

    // The context menu.
    const auto separator = [this] {
        auto* action = new QAction(this);
        action->setSeparator(true);
        return action;
    };
    auto* groupMenu = new QMenu(Q(Tr("Group by")), this);
    auto* groups = new QActionGroup(this);
    // The position in this list is the grouping mode: the size before each push_back gives 0 for
    // none, 1 for partner and 2 for type. Reordering the captions would change the meaning of the
    // stored setting.
    for (const char* caption : {TrNoop("(None)"), TrNoop("Partner"), TrNoop("Type")}) {
        QAction* item = groupMenu->addAction(Q(Tr(caption)));
        item->setCheckable(true);
        groups->addAction(item);
        const int mode = static_cast<int>(groupBy_.size());
        connect(item, &QAction::triggered, this, [this, mode] { SetGroupBy(mode); });
        groupBy_.push_back(item);
    }
    groupMenu->addSeparator();
    // A second exclusive group, so that the direction can be ticked independently of the grouping
    // mode.
    auto* orders = new QActionGroup(this);
    ascending_ = groupMenu->addAction(Q(Tr("Ascending")));
    descending_ = groupMenu->addAction(Q(Tr("Descending")));
    for (QAction* item : {ascending_, descending_}) {
        item->setCheckable(true);
        orders->addAction(item);
    }
    // The menu items react to triggered, which setChecked does not emit. The setters can therefore
    // update the ticks without calling themselves again.
    connect(ascending_, &QAction::triggered, this, [this] { SetGroupDescending(false); });
    connect(descending_, &QAction::triggered, this, [this] { SetGroupDescending(true); });
    auto* columnsMenu = new QMenu(Q(Tr("Show columns")), this);
    alias_ = columnsMenu->addAction(Q(Tr("Alias")));
    alias_->setCheckable(true);
    connect(alias_, &QAction::triggered, this, [this](bool on) { ShowAliasColumn(on); });
    autoExpand_ = new QAction(Q(Tr("Auto expand rules with warnings")), this);
    autoExpand_->setCheckable(true);
    connect(autoExpand_, &QAction::triggered, this, [this](bool on) { SetAutoExpandWarnings(on); });
    // With this policy the list's own actions form its context menu, in the order in which they
    // are added below.
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    list_->addActions({edit_, increments_, openDir_, clearRejected_, separator(), create_, separator(),
                       groupMenu->menuAction(), columnsMenu->menuAction(), autoExpand_});
    // The ticks start from the stored settings; from then on the setters keep them in step.
    groupBy_[static_cast<std::size_t>(AutoRulesGroupBy())]->setChecked(true);
    (Settings().Get(kAutoRulesGroupSort) == 1 ? descending_ : ascending_)->setChecked(true);
    alias_->setChecked(Settings().Get(kAutoRulesColAlias));
    autoExpand_->setChecked(Settings().Get(kAutoRulesAutoExpand));

    connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
        TAutoRule* rule = list_->RuleOf(row);
        // The signal also fires while the tree is being filled and for other columns. Without
        // these tests, building the rows would mark the page as changed.
        if (list_->Filling() || column != 0 || !rule || !AutoRulesTree::IsRuleRow(*row))
            return;
        rule->active = row->checkState(0) == Qt::Checked;
        Changed();
    });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) {
        // Group headings and detail rows keep their normal double-click behaviour and open no
        // editor.
        if (AutoRulesTree::IsRuleRow(*row))
            EditSelected();
    });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
}

TfrAutoRules::~TfrAutoRules() = default;

void TfrAutoRules::BeforeShow(QToolBar& toolBar) {
    AddToolSeparator(toolBar);
    for (QAction* action : {create_, copy_, edit_, delete_})
        AddToolButton(toolBar, *action);
}

void TfrAutoRules::BeforeExit() {
    list_->StoreLayout();
}

// A manager passed to the constructor takes precedence over the global one. The result can be
// null, which Loaded and Saved check.
TAutomationManager* TfrAutoRules::Manager() const {
    return manager_ ? manager_ : AutoManager();
}

void TfrAutoRules::Loaded() {
    list_->LoadSortOrder();
    // Edits go to this clone, so the manager's rules stay as they are until Saved. Without a
    // manager the page starts with an empty set.
    rules_ = Manager() ? Manager()->CloneRules() : TAutoRules();
    Rebuild();
    list_->LoadColumnWidths();
}

void TfrAutoRules::Saved() {
    if (!Manager())
        return;
    // The manager gets a clone of its own, and the page then takes a fresh copy of what the
    // manager holds. Rule pointers taken before this point are no longer valid, hence the rebuild.
    Manager()->UpdateAndSave(rules_.Clone());
    rules_ = Manager()->CloneRules();
    Rebuild();
}

void TfrAutoRules::Rebuild() {
    list_->Rebuild();
    // A rebuild can change the current row, so the commands are checked again.
    UpdateActions();
}

void TfrAutoRules::SetGroupBy(int groupBy) {
    list_->SetGroupBy(groupBy);
    // The tick follows the mode read back from the settings, not the argument, so it shows what is
    // in effect.
    groupBy_[static_cast<std::size_t>(AutoRulesGroupBy())]->setChecked(true);
    UpdateActions();
}

void TfrAutoRules::SetGroupDescending(bool descending) {
    list_->SetGroupDescending(descending);
    (descending ? descending_ : ascending_)->setChecked(true);
}

void TfrAutoRules::ShowAliasColumn(bool show) {
    list_->ShowAliasColumn(show);
    alias_->setChecked(show);
    UpdateActions();
}

void TfrAutoRules::SetAutoExpandWarnings(bool expand) {
    list_->SetAutoExpandWarnings(expand);
    autoExpand_->setChecked(expand);
    UpdateActions();
}

void TfrAutoRules::SortByColumn(int column) {
    list_->SortByColumn(column);
}

// Null without a current rule. The pointer leads to the page's working copy, so changes through it
// need Changed(), and it must not be kept across Saved.
TAutoRule* TfrAutoRules::SelectedRule() const {
    return list_->RuleOf(list_->currentItem());
}

void TfrAutoRules::SelectRule(const TAutoRule& rule) {
    list_->SelectRule(rule);
}

// Accepts an empty selection: the type tests below include the null test, so rule is dereferenced
// only when there is one.
void TfrAutoRules::UpdateActions() {
    const TAutoRule* rule = SelectedRule();
    edit_->setEnabled(rule != nullptr);
    delete_->setEnabled(rule != nullptr);
    const bool convertsEdi = rule && (rule->GetRuleType() == TAutoRuleType::arEDIImport ||
                                      rule->GetRuleType() == TAutoRuleType::arEDIExport);
    increments_->setVisible(convertsEdi);
    // The counters belong to a mapping, so the command is greyed out for a conversion rule that
    // names none yet.
    increments_->setEnabled(convertsEdi && !rule->convRule.empty());
    copy_->setEnabled(convertsEdi);
    const bool imports = rule && rule->GetRuleType() == TAutoRuleType::arEDIImport;
    clearRejected_->setVisible(imports);
    clearRejected_->setEnabled(imports);
    const bool exports = rule && rule->GetRuleType() == TAutoRuleType::arEDIExport;
    const QString caption =
        Q(exports ? Tr("Open target directory in Windows Explorer") : Tr("Open source directory in Windows Explorer"));
    // One action serves both directions. An export rule opens its target folder, other rules their
    // source folder.
    openDir_->setText(caption);
    openDir_->setToolTip(caption);
    const Path folder = rule ? DirectoryOf(*rule) : Path();
    // The folder is looked up on disk at each update, so the command is greyed out for a path that
    // doesn't exist.
    openDir_->setEnabled(!folder.empty() && DirectoryExists(folder));
}

// An export rule has only a target file name, so "C:\out\inv.txt" gives "C:\out". A custom rule
// has no folder and gives an empty path, which callers take as nothing to open.
Path TfrAutoRules::DirectoryOf(const TAutoRule& rule) {
    std::string folder;
    switch (rule.GetRuleType()) {
    case TAutoRuleType::arEDIExport: folder = Path(rule.targetFilename).parent_path().string(); break;
    case TAutoRuleType::arCustom: break;
    default: folder = rule.sourceDir;
    }
    // Removes trailing separators, so "C:\in\" becomes "C:\in". The size test keeps a lone "/"
    // from turning into an empty path.
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

void TfrAutoRules::OpenDirectoryOfSelected() {
    const QTreeWidgetItem* row = list_->currentItem();
    if (!row || !AutoRulesTree::IsRuleRow(*row))
        return;
    // RuleOf is dereferenced without a test here because the row has just been confirmed as a rule
    // row.
    if (const Path folder = DirectoryOf(*list_->RuleOf(row)); !folder.empty())
        OpenOnDesktop(*this, folder, Tr("No file manager is set up on this desktop to show the folder."));
}

void TfrAutoRules::ClearRejectedFiles() {
    if (list_->Files().clearRejected)
        list_->Files().clearRejected();
    MyWin().ShowMessage(Tr("List of rejected files cleared. All files will be tested again during the next import "
                           "cycle."));
    const TAutoRule* selected = SelectedRule();
    // The rebuild replaces the rows, so the selected rule is remembered by its number and looked
    // up again afterwards.
    const int uid = selected ? selected->InternalUID() : -1;
    Rebuild();
    if (const TAutoRule* rule = rules_.GetRuleByUID(uid))
        SelectRule(*rule);
}

void TfrAutoRules::NewRule() {
    const std::optional<int> choice = MyWin().QueryOptions(
        {Tr("New automation rule"),
         Tr("Select what kind of rule you want to create"),
         {},
         {TModalResult::mrCancel},
         TMsgDlgType::mtConfirmation},
        {{Tr("Send files directly"), Tr("Send files directly to a partner"), 0},
         {Tr("Import outbound EDI data"), Tr("Import outbound EDI data into the EDI outbox"), 1},
         {Tr("Export received EDI data"), Tr("Export received EDI data from the EDI inbox"), 2},
         {Tr("Externally received EDI data"), Tr("Import externally received EDI data into the EDI inbox"), 3}});
    // The numbers are those given to the options above. Cancel leaves the optional empty, which
    // equals none of them, so nothing is created.
    if (choice == 0)
        NewDirectSendRule();
    else if (choice == 1 || choice == 2)
        NewConversionRule(choice == 1 ? TAutoRuleType::arEDIImport : TAutoRuleType::arEDIExport);
    else if (choice == 3)
        NewExternalEdiRule();
}

bool TfrAutoRules::NewConversionRule(TAutoRuleType type) {
    TfmCreateConvRuleDlg kind(this);
    // The type was already picked in the options box, so the dialog is told to skip that step and
    // asks only for the message type.
    kind.FAutoRuleType = type;
    kind.FSkipType = true;
    if (kind.exec() != QDialog::Accepted)
        return false;
    TAutoRule rule({.sourceMsgType = kind.FMessageType});
    rule.SetRuleType(type);
    rule.sourceMsgType = kind.FMessageType;
    // The new rule is still a local value here and joins the list only if its editor is accepted.
    return AddEditedRule(std::move(rule));
}

// The editor receives a pointer to the caller's rule together with the page's whole set. The
// result is true only when it was accepted.
bool TfrAutoRules::EditConversion(TAutoRule& rule) {
    TFm_EditConvRule editor(this);
    editor.rule = &rule;
    editor.Rules = &rules_;
    const std::string msgID =
        rule.GetRuleType() == TAutoRuleType::arEDIImport ? rule.GetTargetDataType() : rule.sourceMsgType;
    // A runEditor, if set, stands in for the modal call. It gets an editor that is already loaded,
    // which is why Load is called separately in that branch.
    return (runEditor ? (editor.Load(msgID), runEditor(editor)) : editor.ShowModal(msgID)) == QDialog::Accepted;
}

// Takes the rule by value and adds it only after the editor was accepted, so a cancelled rule
// leaves no trace in the set or the tree.
bool TfrAutoRules::AddEditedRule(TAutoRule rule) {
    if (!EditConversion(rule))
        return false;
    TAutoRule& added = rules_.AddRule(std::move(rule));
    // The row is made from the rule as stored in rules_, not from the argument, which has been
    // moved from. Making it current also updates the commands.
    list_->setCurrentItem(list_->AddRow(added));
    Changed();
    return true;
}

void TfrAutoRules::CopySelected() {
    const TAutoRule* selected = SelectedRule();
    // Copying is limited to the two conversion types, the same condition under which UpdateActions
    // enables the command.
    if (!selected || (selected->GetRuleType() != TAutoRuleType::arEDIImport &&
                      selected->GetRuleType() != TAutoRuleType::arEDIExport))
        return;
    TAutoRule copy;
    copy.Assign(*selected);
    // A rule with the alias "Invoices" is offered as "Invoices (Copy)". The copy goes through the
    // editor like a new rule, so cancelling discards it.
    copy.alias = Format("%s %s", selected->alias, Tr("(Copy)"));
    AddEditedRule(std::move(copy));
}

// The run argument replaces the modal exec() when given; its return value is judged in the same
// way.
bool TfrAutoRules::NewExternalEdiRule(const std::function<int(TfmEditAutoImport&)>& run) {
    TfmEditAutoImport dialog(this);
    dialog.Load(TAutoRule());
    if ((run ? run(dialog) : dialog.exec()) != QDialog::Accepted)
        return false;
    TAutoRule rule;
    // Source and target type make this an import into the EDI inbox. The dialog's Store does not
    // set them, so they are filled in here.
    rule.sourceType = TRuleSourceType::stFile;
    rule.targetType = TRuleTargetType::ttEDIInbox;
    dialog.Store(rule);
    TAutoRule& added = rules_.AddRule(std::move(rule));
    list_->setCurrentItem(list_->AddRow(added));
    Changed();
    return true;
}

// Checks what the wizard returned before a rule is made or altered. False for a partner that can't
// be created, and, after an error message, for a search in the partner's own outgoing directory.
bool TfrAutoRules::FitsPartner(const AutosendRule& wanted) {
    const std::unique_ptr<TPartnerDB> partner = Partners().CreatePartnerInstance(wanted.partner);
    if (!partner)
        return false;
    const AutosendSearch search = SplitSearchPattern(wanted.pattern);
    std::string outgoing = partner->GetDirOutgoing();
    // Both paths are brought to one form before the comparison: an outgoing "C:/out" becomes
    // "C:\out\" and so matches a search directory of "C:\out\". An empty path gets no separator,
    // as that would turn it into the root.
    if (!outgoing.empty() && outgoing.back() != '\\' && outgoing.back() != '/')
        outgoing += '\\';
    if (!search.directory.empty() &&
        SameText(ReplaceAll(outgoing, "/", "\\"), ReplaceAll(search.directory, "/", "\\"))) {
        MyWin().ShowError(Tr("The search directory can not be the same as the partners outgoing directory!"));
        return false;
    }
    return true;
}

bool TfrAutoRules::NewDirectSendRule() {
    AutosendRule wanted;
    // The wizard fills a separate value, and the partner check runs before AddRule, so a refusal
    // leaves the rules as they were.
    if (!AutosendRuleWizard::AddEntry(this, wanted, runWizard_) || !FitsPartner(wanted))
        return false;
    const AutosendSearch search = SplitSearchPattern(wanted.pattern);
    TAutoRule& rule = rules_.AddRule(TAutoRule({.sourceType = TRuleSourceType::stFile,
                                                .sourceDir = search.directory,
                                                .sourceMask = search.mask,
                                                .delay = wanted.delay,
                                                .targetType = TRuleTargetType::ttOutbound,
                                                .targetKeyCode = wanted.partner}));
    list_->setCurrentItem(list_->AddRow(rule));
    Changed();
    return true;
}

// Picks the editor by rule type: conversions, external EDI imports and direct sending have one
// each. For other types nothing happens.
void TfrAutoRules::EditSelected() {
    TAutoRule* rule = SelectedRule();
    if (rule &&
        (rule->GetRuleType() == TAutoRuleType::arEDIImport || rule->GetRuleType() == TAutoRuleType::arEDIExport)) {
        // The editor is given the rule inside rules_, not a copy of it.
        if (!EditConversion(*rule))
            return;
        // Rebuild renews the rows from rules_ and leaves the rules in place, so the pointer can
        // still be used to select the edited one.
        Rebuild();
        SelectRule(*rule);
        Changed();
        return;
    }
    if (rule && rule->GetRuleType() == TAutoRuleType::arExternalEDI) {
        TfmEditAutoImport dialog(this);
        dialog.Load(*rule);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // Only the fields of the form are overwritten, so the rule keeps its place in the set and
        // its remaining settings.
        dialog.Store(*rule);
        Rebuild();
        SelectRule(*rule);
        Changed();
        return;
    }
    if (!rule || rule->GetRuleType() != TAutoRuleType::arDirectSend)
        return;
    // The wizard works on this separate value, with folder and mask joined into one pattern.
    // Cancelling it or failing the partner check leaves the rule untouched.
    AutosendRule wanted{rule->targetKeyCode, JoinSearchPattern({rule->sourceDir, rule->sourceMask}), rule->delay};
    if (!AutosendRuleWizard::EditEntry(this, wanted, runWizard_) || !FitsPartner(wanted))
        return;
    // The pattern is split back into the two fields that the rule stores.
    const AutosendSearch search = SplitSearchPattern(wanted.pattern);
    rule->targetKeyCode = wanted.partner;
    rule->delay = wanted.delay;
    rule->sourceDir = search.directory;
    rule->sourceMask = search.mask;
    Rebuild();
    SelectRule(*rule);
    Changed();
}

void TfrAutoRules::DeleteSelected() {
    const TAutoRule* rule = SelectedRule();
    if (!rule)
        return;
    // Only a Yes deletes; closing the question keeps the rule.
    if (MyWin().MessageDialog({{},
                               Format(Tr("Are you sure you want to delete the rule \"%s\"?"), rule->GetAlias()),
                               {},
                               {TModalResult::mrYes, TModalResult::mrNo},
                               TMsgDlgType::mtConfirmation}) != TModalResult::mrYes)
        return;
    // The rule is gone after this call and the pointer must not be used again; its alias was read
    // earlier, for the question.
    list_->DeleteRule(*rule);
    UpdateActions();
    Changed();
}

void TfrAutoRules::EditIncrementsOfSelected() {
    if (const TAutoRule* rule = SelectedRule()) {
        // The dialog writes the counters itself on its OK. They are settings and not part of the
        // rule, so Changed() is not called and saving the page has no bearing on them.
        TDlg_SetAutoIncr dialog(this);
        dialog.SetAllIncrements(*rule);
    }
}

OptionSheet AutoRulesOptionSheet() {
    // The captions are functions, so they are translated when asked for and not when the sheet is
    // registered. The sheet is offered only while a global manager exists, and the page created
    // here then uses that one.
    return {.id = "AutoRules",
            .caption = [] { return Tr("Automated processing"); },
            .treeCaption = [] { return Tr("Automation"); },
            .image = Ico::tools,
            .offered = [] { return AutoManager() != nullptr; },
            .createFrame = [] { return std::make_unique<TfrAutoRules>(); }};
}

} // namespace qx5
