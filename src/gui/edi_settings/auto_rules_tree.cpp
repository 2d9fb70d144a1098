/*
 * Draws the automation rules as a tree: one row per rule, optionally under groups by partner or by
 * rule type, with details and warnings as child rows. Rebuild throws all rows away and makes them
 * again from rules_, passing each non-custom rule through AddRow, which finds the group with
 * ParentFor and writes the row with Fill and AddFileRows. A row keeps the UID of its rule instead
 * of a pointer, and RuleOf looks the rule up again. Grouping, group order, alias column and
 * automatic expansion are read from the settings whenever they are needed, so a setter stores its
 * value first and then rebuilds or sorts. The sort order lives in sortBy_ and reaches the settings
 * through StoreLayout.
 */
#include "gui/edi_settings/auto_rules_tree.h"

#include "automation/rule_validity.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "ediprocessing/edi_auto_convert.h"
#include "filterengine/poller/global_file_poller.h"
#include "foundation/text.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"
#include "platform/services.h"
#include "platform/text_match.h"

#include <QHeaderView>

namespace qx5 {
namespace {

// Holds the rule's InternalUID. Its presence is what marks a row as a rule row; group and detail
// rows leave it unset.
constexpr int kRuleRole = Qt::UserRole + 1;
// Holds a group's caption without the count that its visible text carries.
constexpr int kCaptionRole = Qt::UserRole + 2;
// The columns that are there in every layout. A fifth, the alias, goes in front of them when shown
// and shifts them right by one.
constexpr int kFirstColumns = 4;
constexpr int kDefaultWidths[kFirstColumns] = {250, 100, 125, 250};

/// The column widths of each grouping are kept apart.
constexpr const char* kWidthPrefixes[] = {"GUI|Main|Window|AutoRules_NoGroup", "GUI|Main|Window|AutoRules_ByPartner",
                                          "GUI|Main|Window|AutoRules_ByType"};

// Grouping 1 and column 2 give "GUI|Main|Window|AutoRules_ByPartner|Sect2Width". A grouping
// outside 0 to 2 uses the prefix of the ungrouped list, which keeps the array index in range.
std::string WidthKey(int groupBy, int column) {
    return Format("%s|Sect%dWidth", kWidthPrefixes[groupBy >= 0 && groupBy <= 2 ? groupBy : 0], column);
}

/// Writes a setting of the page's look only when it changes, so that merely looking leaves the files alone.
template <typename T>
void Store(const Setting<T>& setting, const T& value) {
    if (Settings().Get(setting) != value)
        Settings().Set(setting, value);
}

// A key code without a partner shows as "<deleted partner>" in angle brackets.
std::string PartnerName(const std::string& keyCode) {
    return Partners().KeyCodeToName(keyCode, "<" + Tr("deleted partner") + ">");
}

// No separator is put between folder and mask, so the text shows one only if sourceDir ends with
// it.
std::string FileSource(const TAutoRule& rule) {
    return Tr("File: ") + rule.sourceDir + rule.sourceMask;
}

/// The captions, summary and details of a rule's row.
struct RuleTexts {
    // The "-" stays for direct-send and external EDI rules, which set no source type.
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

// The summary and details appear in the order in which they are pushed here, so the calls in each
// case follow the steps of the processing. An import rule with EBCDIC input, a filter and a
// conversion to X reads "EBCDIC, Filter, Convert to X".
RuleTexts TextsOf(const TAutoRule& rule) {
    RuleTexts texts;
    const auto ebcdicIn = [&] {
        if (rule.sourceCharset == TCharacterSet::csEBCDIC) {
            texts.summary.push_back("EBCDIC");
            texts.details.push_back(Tr("Convert data from EBCDIC to ASCII"));
        }
    };
    // Takes the untranslated text, marked by TrNoop at the call, and translates it here before the
    // filter's name is put in. An empty name means no filter and adds nothing.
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
        // The postfilter and the change to EBCDIC act on the converted data, so they come after
        // the conversion, while the prefilter comes before it.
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
    // Leaves the captions empty; Rebuild makes no row for a custom rule.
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

// Starts from the stored caption and not from the shown text, so repeated calls replace the count:
// "Autosend (2)" becomes "Autosend (3)", not "Autosend (2) (3)".
void ShowCount(QTreeWidgetItem& group) {
    group.setText(0, group.data(0, kCaptionRole).toString() + QString(" (%1)").arg(group.childCount()));
}

/// Whether the file lies in the rule's source folder and matches its mask.
bool InSource(const Path& file, const TAutoRule& rule) {
    std::string folder = rule.sourceDir;
    // Trailing separators are dropped because parent_path() carries none: "/data/in/" becomes
    // "/data/in", the parent of "/data/in/a.edi". The size check keeps the root "/" from becoming
    // empty.
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    // A rule without a folder matches nothing, and neither does a file in a subfolder, since its
    // parent is a different path.
    return !folder.empty() && file.parent_path() == Path(folder) &&
           MatchesMask(file.filename().string(), rule.sourceMask);
}

} // namespace

// Any stored value other than 1 or 2 counts as no grouping, so callers can rely on 0, 1 or 2.
int AutoRulesGroupBy() {
    const int groupBy = Settings().Get(kAutoRulesGroupBy);
    return groupBy == 1 || groupBy == 2 ? groupBy : 0;
}

/// Rows sort as the list says: groups by caption, rules by the chosen column; the rows below a rule keep their order.
class AutoRulesTree::Row final : public QTreeWidgetItem {
public:
    // A detail is any row below a rule: a description, a warning, or a file listed under a
    // warning.
    enum class Kind { group, rule, detail };

