#include "gui/edi_settings/auto_rules_page.h"

#include "automation/automation_manager.h"
#include "automation/rule_validity.h"
#include "common/dialogs/my_windows.h"
#include "common/partners/partner_db.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/edi_settings/auto_import_dialog.h"
#include "gui/edi_settings/auto_increments_dialog.h"
#include "gui/edi_settings/conv_rule_editor.h"
#include "gui/edi_settings/create_rule_dialog.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QHeaderView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr int kRuleRole = Qt::UserRole + 1;

std::string PartnerName(const std::string& keyCode) {
    return Partners().KeyCodeToName(keyCode, "<" + Tr("deleted partner") + ">");
}

std::string FileSource(const TAutoRule& rule) {
    return Tr("File: ") + rule.sourceDir + rule.sourceMask;
}

/// The captions, summary and details of a rule's row.
struct RuleTexts {
    std::string source, sourceType = "-", target;
    std::vector<std::string> summary, details;
};

void AddConversion(const TAutoRule& rule, RuleTexts& texts) {
    if (rule.convRule.empty())
        return;
    texts.summary.push_back(Tr("Convert to ") + rule.GetTargetDataType());
    texts.details.push_back(
        Format(Tr("Convert to %s using conversion \"%s\""), rule.GetTargetDataType(), rule.convRule));
}

RuleTexts TextsOf(const TAutoRule& rule) {
    RuleTexts texts;
    const auto ebcdicIn = [&] {
        if (rule.sourceCharset == TCharacterSet::csEBCDIC) {
            texts.summary.push_back("EBCDIC");
            texts.details.push_back(Tr("Convert data from EBCDIC to ASCII"));
        }
    };
    const auto filter = [&](const std::string& name, const char* text) {
        if (!name.empty()) {
            texts.summary.push_back(Tr("Filter"));
            texts.details.push_back(Format(Tr(text), name));
        }
    };
    const auto alias = [&] {
        if (!rule.alias.empty())
            texts.details.push_back(Format(Tr("Alias: %s"), rule.alias));
    };
    switch (rule.GetRuleType()) {
    case TAutoRuleType::arDirectSend:
        texts.source = FileSource(rule);
        texts.target = Tr("Outgoing:") + " " + PartnerName(rule.targetKeyCode);
        if (rule.delay != 0)
            texts.details.push_back(Format(Tr("Delay: %ds"), rule.delay));
        break;
    case TAutoRuleType::arEDIImport:
        texts.source = FileSource(rule);
        texts.sourceType = rule.GetSourceMsgType();
        texts.target = Tr("EDI outbox: ") + PartnerName(rule.targetKeyCode);
        alias();
        ebcdicIn();
        filter(rule.sourceFilter, TrNoop("Apply filter \"%s\""));
        AddConversion(rule, texts);
        break;
    case TAutoRuleType::arEDIExport:
        texts.source = Tr("EDI inbox: ") + PartnerName(rule.sourceKeyCode);
        texts.sourceType = rule.GetSourceMsgType();
        texts.target = Tr("File: ") + rule.targetFilename;
        alias();
        filter(rule.sourceFilter, TrNoop("Apply prefilter \"%s\""));
        AddConversion(rule, texts);
        if (rule.saveAsDefXML) {
            texts.summary.push_back(Tr("Save as XML"));
            texts.details.push_back(Format(Tr("Save using default \"%s\" XML format"), rule.GetTargetDataType()));
        }
        filter(rule.targetFilter, TrNoop("Apply postfilter \"%s\""));
        if (rule.targetCharset == TCharacterSet::csEBCDIC) {
            texts.summary.push_back("EBCDIC");
            texts.details.push_back(Tr("Convert data from ASCII to EBCDIC"));
        }
        break;
    case TAutoRuleType::arExternalEDI:
        texts.source = FileSource(rule);
        texts.target = Tr("EDI inbox: ") + PartnerName(rule.targetKeyCode);
        ebcdicIn();
        filter(rule.sourceFilter, TrNoop("Apply filter \"%s\""));
        break;
    case TAutoRuleType::arCustom: break;
    }
    return texts;
}

std::string GroupCaption(TAutoRuleType type) {
    switch (type) {
    case TAutoRuleType::arEDIImport: return Tr("Import outbound EDI data");
    case TAutoRuleType::arEDIExport: return Tr("Export received EDI data");
    case TAutoRuleType::arExternalEDI: return Tr("Externally received EDI data");
    default: return Tr("Autosend");
    }
}

