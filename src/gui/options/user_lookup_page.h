#pragma once

#include "gui/options/option_sheets.h"

#include <memory>

class QListWidget;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace qx5 {

class UserLookupLists;

/// The named lists of keys and values that mapping scripts look up, edited in memory and written on saving.
class UserLookupPage final : public OptionPage {
public:
    UserLookupPage();
    ~UserLookupPage() override;

    void BeforeShow(QToolBar& toolBar) override;

    /// Adds an empty list and selects it; false, with the reason shown, when a list of that name exists.
    bool AddList(const QString& name);
    void DeleteSelectedList();
    /// Adds an entry to the selected list; one without a value is shown but not stored.
    void AddEntry(const QString& key, const QString& value);
    void DeleteSelectedEntry();

    QListWidget& Lists() const { return *lists_; }
    QTreeWidget& Entries() const { return *entries_; }

protected:
    void Loaded() override;
    void Saved() override;

private:
    void AskForList();
    void ShowSelectedList();
    QTreeWidgetItem* AddRow(const QString& key, const QString& value);
    /// Stores an edited row, or puts its key back when the edit is refused.
    void CommitEntry(QTreeWidgetItem& row);

    std::unique_ptr<UserLookupLists> data_;
    QListWidget* lists_;
    QTreeWidget* entries_;
    QWidget* entryPanel_;
    QLineEdit* addKey_;
    QLineEdit* addValue_;
    QAction* addList_;
    QAction* deleteList_;
};

/// The page of the lists, below the EDI options.
OptionSheet UserLookupOptionSheet();

} // namespace qx5
