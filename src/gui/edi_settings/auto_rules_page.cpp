#include "gui/edi_settings/auto_rules_page.h"

#include "automation/automation_manager.h"
#include "automation/rule_validity.h"
#include "common/dialogs/my_windows.h"
#include "common/partners/partner_db.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "ediprocessing/edi_auto_convert.h"
#include "filterengine/poller/global_file_poller.h"
#include "foundation/text.h"
#include "gui/edi_settings/auto_import_dialog.h"
#include "gui/edi_settings/auto_increments_dialog.h"
#include "gui/edi_settings/conv_rule_editor.h"
#include "gui/edi_settings/create_rule_dialog.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/services.h"
#include "platform/text_match.h"

#include <QActionGroup>
#include <QDesktopServices>
#include <QHeaderView>
#include <QMenu>
#include <QShortcut>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr int kRuleRole = Qt::UserRole + 1;
constexpr int kCaptionRole = Qt::UserRole + 2;
constexpr int kFirstColumns = 4;
constexpr int kDefaultWidths[kFirstColumns] = {250, 100, 125, 250};

/// The column widths of each grouping are kept apart.
constexpr const char* kWidthPrefixes[] = {"GUI|Main|Window|AutoRules_NoGroup", "GUI|Main|Window|AutoRules_ByPartner",
                                          "GUI|Main|Window|AutoRules_ByType"};

std::string WidthKey(int groupBy, int column) {
    return Format("%s|Sect%dWidth", kWidthPrefixes[groupBy >= 0 && groupBy <= 2 ? groupBy : 0], column);
}

int GroupBy() {
    const int groupBy = Settings().Get(kAutoRulesGroupBy);
    return groupBy == 1 || groupBy == 2 ? groupBy : 0;
}

/// Writes a setting of the page's look only when it changes, so that merely looking leaves the files alone.
template <typename T>
void Store(const Setting<T>& setting, const T& value) {
    if (Settings().Get(setting) != value)
        Settings().Set(setting, value);
}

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
    group.setText(0, group.data(0, kCaptionRole).toString() + QString(" (%1)").arg(group.childCount()));
}

/// Whether the file lies in the rule's source folder and matches its mask.
bool InSource(const Path& file, const TAutoRule& rule) {
    std::string folder = rule.sourceDir;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return !folder.empty() && file.parent_path() == Path(folder) &&
           MatchesMask(file.filename().string(), rule.sourceMask);
}

} // namespace

/// Rows sort as the page says: groups by caption, rules by the chosen column; the rows below a rule keep their order.
class TfrAutoRules::Row final : public QTreeWidgetItem {
public:
    enum class Kind { group, rule, detail };

    Row(const TfrAutoRules& page, Kind kind) : page_(page), kind_(kind) {}

    Kind GetKind() const { return kind_; }

    bool operator<(const QTreeWidgetItem& other) const override {
        const auto& that = static_cast<const Row&>(other);
        if (kind_ == Kind::detail || that.kind_ == Kind::detail)
            return false;
        if (kind_ == Kind::group || that.kind_ == Kind::group) {
            const int order = CompareText(GroupText(), that.GroupText());
            return Settings().Get(kAutoRulesGroupSort) == 1 ? order > 0 : order < 0;
        }
        const int column = page_.sortBy_ / 2;
        const int order = CompareText(text(column).toStdString(), that.text(column).toStdString());
        return page_.sortBy_ % 2 == 1 ? order > 0 : order < 0;
    }

private:
    std::string GroupText() const {
        return (kind_ == Kind::group ? data(0, kCaptionRole).toString() : text(0)).toStdString();
    }

    const TfrAutoRules& page_;
    Kind kind_;
};

AutoRuleFiles AutoRuleFiles::OfProgram() {
    return {.polled =
                [] {
                    const TGlobalFilePoller* poller = FindService<TGlobalFilePoller>();
                    return poller ? poller->GetInaccessibleFiles() : std::vector<TInaccessibleFile>{};
                },
            .imported =
                [] {
                    const TEDIAutoConvert* edi = EDIAutoProc();
                    return edi ? edi->GetInaccessibleFiles() : std::vector<TInaccessibleFile>{};
                },
            .rejected =
                [] {
                    const TEDIAutoConvert* edi = EDIAutoProc();
                    return edi ? std::vector<Path>(edi->RejectedFiles().begin(), edi->RejectedFiles().end())
                               : std::vector<Path>{};
                },
            .clearRejected =
                [] {
                    if (TEDIAutoConvert* edi = EDIAutoProc())
                        edi->ClearRejectedFiles();
                }};
}

