#pragma once

#include "foundation/db/data_base.h"
#include "gui/options/option_sheets.h"

#include <array>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTableWidget;

namespace qx5 {

/// The billing and delivery addresses that printouts look up by customer code or plant, one record each in the
/// address table. The table stays open while the page is shown; saving writes the entry on screen.
class TfrEDIPrintAddresses final : public OptionPage {
public:
    TfrEDIPrintAddresses();
    ~TfrEDIPrintAddresses() override;

    void BeforeShow(QToolBar& toolBar) override;

    /// Empties the edits for a new address, after asking about unsaved edits.
    void AddNewEntry();
    void DeleteSelected();
    void RefreshList();

    QListWidget& List() const { return *list_; }
    QWidget& EditArea() const { return *editArea_; }
    QLineEdit& Edit(std::string_view field) const;
    QAction& NewAction() const { return *new_; }
    QAction& DeleteAction() const { return *delete_; }
    bool IsNewEntry() const { return isNewEntry_; }

protected:
    void Loaded() override;
    void Saved() override;

private:
    /// Whether the selection may move away from the entry on screen; Yes saves, No drops, Cancel refuses.
    bool CanChangeAddress();
    void ShowSelected();
    void SaveSet();
    void UpdateActions();

    struct FieldEdit {
        const char* field;
        QLineEdit* edit;
    };
    std::unique_ptr<TDataBase> db_;
    QListWidget* list_;
    QWidget* editArea_;
    std::vector<FieldEdit> edits_;
    QAction* new_;
    QAction* delete_;
    QListWidgetItem* shown_ = nullptr; ///< the entry whose record the edits show
    bool isNewEntry_ = false;
    bool selecting_ = false;
};

/// The further master data that printouts read: article codes, unloading points, places of storage, carriers and
/// packing aids, each a table edited in the grid, cell by cell.
class TfrAdditionalDBs final : public OptionPage {
public:
    TfrAdditionalDBs();
    ~TfrAdditionalDBs() override;

    QComboBox& Tables() const { return *tables_; }
    QTableWidget& Grid() const { return *grid_; }
    /// Shows the table of the chosen entry.
    void ComboBox1Change();

protected:
    void Loaded() override;

private:
    void InitFrame();
    void WriteCell(int row, int column);

    QComboBox* tables_;
    QTableWidget* grid_;
    std::vector<std::string> captions_; ///< of all five tables, in table order
    std::unique_ptr<TDataBase> db_;
    std::vector<RecNo> records_; ///< of the grid's rows; the last row, for a new record, has none
    bool filling_ = false;
};

OptionSheet PrintAddressesOptionSheet();
OptionSheet AdditionalDataOptionSheet();

} // namespace qx5