void ShowCount(QTreeWidgetItem& group) {
    group.setText(0, group.data(0, kRuleRole + 1).toString() + QString(" (%1)").arg(group.childCount()));
}

} // namespace

TfrAutoRules::TfrAutoRules(TAutomationManager* manager, AutosendRuleWizard::Runner runWizard)
    : manager_(manager), runWizard_(std::move(runWizard)), list_(new QTreeWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    list_->setHeaderLabels({Q(Tr("Source")), Q(Tr("Source type")), Q(Tr("Processing")), Q(Tr("Target"))});
    for (const auto& [column, width] : {std::pair{0, 250}, {1, 100}, {2, 125}, {3, 250}})
        list_->header()->resizeSection(column, width);
    list_->setSortingEnabled(false);
    list_->setTextElideMode(Qt::ElideMiddle);
    layout->addWidget(list_);
    create_ = new QAction(Icon(Ico::add), Q(Tr("Create new rule")), this);
    edit_ = new QAction(Icon(Ico::edit), Q(Tr("Edit rule")), this);
    delete_ = new QAction(Icon(Ico::remove), Q(Tr("Delete rule")), this);
    copy_ = new QAction(Icon(Ico::copy), Q(Tr("Copy selected rule")), this);
    connect(copy_, &QAction::triggered, this, &TfrAutoRules::CopySelected);
    increments_ = new QAction(Q(Tr("Edit mapping auto increments")), this);
    connect(create_, &QAction::triggered, this, &TfrAutoRules::NewRule);
    connect(edit_, &QAction::triggered, this, &TfrAutoRules::EditSelected);
    connect(delete_, &QAction::triggered, this, &TfrAutoRules::DeleteSelected);
    connect(increments_, &QAction::triggered, this, &TfrAutoRules::EditIncrementsOfSelected);
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    list_->addActions({edit_, increments_, create_});
    connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
        TAutoRule* rule = RuleOf(row);
        if (filling_ || column != 0 || !rule || row->data(0, kRuleRole).isNull())
            return;
        rule->active = row->checkState(0) == Qt::Checked;
        Changed();
    });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) {
        if (!row->data(0, kRuleRole).isNull())
            EditSelected();
    });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
}

TfrAutoRules::~TfrAutoRules() = default;

void TfrAutoRules::BeforeShow(QToolBar& toolBar) {
    toolBar.addSeparator();
    for (QAction* action : {create_, copy_, edit_, delete_})
        AddToolButton(toolBar, *action);
}

TAutomationManager* TfrAutoRules::Manager() const {
    return manager_ ? manager_ : AutoManager();
}

void TfrAutoRules::Loaded() {
    rules_ = Manager() ? Manager()->CloneRules() : TAutoRules();
    Rebuild();
}

void TfrAutoRules::Saved() {
    if (!Manager())
        return;
    Manager()->UpdateAndSave(rules_.Clone());
    rules_ = Manager()->CloneRules();
    Rebuild();
}

void TfrAutoRules::Rebuild() {
    const QSignalBlocker blocker(list_);
    list_->clear();
    groups_.clear();
    for (TAutoRule& rule : rules_)
        if (rule.GetRuleType() != TAutoRuleType::arCustom)
            AddRow(rule);
    list_->sortItems(0, Qt::AscendingOrder);
    UpdateActions();
}

QTreeWidgetItem* TfrAutoRules::ParentFor(const TAutoRule& rule) {
    const int groupBy = Settings().Get(kAutoRulesGroupBy);
    if (groupBy != 1 && groupBy != 2)
        return nullptr;
    const TAutoRuleType type = rule.GetRuleType();
    std::string key;
    std::string caption;
    if (groupBy == 2) {
        key = std::to_string(static_cast<int>(type));
        caption = GroupCaption(type);
    } else {
        const std::string& partner = type == TAutoRuleType::arEDIExport ? rule.sourceKeyCode : rule.targetKeyCode;
        const bool known = Partners().KeyCodeExists(partner);
        key = known ? partner : "%deleted%";
        caption = known ? Partners().KeyCodeToName(partner) : "<" + Tr("Unknown or deleted partner") + ">";
    }
    QTreeWidgetItem*& group = groups_[key];
    if (!group) {
        group = new QTreeWidgetItem(list_);
        group->setData(0, kRuleRole + 1, Q(caption));
        group->setFirstColumnSpanned(true);
        QFont bold = group->font(0);
        bold.setBold(true);
        group->setFont(0, bold);
        group->setExpanded(true);
    }
    return group;
}