TfrAutoRules::TfrAutoRules(TAutomationManager* manager, AutosendRuleWizard::Runner runWizard, AutoRuleFiles files)
    : manager_(manager), runWizard_(std::move(runWizard)), files_(std::move(files)), list_(new QTreeWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    list_->setHeaderLabels({Q(Tr("Source")), Q(Tr("Source type")), Q(Tr("Processing")), Q(Tr("Target"))});
    for (int column = 0; column < kFirstColumns; ++column)
        list_->header()->resizeSection(column, kDefaultWidths[column]);
    list_->setSortingEnabled(false);
    list_->header()->setSectionsClickable(true);
    list_->header()->setSortIndicatorShown(true);
    list_->setTextElideMode(Qt::ElideMiddle);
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
    for (const char* caption : {TrNoop("(None)"), TrNoop("Partner"), TrNoop("Type")}) {
        QAction* item = groupMenu->addAction(Q(Tr(caption)));
        item->setCheckable(true);
        groups->addAction(item);
        const int mode = static_cast<int>(groupBy_.size());
        connect(item, &QAction::triggered, this, [this, mode] { SetGroupBy(mode); });
        groupBy_.push_back(item);
    }
    groupMenu->addSeparator();
    auto* orders = new QActionGroup(this);
    ascending_ = groupMenu->addAction(Q(Tr("Ascending")));
    descending_ = groupMenu->addAction(Q(Tr("Descending")));
    for (QAction* item : {ascending_, descending_}) {
        item->setCheckable(true);
        orders->addAction(item);
    }
    connect(ascending_, &QAction::triggered, this, [this] { SetGroupDescending(false); });
    connect(descending_, &QAction::triggered, this, [this] { SetGroupDescending(true); });
    auto* columnsMenu = new QMenu(Q(Tr("Show columns")), this);
    alias_ = columnsMenu->addAction(Q(Tr("Alias")));
    alias_->setCheckable(true);
    connect(alias_, &QAction::triggered, this, [this](bool on) { ShowAliasColumn(on); });
    autoExpand_ = new QAction(Q(Tr("Auto expand rules with warnings")), this);
    autoExpand_->setCheckable(true);
    connect(autoExpand_, &QAction::triggered, this, [this](bool on) { SetAutoExpandWarnings(on); });
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    list_->addActions({edit_, increments_, openDir_, clearRejected_, separator(), create_, separator(),
                       groupMenu->menuAction(), columnsMenu->menuAction(), autoExpand_});
    groupBy_[static_cast<std::size_t>(GroupBy())]->setChecked(true);
    (Settings().Get(kAutoRulesGroupSort) == 1 ? descending_ : ascending_)->setChecked(true);
    alias_->setChecked(Settings().Get(kAutoRulesColAlias));
    autoExpand_->setChecked(Settings().Get(kAutoRulesAutoExpand));

    connect(list_->header(), &QHeaderView::sectionClicked, this, &TfrAutoRules::SortByColumn);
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
    // A collapsed rule shows that it has warnings.
    connect(list_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* row) {
        if (!row->data(0, kRuleRole).isNull())
            row->setIcon(0, QIcon());
    });
    connect(list_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* row) {
        if (const TAutoRule* rule = row->data(0, kRuleRole).isNull() ? nullptr : RuleOf(row);
            rule && !Validate(*rule).Empty())
            row->setIcon(0, Icon(Ico::warning));
    });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
}

TfrAutoRules::~TfrAutoRules() = default;

void TfrAutoRules::BeforeShow(QToolBar& toolBar) {
    toolBar.addSeparator();
    for (QAction* action : {create_, copy_, edit_, delete_})
        AddToolButton(toolBar, *action);
}

void TfrAutoRules::BeforeExit() {
    SaveColumnWidths();
    Store(kAutoRulesSortBy, sortBy_);
}

TAutomationManager* TfrAutoRules::Manager() const {
    return manager_ ? manager_ : AutoManager();
}