    Row(const AutoRulesTree& tree, Kind kind) : tree_(tree), kind_(kind) {}

    Kind GetKind() const { return kind_; }

    // The direction is applied here and not by Qt, which is why the callers ask for ascending
    // order each time. Equal texts give false in both directions, as a strict ordering requires.
    bool operator<(const QTreeWidgetItem& other) const override {
        // The cast is unchecked, so every item put into this tree must be a Row.
        const auto& that = static_cast<const Row&>(other);
        // With no detail row less than another, Qt's stable sort leaves them as Fill and
        // AddFileRows placed them.
        if (kind_ == Kind::detail || that.kind_ == Kind::detail)
            return false;
        if (kind_ == Kind::group || that.kind_ == Kind::group) {
            const int order = CompareText(GroupText(), that.GroupText());
            return Settings().Get(kAutoRulesGroupSort) == 1 ? order > 0 : order < 0;
        }
        // sortBy_ holds twice the column, plus one for descending: 6 is column 3 ascending, 7 is
        // column 3 descending.
        const int column = tree_.sortBy_ / 2;
        const int order = CompareText(text(column).toStdString(), that.text(column).toStdString());
        return tree_.sortBy_ % 2 == 1 ? order > 0 : order < 0;
    }

private:
    // Groups compare by the stored caption, so the number of rules in a group has no influence on
    // its place.
    std::string GroupText() const {
        return (kind_ == Kind::group ? data(0, kCaptionRole).toString() : text(0)).toStdString();
    }

    const AutoRulesTree& tree_;
    Kind kind_;
};

// Each function looks its service up when it is called, not when the set is built, so a service
// that starts or stops later is taken into account. Without the service the lists are empty and
// clearing does nothing.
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
                    // Copies the files into a vector, so the caller can walk the result without
                    // holding on to the converter's own collection.
                    return edi ? std::vector<Path>(edi->RejectedFiles().begin(), edi->RejectedFiles().end())
                               : std::vector<Path>{};
                },
            .clearRejected =
                [] {
                    if (TEDIAutoConvert* edi = EDIAutoProc())
                        edi->ClearRejectedFiles();
                }};
}

