#pragma once

#include "eps/batch_table.h"
#include "gui/options/option_sheets.h"

#include <QAction>
#include <QDialog>
#include <QSpinBox>
#include <QTreeWidget>
#include <optional>

namespace qx5 {

/// Asks which kind of script to create.
class TfmNewScriptDialog final : public QDialog {
public:
    explicit TfmNewScriptDialog(QWidget* parent = nullptr);
    std::optional<TBatchType> Chosen() const { return chosen_; }

private:
    std::optional<TBatchType> chosen_;
};

/// The partner scripts by kind: switched on and off, created, edited, deleted, and timer scripts tried out.
class TfrOptEPS final : public OptionPage {
public:
    TfrOptEPS();

    void BeforeShow(QToolBar& toolBar) override;

    QTreeWidget& List() { return list_; }
    QAction& AddScript() { return add_; }
    QAction& EditScript() { return edit_; }
    QAction& DeleteScript() { return delete_; }
    QAction& TestScript() { return test_; }

    /// Opens the editor on a new script of that kind (record 0) or on a record; true when it was saved.
    bool EditBatch(TBatchType type, RecNo record);
    void ReloadList();

protected:
    void Loaded() override { ReloadList(); }
    void Saved() override;

private:
    /// The record of the selected script row; none for a group row or no selection.
    std::optional<RecNo> SelectedRecord() const;
    bool SelectedIsTimer() const;
    /// A script that is switched off is drawn in gray.
    void ShowActive(QTreeWidgetItem& row) const;
    void UpdateActions();
    void NewScript();
    void EditSelected();
    void DeleteSelected();
    void TestSelected();

    QTreeWidget list_;
    QTreeWidgetItem* groups_[3] = {};
    QAction add_, edit_, delete_, test_;
};

/// "EP Scripting": the time limit of scripts; and below it "Scripts".
OptionSheet EPSGeneralOptionSheet();
OptionSheet EPSScriptsOptionSheet();

} // namespace qx5