void TfrAutoRules::Loaded() {
    sortBy_ = std::max(Settings().Get(kAutoRulesSortBy), 0);
    rules_ = Manager() ? Manager()->CloneRules() : TAutoRules();
    Rebuild();
    LoadColumnWidths();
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
    const bool alias = Settings().Get(kAutoRulesColAlias);
    const int columns = list_->columnCount();
    if (alias != (columns == kFirstColumns + 1)) {
        std::vector<int> widths;
        for (int column = columns - kFirstColumns; column < columns; ++column)
            widths.push_back(list_->header()->sectionSize(column));
        if (!alias)
            Store(kAutoRulesColAliasWidth, list_->header()->sectionSize(0));
        QStringList headers{Q(Tr("Source")), Q(Tr("Source type")), Q(Tr("Processing")), Q(Tr("Target"))};
        if (alias)
            headers.prepend(Q(Tr("Alias")));
        list_->setColumnCount(static_cast<int>(headers.size()));
        list_->setHeaderLabels(headers);
        const int first = alias ? 1 : 0;
        if (alias)
            list_->header()->resizeSection(0, Settings().Get(kAutoRulesColAliasWidth));
        for (int column = 0; column < kFirstColumns; ++column)
            list_->header()->resizeSection(first + column, widths[static_cast<std::size_t>(column)]);
    }
    for (TAutoRule& rule : rules_)
        if (rule.GetRuleType() != TAutoRuleType::arCustom)
            AddRow(rule);
    SortAll();
    UpdateActions();
}

void TfrAutoRules::SortAll() {
    // The rows compare themselves; the header then shows the page's own order.
    list_->sortItems(0, Qt::AscendingOrder);
    ShowSortArrow();
}