AutoRulesTree::AutoRulesTree(TAutoRules& rules, AutoRuleFiles files, QWidget* parent)
    : QTreeWidget(parent), rules_(rules), files_(std::move(files)) {
    setHeaderLabels({Q(Tr("Source")), Q(Tr("Source type")), Q(Tr("Processing")), Q(Tr("Target"))});
    for (int column = 0; column < kFirstColumns; ++column)
        header()->resizeSection(column, kDefaultWidths[column]);
    // Qt's own sorting stays off because Row compares by sortBy_. This call also makes the header
    // unclickable and hides its arrow, so the two lines below must follow it.
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    setTextElideMode(Qt::ElideMiddle);
    connect(header(), &QHeaderView::sectionClicked, this, &AutoRulesTree::SortByColumn);
    // A collapsed rule shows that it has warnings.
    connect(this, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* row) {
        if (IsRuleRow(*row))
            row->setIcon(0, QIcon());
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* row) {
        // The check for a rule row matters because RuleOf climbs to the parent: without it,
        // collapsing a warning row that lists files would put the icon on the rule above it.
        if (const TAutoRule* rule = IsRuleRow(*row) ? RuleOf(row) : nullptr; rule && !Validate(*rule).Empty())
            row->setIcon(0, Icon(Ico::warning));
    });
}

void AutoRulesTree::LoadSortOrder() {
    // A negative stored value becomes 0, the first column ascending, which keeps the column
    // computed from it from being negative.
    sortBy_ = std::max(Settings().Get(kAutoRulesSortBy), 0);
}

void AutoRulesTree::StoreLayout() {
    SaveColumnWidths();
    Store(kAutoRulesSortBy, sortBy_);
}

void AutoRulesTree::Rebuild() {
    // Keeps the expand and collapse handlers, and any listener to the selection, from running
    // while rows are half built. Fill therefore sets the warning icon itself.
    const QSignalBlocker blocker(this);
    clear();
    // The map points at group rows that clear() has just deleted; left in place, ParentFor would
    // hand out dangling pointers.
    groups_.clear();
    const bool alias = Settings().Get(kAutoRulesColAlias);
    const int columns = this->columnCount();
    // The headers are redone just when the setting and the present column count disagree, that is,
    // when the alias column appears or goes.
    if (alias != (columns == kFirstColumns + 1)) {
        std::vector<int> widths;
        // Takes the widths of the four fixed columns, skipping the alias if it is present: from
        // section 1 with five columns, from section 0 with four. They are put back below, shifted
        // to their new places.
        for (int column = columns - kFirstColumns; column < columns; ++column)
            widths.push_back(this->header()->sectionSize(column));
        // The alias column is about to go, so this is the last moment at which section 0 still has
        // its width.
        if (!alias)
            Store(kAutoRulesColAliasWidth, this->header()->sectionSize(0));
        QStringList headers{Q(Tr("Source")), Q(Tr("Source type")), Q(Tr("Processing")), Q(Tr("Target"))};
        if (alias)
            headers.prepend(Q(Tr("Alias")));
        this->setColumnCount(static_cast<int>(headers.size()));
        this->setHeaderLabels(headers);
        const int first = alias ? 1 : 0;
        if (alias)
            this->header()->resizeSection(0, Settings().Get(kAutoRulesColAliasWidth));
        for (int column = 0; column < kFirstColumns; ++column)
            this->header()->resizeSection(first + column, widths[static_cast<std::size_t>(column)]);
    }
    for (TAutoRule& rule : rules_)
        if (rule.GetRuleType() != TAutoRuleType::arCustom)
            AddRow(rule);
    SortAll();
}

void AutoRulesTree::SortAll() {
    // The rows compare themselves; the header then shows the page's own order.
    this->sortItems(0, Qt::AscendingOrder);
    ShowSortArrow();
}