QTreeWidgetItem* TfrAutoRules::AddRow(TAutoRule& rule) {
    filling_ = true;
    QTreeWidgetItem* parent = ParentFor(rule);
    auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(list_);
    row->setData(0, kRuleRole, rule.InternalUID());
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, rule.active ? Qt::Checked : Qt::Unchecked);
    Fill(*row, rule);
    if (parent) {
        ShowCount(*parent);
        parent->sortChildren(0, Qt::AscendingOrder);
    }
    filling_ = false;
    return row;
}

void TfrAutoRules::Fill(QTreeWidgetItem& row, const TAutoRule& rule) {
    qDeleteAll(row.takeChildren());
    const RuleTexts texts = TextsOf(rule);
    row.setText(0, Q(texts.source));
    row.setText(1, Q(texts.sourceType));
    row.setText(2, Q(texts.summary.empty() ? "-" : JoinStrings(texts.summary, ", ")));
    row.setText(3, Q(texts.target));
    for (const std::string& detail : texts.details) {
        auto* child = new QTreeWidgetItem(&row, {Q(detail)});
        child->setFirstColumnSpanned(true);
    }
    // The reasons stand above the details, the highest first.
    const TAutoRuleValidityReasons reasons = Validate(rule);
    for (int reason = 0; reason <= static_cast<int>(TAutoRuleValidity::avTargetPartnerDisabled); ++reason)
        if (reasons.Contains(static_cast<TAutoRuleValidity>(reason))) {
            auto* warning = new QTreeWidgetItem({Q(AutoRuleValidityToString(static_cast<TAutoRuleValidity>(reason)))});
            warning->setIcon(0, Icon(Ico::warning));
            row.insertChild(0, warning);
            warning->setFirstColumnSpanned(true);
        }
    row.setIcon(0, reasons.Empty() ? QIcon() : Icon(Ico::warning));
    row.setExpanded(!reasons.Empty());
}

TAutoRule* TfrAutoRules::RuleOf(const QTreeWidgetItem* row) const {
    for (; row; row = row->parent())
        if (!row->data(0, kRuleRole).isNull())
            return const_cast<TAutoRules&>(rules_).GetRuleByUID(row->data(0, kRuleRole).toInt());
    return nullptr;
}

TAutoRule* TfrAutoRules::SelectedRule() const {
    return RuleOf(list_->currentItem());
}

void TfrAutoRules::SelectRule(const TAutoRule& rule) {
    for (QTreeWidgetItemIterator it(list_); *it; ++it)
        if (!(*it)->data(0, kRuleRole).isNull() && (*it)->data(0, kRuleRole).toInt() == rule.InternalUID())
            list_->setCurrentItem(*it);
}

void TfrAutoRules::UpdateActions() {
    const TAutoRule* rule = SelectedRule();
    edit_->setEnabled(rule != nullptr);
    delete_->setEnabled(rule != nullptr);
    const bool convertsEdi = rule && (rule->GetRuleType() == TAutoRuleType::arEDIImport ||
                                      rule->GetRuleType() == TAutoRuleType::arEDIExport);
    increments_->setVisible(convertsEdi);
    increments_->setEnabled(convertsEdi && !rule->convRule.empty());
    copy_->setEnabled(convertsEdi);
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
    if (choice == 0)
        NewDirectSendRule();
    else if (choice == 1 || choice == 2)
        NewConversionRule(choice == 1 ? TAutoRuleType::arEDIImport : TAutoRuleType::arEDIExport);
    else if (choice == 3)
        NewExternalEdiRule();
}

bool TfrAutoRules::NewConversionRule(TAutoRuleType type) {
    TfmCreateConvRuleDlg kind(this);
    kind.FAutoRuleType = type;
    kind.FSkipType = true;
    if (kind.exec() != QDialog::Accepted)
        return false;
    TAutoRule rule({.sourceMsgType = kind.FMessageType});
    rule.SetRuleType(type);
    rule.sourceMsgType = kind.FMessageType;
    return AddEditedRule(std::move(rule));
}