void TfrAutoRules::ShowSortArrow() {
    const int column = sortBy_ / 2 < list_->columnCount() ? sortBy_ / 2 : 0;
    list_->header()->setSortIndicator(column, sortBy_ % 2 == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TfrAutoRules::SortByColumn(int column) {
    sortBy_ = sortBy_ == 2 * column ? 2 * column + 1 : 2 * column;
    SortAll();
}

void TfrAutoRules::SetGroupBy(int groupBy) {
    SaveColumnWidths();
    Store(kAutoRulesGroupBy, groupBy);
    groupBy_[static_cast<std::size_t>(GroupBy())]->setChecked(true);
    Rebuild();
    LoadColumnWidths();
}

void TfrAutoRules::SetGroupDescending(bool descending) {
    Store(kAutoRulesGroupSort, descending ? 1 : 0);
    (descending ? descending_ : ascending_)->setChecked(true);
    if (GroupBy() != 0)
        SortAll();
}

void TfrAutoRules::ShowAliasColumn(bool show) {
    Store(kAutoRulesColAlias, show);
    alias_->setChecked(show);
    const TAutoRule* selected = SelectedRule();
    const int uid = selected ? selected->InternalUID() : -1;
    Rebuild();
    if (const TAutoRule* rule = rules_.GetRuleByUID(uid))
        SelectRule(*rule);
}

void TfrAutoRules::SetAutoExpandWarnings(bool expand) {
    Store(kAutoRulesAutoExpand, expand);
    autoExpand_->setChecked(expand);
    Rebuild();
}

void TfrAutoRules::LoadColumnWidths() {
    const bool alias = list_->columnCount() == kFirstColumns + 1;
    if (alias)
        list_->header()->resizeSection(0, Settings().Get(kAutoRulesColAliasWidth));
    for (int column = 0; column < kFirstColumns; ++column) {
        const std::string key = WidthKey(GroupBy(), column);
        const int shown = alias ? column + 1 : column;
        const int width = Settings().GetUserDef(key, kDefaultWidths[column]);
        list_->header()->resizeSection(shown, width);
        loadedWidths_[key] = width;
    }
}

void TfrAutoRules::SaveColumnWidths() {
    const bool alias = list_->columnCount() == kFirstColumns + 1;
    if (alias)
        Store(kAutoRulesColAliasWidth, list_->header()->sectionSize(0));
    std::vector<SettingChange> changes;
    for (int column = 0; column < kFirstColumns; ++column) {
        const std::string key = WidthKey(GroupBy(), column);
        const int width = list_->header()->sectionSize(alias ? column + 1 : column);
        const auto loaded = loadedWidths_.find(key);
        if (loaded == loadedWidths_.end() || loaded->second != width)
            changes.push_back({key, width, TSettingMode::smUser});
        loadedWidths_[key] = width;
    }
    Settings().Write(std::move(changes));
}

QTreeWidgetItem* TfrAutoRules::ParentFor(const TAutoRule& rule) {
    const int groupBy = GroupBy();
    if (groupBy == 0)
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
        group = new Row(*this, Row::Kind::group);
        list_->addTopLevelItem(group);
        group->setData(0, kCaptionRole, Q(caption));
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
    auto* row = new Row(*this, Row::Kind::rule);
    if (parent)
        parent->addChild(row);
    else
        list_->addTopLevelItem(row);
    row->setData(0, kRuleRole, rule.InternalUID());
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, rule.active ? Qt::Checked : Qt::Unchecked);
    Fill(*row, rule);
    if (parent) {
        ShowCount(*parent);
        parent->sortChildren(0, Qt::AscendingOrder);
    } else {
        SortAll();
    }
    filling_ = false;
    return row;
}

void TfrAutoRules::Fill(QTreeWidgetItem& row, const TAutoRule& rule) {
    qDeleteAll(row.takeChildren());
    const RuleTexts texts = TextsOf(rule);
    const bool alias = list_->columnCount() == kFirstColumns + 1;
    const int first = alias ? 1 : 0;
    if (alias)
        row.setText(0, Q(rule.GetAlias()));
    row.setText(first, Q(texts.source));
    row.setText(first + 1, Q(texts.sourceType));
    row.setText(first + 2, Q(texts.summary.empty() ? "-" : JoinStrings(texts.summary, ", ")));
    row.setText(first + 3, Q(texts.target));
    const auto child = [this](const std::string& text, bool warning) {
        auto* item = new Row(*this, Row::Kind::detail);
        item->setText(0, Q(text));
        if (warning)
            item->setIcon(0, Icon(Ico::warning));
        return item;
    };
    for (const std::string& detail : texts.details) {
        // The alias stands in its column when that is shown.
        if (alias && detail == Format(Tr("Alias: %s"), rule.alias))
            continue;
        QTreeWidgetItem* item = child(detail, false);
        row.addChild(item);
        item->setFirstColumnSpanned(true);
    }
    // The reasons stand above the details, the highest first.
    const TAutoRuleValidityReasons reasons = Validate(rule);
    for (int reason = 0; reason <= static_cast<int>(TAutoRuleValidity::avTargetPartnerDisabled); ++reason)
        if (reasons.Contains(static_cast<TAutoRuleValidity>(reason))) {
            QTreeWidgetItem* warning = child(AutoRuleValidityToString(static_cast<TAutoRuleValidity>(reason)), true);
            row.insertChild(0, warning);
            warning->setFirstColumnSpanned(true);
        }
    const bool expand = !reasons.Empty() && Settings().Get(kAutoRulesAutoExpand);
    row.setExpanded(expand);
    row.setIcon(0, reasons.Empty() || expand ? QIcon() : Icon(Ico::warning));
    AddFileRows(row, rule);
}

void TfrAutoRules::AddFileRows(QTreeWidgetItem& row, const TAutoRule& rule) {
    const TAutoRuleType type = rule.GetRuleType();
    const auto& list = type == TAutoRuleType::arEDIImport ? files_.imported : files_.polled;
    if (type == TAutoRuleType::arEDIExport || type == TAutoRuleType::arCustom || !list)
        return;
    const auto warningRow = [&](const std::string& text) {
        auto* warning = new Row(*this, Row::Kind::detail);
        warning->setText(0, Q(text));
        warning->setIcon(0, Icon(Ico::warning));
        row.insertChild(0, warning);
        warning->setFirstColumnSpanned(true);
        row.setExpanded(true);
        row.setIcon(0, QIcon());
        return warning;
    };
    QTreeWidgetItem* inaccessible = nullptr;
    for (const TInaccessibleFile& file : list()) {
        if (!InSource(file.fileName, rule))
            continue;
        if (!inaccessible)
            inaccessible = warningRow(Tr("Source directory contains inaccessible files matching the search pattern."));
        auto* item = new Row(*this, Row::Kind::detail);
        item->setText(0, Q(Format("%s (\"%s\")", file.fileName.string(), file.errorMsg)));
        inaccessible->addChild(item);
        item->setFirstColumnSpanned(true);
    }
    if (inaccessible)
        inaccessible->setExpanded(true);
    if (type != TAutoRuleType::arEDIImport || !files_.rejected)
        return;
    QTreeWidgetItem* rejected = nullptr;
    for (const Path& file : files_.rejected()) {
        if (!InSource(file, rule))
            continue;
        if (!rejected)
            rejected = warningRow(Tr("Source directory contains files rejected by the filters of all matching import "
                                     "rules.") +
                                  "\n" +
                                  Tr("!QX5 won't try to import those files again until the next restart or the list "
                                     "of rejected files is cleared."));
        auto* item = new Row(*this, Row::Kind::detail);
        item->setText(0, Q(file.string()));
        rejected->addChild(item);
        item->setFirstColumnSpanned(true);
    }
    if (rejected)
        rejected->setExpanded(true);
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
    const bool imports = rule && rule->GetRuleType() == TAutoRuleType::arEDIImport;
    clearRejected_->setVisible(imports);
    clearRejected_->setEnabled(imports);
    const bool exports = rule && rule->GetRuleType() == TAutoRuleType::arEDIExport;
    const QString caption =
        Q(exports ? Tr("Open target directory in Windows Explorer") : Tr("Open source directory in Windows Explorer"));
    openDir_->setText(caption);
    openDir_->setToolTip(caption);
    const Path folder = rule ? DirectoryOf(*rule) : Path();
    openDir_->setEnabled(!folder.empty() && DirectoryExists(folder));
}

Path TfrAutoRules::DirectoryOf(const TAutoRule& rule) {
    std::string folder;
    switch (rule.GetRuleType()) {
    case TAutoRuleType::arEDIExport: folder = Path(rule.targetFilename).parent_path().string(); break;
    case TAutoRuleType::arCustom: break;
    default: folder = rule.sourceDir;
    }
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

void TfrAutoRules::OpenDirectoryOfSelected() {
    const QTreeWidgetItem* row = list_->currentItem();
    if (!row || row->data(0, kRuleRole).isNull())
        return;
    if (const Path folder = DirectoryOf(*RuleOf(row)); !folder.empty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(Q(folder.string())));
}

void TfrAutoRules::ClearRejectedFiles() {
    if (files_.clearRejected)
        files_.clearRejected();
    MyWin().ShowMessage(Tr("List of rejected files cleared. All files will be tested again during the next import "
                           "cycle."));
    const TAutoRule* selected = SelectedRule();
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
    // The selection moves to a neighbour: a sibling rule, else the next or previous group.
    QTreeWidgetItem* row = list_->currentItem();
    while (row && row->data(0, kRuleRole).isNull())
        row = row->parent();
    QTreeWidgetItem* parent = row ? row->parent() : nullptr;
    const auto siblings = [&](int index) -> const QTreeWidgetItem* {
        const int count = parent ? parent->childCount() : list_->topLevelItemCount();
        if (index < 0 || index >= count)
            return nullptr;
        return parent ? parent->child(index) : list_->topLevelItem(index);
    };
    const int index = parent ? parent->indexOfChild(row) : list_->indexOfTopLevelItem(row);
    const QTreeWidgetItem* next = siblings(index + 1) ? siblings(index + 1) : siblings(index - 1);
    std::optional<int> nextRule;
    QString nextGroup;
    if (next)
        nextRule = next->data(0, kRuleRole).toInt();
    else if (parent) {
        const int group = list_->indexOfTopLevelItem(parent);
        const QTreeWidgetItem* other =
            list_->topLevelItem(group + 1) ? list_->topLevelItem(group + 1) : list_->topLevelItem(group - 1);
        if (other)
            nextGroup = other->data(0, kCaptionRole).toString();
    }
    rules_.Delete(*rule);
    Rebuild();
    if (const TAutoRule* chosen = nextRule ? rules_.GetRuleByUID(*nextRule) : nullptr)
        SelectRule(*chosen);
    for (int group = 0; !nextGroup.isEmpty() && group < list_->topLevelItemCount(); ++group)
        if (list_->topLevelItem(group)->data(0, kCaptionRole).toString() == nextGroup)
            list_->setCurrentItem(list_->topLevelItem(group));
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