void AutoRulesTree::ShowSortArrow() {
    // The stored order may name the fifth column while four are shown; the arrow then goes to the
    // first one.
    const int column = sortBy_ / 2 < this->columnCount() ? sortBy_ / 2 : 0;
    this->header()->setSortIndicator(column, sortBy_ % 2 == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void AutoRulesTree::SortByColumn(int column) {
    // A click on the column that is already ascending turns it to descending; anything else starts
    // ascending. Repeated clicks on column 3 give 6, 7, 6.
    sortBy_ = sortBy_ == 2 * column ? 2 * column + 1 : 2 * column;
    SortAll();
}

void AutoRulesTree::SetGroupBy(int groupBy) {
    // Must come before the new grouping is stored, because the keys of the widths are built from
    // the stored grouping. Later, the old widths would be saved under the new grouping.
    SaveColumnWidths();
    Store(kAutoRulesGroupBy, groupBy);
    Rebuild();
    LoadColumnWidths();
}

void AutoRulesTree::SetGroupDescending(bool descending) {
    Store(kAutoRulesGroupSort, descending ? 1 : 0);
    // Without groups this order affects no row, so there is nothing to sort.
    if (AutoRulesGroupBy() != 0)
        SortAll();
}

void AutoRulesTree::ShowAliasColumn(bool show) {
    Store(kAutoRulesColAlias, show);
    const TAutoRule* selected = RuleOf(currentItem());
    // The UID is taken before Rebuild deletes the rows, and the rule is selected again through it;
    // -1 stands for no rule selected. A selected detail row comes back as its rule's row.
    const int uid = selected ? selected->InternalUID() : -1;
    Rebuild();
    if (const TAutoRule* rule = rules_.GetRuleByUID(uid))
        SelectRule(*rule);
}

void AutoRulesTree::SetAutoExpandWarnings(bool expand) {
    Store(kAutoRulesAutoExpand, expand);
    Rebuild();
}

void AutoRulesTree::LoadColumnWidths() {
    const bool alias = this->columnCount() == kFirstColumns + 1;
    if (alias)
        this->header()->resizeSection(0, Settings().Get(kAutoRulesColAliasWidth));
    for (int column = 0; column < kFirstColumns; ++column) {
        const std::string key = WidthKey(AutoRulesGroupBy(), column);
        const int shown = alias ? column + 1 : column;
        const int width = Settings().GetUserDef(key, kDefaultWidths[column]);
        this->header()->resizeSection(shown, width);
        // Remembers what was applied, defaults included, so that SaveColumnWidths can tell a width
        // the user has changed. A default of 250 left alone is not written; dragged to 300, it is.
        loadedWidths_[key] = width;
    }
}

void AutoRulesTree::SaveColumnWidths() {
    const bool alias = this->columnCount() == kFirstColumns + 1;
    if (alias)
        Store(kAutoRulesColAliasWidth, this->header()->sectionSize(0));
    std::vector<SettingChange> changes;
    for (int column = 0; column < kFirstColumns; ++column) {
        // The key counts the fixed columns without the alias, so "Source" is column 0 in the key
        // even when it is shown as section 1.
        const std::string key = WidthKey(AutoRulesGroupBy(), column);
        const int width = this->header()->sectionSize(alias ? column + 1 : column);
        const auto loaded = loadedWidths_.find(key);
        if (loaded == loadedWidths_.end() || loaded->second != width)
            changes.push_back({key, width, TSettingMode::smUser});
        loadedWidths_[key] = width;
    }
    // The changed widths go out in one call instead of one write per column.
    Settings().Write(std::move(changes));
}

// Returns the group row for the rule, making it on first use, or null when the list is ungrouped
// and the rule belongs at the top level.
QTreeWidgetItem* AutoRulesTree::ParentFor(const TAutoRule& rule) {
    const int groupBy = AutoRulesGroupBy();
    if (groupBy == 0)
        return nullptr;
    const TAutoRuleType type = rule.GetRuleType();
    std::string key;
    std::string caption;
    if (groupBy == 2) {
        key = std::to_string(static_cast<int>(type));
        caption = GroupCaption(type);
    } else {
        // An export rule names its partner as the source of the data; the other kinds shown name
        // it as the target.
        const std::string& partner = type == TAutoRuleType::arEDIExport ? rule.sourceKeyCode : rule.targetKeyCode;
        const bool known = Partners().KeyCodeExists(partner);
        // Groups are keyed by key code, so two partners of the same name stay apart, while all
        // rules with an unknown partner share one group.
        key = known ? partner : "%deleted%";
        caption = known ? Partners().KeyCodeToName(partner) : "<" + Tr("Unknown or deleted partner") + ">";
    }
    // A reference into the map: a missing key yields null, and assigning the new row below also
    // records it for the next rule.
    QTreeWidgetItem*& group = groups_[key];
    if (!group) {
        group = new Row(*this, Row::Kind::group);
        // The group joins the tree before it is spanned and expanded, since Qt does both through
        // the view and ignores them on an item outside one.
        this->addTopLevelItem(group);
        group->setData(0, kCaptionRole, Q(caption));
        group->setFirstColumnSpanned(true);
        QFont bold = group->font(0);
        bold.setBold(true);
        group->setFont(0, bold);
        group->setExpanded(true);
    }
    return group;
}

QTreeWidgetItem* AutoRulesTree::AddRow(TAutoRule& rule) {
    filling_ = true;
    QTreeWidgetItem* parent = ParentFor(rule);
    auto* row = new Row(*this, Row::Kind::rule);
    // The row is attached before Fill runs, because expanding it and spanning its children need it
    // to be in the tree.
    if (parent)
        parent->addChild(row);
    else
        this->addTopLevelItem(row);
    row->setData(0, kRuleRole, rule.InternalUID());
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, rule.active ? Qt::Checked : Qt::Unchecked);
    Fill(*row, rule);
    if (parent) {
        ShowCount(*parent);
        // Orders the rules within this group; the groups among themselves are ordered by SortAll,
        // which Rebuild calls after the last rule.
        parent->sortChildren(0, Qt::AscendingOrder);
    } else {
        SortAll();
    }
    filling_ = false;
    return row;
}

void AutoRulesTree::Fill(QTreeWidgetItem& row, const TAutoRule& rule) {
    // Old child rows are removed first, so filling a row again does not double its details.
    qDeleteAll(row.takeChildren());
    const RuleTexts texts = TextsOf(rule);
    const bool alias = this->columnCount() == kFirstColumns + 1;
    const int first = alias ? 1 : 0;
    // The check uses the actual column count, not the setting, so the texts match the headers that
    // Rebuild has set up.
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
    // Each reason is inserted at the top, so reasons 1 and 3 end up as 3, 1 and then the details.
    // A reason numbered above avTargetPartnerDisabled would get no row here.
    for (int reason = 0; reason <= static_cast<int>(TAutoRuleValidity::avTargetPartnerDisabled); ++reason)
        if (reasons.Contains(static_cast<TAutoRuleValidity>(reason))) {
            QTreeWidgetItem* warning = child(AutoRuleValidityToString(static_cast<TAutoRuleValidity>(reason)), true);
            row.insertChild(0, warning);
            warning->setFirstColumnSpanned(true);
        }
    const bool expand = !reasons.Empty() && Settings().Get(kAutoRulesAutoExpand);
    row.setExpanded(expand);
    // The icon stands for warnings that are out of sight, so an expanded row has none.
    row.setIcon(0, reasons.Empty() || expand ? QIcon() : Icon(Ico::warning));
    // Comes last because it may expand the row and remove the icon again, and its warnings go
    // above those already there.
    AddFileRows(row, rule);
}

void AutoRulesTree::AddFileRows(QTreeWidgetItem& row, const TAutoRule& rule) {
    const TAutoRuleType type = rule.GetRuleType();
    // Import rules look at the files of the EDI converter, the others at those of the file poller.
    // Export rules have no source folder to check, and an unset function means no file rows.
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
        // The warning row is made at the first matching file, so a rule without such files gets
        // none; further files join the same row.
        if (!inaccessible)
            inaccessible = warningRow(Tr("Source directory contains inaccessible files matching the search pattern."));
        auto* item = new Row(*this, Row::Kind::detail);
        item->setText(0, Q(Format("%s (\"%s\")", file.fileName.string(), file.errorMsg)));
        inaccessible->addChild(item);
        item->setFirstColumnSpanned(true);
    }
    if (inaccessible)
        inaccessible->setExpanded(true);
    // The rejected files are shown for import rules alone.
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

// Walks up from a detail row to the rule it belongs to, so an action works with any row below the
// rule selected. Gives null for a group or a null row.
TAutoRule* AutoRulesTree::RuleOf(const QTreeWidgetItem* row) const {
    for (; row; row = row->parent())
        if (!row->data(0, kRuleRole).isNull())
            return rules_.GetRuleByUID(row->data(0, kRuleRole).toInt());
    return nullptr;
}

void AutoRulesTree::SelectRule(const TAutoRule& rule) {
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if (!(*it)->data(0, kRuleRole).isNull() && (*it)->data(0, kRuleRole).toInt() == rule.InternalUID())
            this->setCurrentItem(*it);
}

QTreeWidgetItem* AutoRulesTree::RowOf(const TAutoRule& rule) const {
    // The iterator takes a non-const tree; the const_cast serves that alone, as the loop merely
    // reads.
    for (QTreeWidgetItemIterator it(const_cast<AutoRulesTree*>(this)); *it; ++it)
        if (IsRuleRow(**it) && (*it)->data(0, kRuleRole).toInt() == rule.InternalUID())
            return *it;
    return nullptr;
}

bool AutoRulesTree::IsRuleRow(const QTreeWidgetItem& row) {
    return !row.data(0, kRuleRole).isNull();
}

void AutoRulesTree::DeleteRule(const TAutoRule& rule) {
    // The selection moves to a neighbour: a sibling rule, else the next or previous group.
    QTreeWidgetItem* row = RowOf(rule);
    QTreeWidgetItem* parent = row ? row->parent() : nullptr;
    const auto siblings = [&](int index) -> const QTreeWidgetItem* {
        const int count = parent ? parent->childCount() : topLevelItemCount();
        if (index < 0 || index >= count)
            return nullptr;
        return parent ? parent->child(index) : topLevelItem(index);
    };
    const int index = parent ? parent->indexOfChild(row) : indexOfTopLevelItem(row);
    // Prefers the row after, then the one before: of A, B and C, deleting B leads to C, and
    // deleting C leads to B.
    const QTreeWidgetItem* next = siblings(index + 1) ? siblings(index + 1) : siblings(index - 1);
    // The neighbour is kept as a UID or a caption because Rebuild deletes the rows that `next` and
    // `other` point to.
    std::optional<int> nextRule;
    QString nextGroup;
    if (next)
        nextRule = next->data(0, kRuleRole).toInt();
    else if (parent) {
        // The rule was the last one in its group, and Rebuild makes no empty groups, so the
        // selection goes to a neighbouring group instead.
        const int group = indexOfTopLevelItem(parent);
        const QTreeWidgetItem* other = topLevelItem(group + 1) ? topLevelItem(group + 1) : topLevelItem(group - 1);
        if (other)
            nextGroup = other->data(0, kCaptionRole).toString();
    }
    rules_.Delete(rule);
    Rebuild();
    if (const TAutoRule* chosen = nextRule ? rules_.GetRuleByUID(*nextRule) : nullptr)
        SelectRule(*chosen);
    // Finds the group by its stored caption, as its row is a new object after Rebuild. With
    // nextGroup empty the loop does not run.
    for (int group = 0; !nextGroup.isEmpty() && group < topLevelItemCount(); ++group)
        if (topLevelItem(group)->data(0, kCaptionRole).toString() == nextGroup)
            setCurrentItem(topLevelItem(group));
}

} // namespace qx5