bool TfrAutoRules::EditConversion(TAutoRule& rule) {
    TFm_EditConvRule editor(this);
    editor.rule = &rule;
    editor.Rules = &rules_;
    const std::string msgID =
        rule.GetRuleType() == TAutoRuleType::arEDIImport ? rule.GetTargetDataType() : rule.sourceMsgType;
    return (runEditor ? (editor.Load(msgID), runEditor(editor)) : editor.ShowModal(msgID)) == QDialog::Accepted;
}

bool TfrAutoRules::AddEditedRule(TAutoRule rule) {
    if (!EditConversion(rule))
        return false;
    TAutoRule& added = rules_.AddRule(std::move(rule));
    list_->setCurrentItem(AddRow(added));
    Changed();
    return true;
}

void TfrAutoRules::CopySelected() {
    const TAutoRule* selected = SelectedRule();
    if (!selected || (selected->GetRuleType() != TAutoRuleType::arEDIImport &&
                      selected->GetRuleType() != TAutoRuleType::arEDIExport))
        return;
    TAutoRule copy;
    copy.Assign(*selected);
    copy.alias = Format("%s %s", selected->alias, Tr("(Copy)"));
    AddEditedRule(std::move(copy));
}

bool TfrAutoRules::NewExternalEdiRule(const std::function<int(TfmEditAutoImport&)>& run) {
    TfmEditAutoImport dialog(this);
    dialog.Load(TAutoRule());
    if ((run ? run(dialog) : dialog.exec()) != QDialog::Accepted)
        return false;
    TAutoRule rule;
    rule.sourceType = TRuleSourceType::stFile;
    rule.targetType = TRuleTargetType::ttEDIInbox;
    dialog.Store(rule);
    TAutoRule& added = rules_.AddRule(std::move(rule));
    list_->setCurrentItem(AddRow(added));
    Changed();
    return true;
}

bool TfrAutoRules::FitsPartner(const AutosendRule& wanted) {
    const std::unique_ptr<TPartnerDB> partner = Partners().CreatePartnerInstance(wanted.partner);
    if (!partner)
        return false;
    const AutosendSearch search = SplitSearchPattern(wanted.pattern);
    std::string outgoing = partner->GetDirOutgoing();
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
    if (!AutosendRuleWizard::AddEntry(this, wanted, runWizard_) || !FitsPartner(wanted))
        return false;
    const AutosendSearch search = SplitSearchPattern(wanted.pattern);
    TAutoRule& rule = rules_.AddRule(TAutoRule({.sourceType = TRuleSourceType::stFile,
                                                .sourceDir = search.directory,
                                                .sourceMask = search.mask,
                                                .delay = wanted.delay,
                                                .targetType = TRuleTargetType::ttOutbound,
                                                .targetKeyCode = wanted.partner}));
    list_->setCurrentItem(AddRow(rule));
    Changed();
    return true;
}

void TfrAutoRules::EditSelected() {
    TAutoRule* rule = SelectedRule();
    if (rule &&
        (rule->GetRuleType() == TAutoRuleType::arEDIImport || rule->GetRuleType() == TAutoRuleType::arEDIExport)) {
        if (!EditConversion(*rule))
            return;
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
        dialog.Store(*rule);
        Rebuild();
        SelectRule(*rule);
        Changed();
        return;
    }
    if (!rule || rule->GetRuleType() != TAutoRuleType::arDirectSend)
        return;
    AutosendRule wanted{rule->targetKeyCode, JoinSearchPattern({rule->sourceDir, rule->sourceMask}), rule->delay};
    if (!AutosendRuleWizard::EditEntry(this, wanted, runWizard_) || !FitsPartner(wanted))
        return;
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
    rules_.Delete(*rule);
    Rebuild();
    Changed();
}

void TfrAutoRules::EditIncrementsOfSelected() {
    if (const TAutoRule* rule = SelectedRule()) {
        TDlg_SetAutoIncr dialog(this);
        dialog.SetAllIncrements(*rule);
    }
}

OptionSheet AutoRulesOptionSheet() {
    return {.id = "AutoRules",
            .caption = [] { return Tr("Automated processing"); },
            .treeCaption = [] { return Tr("Automation"); },
            .image = Ico::tools,
            .offered = [] { return AutoManager() != nullptr; },
            .createFrame = [] { return std::make_unique<TfrAutoRules>(); }};
}

} // namespace qx5
