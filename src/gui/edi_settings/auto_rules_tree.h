#pragma once

#include "automation/auto_rules.h"
#include "common/settings/setting.h"
#include "filterengine/poller/inaccessible_files.h"

#include <QTreeWidget>
#include <functional>
#include <map>

namespace qx5 {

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

/// 0 none, 1 by partner, 2 by rule type.
int AutoRulesGroupBy();

/// The rules as the rules page lists them: grouped and sorted as the operator chose, each with its details, its
/// warnings and the files of its folder that could not be taken. The settings of its look are stored when they
/// change, and the column widths when the page is left.
class AutoRulesTree final : public QTreeWidget {
public:
    AutoRulesTree(TAutoRules& rules, AutoRuleFiles files, QWidget* parent);

    const AutoRuleFiles& Files() const { return files_; }

    void Rebuild();
    /// Adds the row of a rule that is in the list of rules, in its place.
    QTreeWidgetItem* AddRow(TAutoRule& rule);
    /// The rule of the row or of the rule row above it.
    TAutoRule* RuleOf(const QTreeWidgetItem* row) const;
    static bool IsRuleRow(const QTreeWidgetItem& row);
    QTreeWidgetItem* RowOf(const TAutoRule& rule) const;
    void SelectRule(const TAutoRule& rule);
    /// Removes the rule and its row, and any group left empty, and selects a neighbour.
    void DeleteRule(const TAutoRule& rule);
    /// While rows are made, their check boxes change without the operator.
    bool Filling() const { return filling_; }

    void SetGroupBy(int groupBy);
    void SetGroupDescending(bool descending);
    void ShowAliasColumn(bool show);
    void SetAutoExpandWarnings(bool expand);
    /// As a click on the column's header: ascending first, descending on a second click.
    void SortByColumn(int column);
    void LoadSortOrder();
    void LoadColumnWidths();
    /// The column widths and the sort order, when the page is left.
    void StoreLayout();

private:
    class Row;
    friend class Row;

    void SortAll();
    void ShowSortArrow();
    void SaveColumnWidths();
    QTreeWidgetItem* ParentFor(const TAutoRule& rule);
    void Fill(QTreeWidgetItem& row, const TAutoRule& rule);
    void AddFileRows(QTreeWidgetItem& row, const TAutoRule& rule);

    TAutoRules& rules_;
    AutoRuleFiles files_;
    std::map<std::string, QTreeWidgetItem*> groups_;
    int sortBy_ = 0;
    std::map<std::string, int> loadedWidths_; ///< by setting path, so that untouched widths are not written
    bool filling_ = false;
};

} // namespace qx5
