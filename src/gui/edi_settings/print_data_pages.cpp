/*
 * Two option pages that edit database tables in place: one pairs a sorted list of address records
 * with a form, the other shows a chosen table as a grid. Both remember a record number for each
 * row and load that record before changing it, because the table object works on one current
 * record at a time. The form is written as a whole on saving, the grid after each cell. Flags keep
 * the signal handlers quiet while the code itself changes the selection or the cells.
 */
#include "gui/edi_settings/print_data_pages.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "foundation/text.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/files.h"
#include "platform/format.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// List items carry their record number under this role, so the link to the record survives sorting
// and a changed customer code.
constexpr int kRecordRole = Qt::UserRole + 1;
constexpr char kAddresses[] = "$DBASE$\\KdAdressen.dbf";

// Joins a table column with the object name, caption and length limit of its edit. A null caption
// makes the form use the text for customer code or plant.
struct AddressField {
    const char* field;
    const char* edit;
    const char* caption;
    int maxLength;
};

constexpr AddressField kIdentification[] = {{"KDNR", "edtCustomerCode", nullptr, 14}};
constexpr AddressField kBilling[] = {{"RE_NAME1", "edtBilling_Name1", TrNoop("Name 1"), 35},
                                     {"RE_NAME2", "edtBilling_Name2", TrNoop("Name 2"), 35},
                                     {"RE_STR", "edtBilling_Street", TrNoop("Street / PO box"), 35},
                                     {"RE_ORT", "edtBilling_ZIP", TrNoop("ZIP code / city"), 35},
                                     {"TEL", "edtBilling_Phone", TrNoop("Telephone"), 25},
                                     {"FAX", "edtBilling_Fax", TrNoop("Fax"), 25}};
constexpr AddressField kDelivery[] = {{"NAME_1", "edtDelivery_Name1", TrNoop("Name 1"), 35},
                                      {"NAME_2", "edtDelivery_Name2", TrNoop("Name 2"), 35},
                                      {"STR", "edtDelivery_Street", TrNoop("Street / PO box"), 35},
                                      {"PLZORT", "edtDelivery_ZIP", TrNoop("ZIP code / city"), 35},
                                      {"EXTRA", "edtDelivery_Extra", TrNoop("Additional"), 35}};

// The titles follow the order of the table's columns, as the grid matches the two by position
// alone.
struct MasterTable {
    const char* caption;
    const char* file;
    std::vector<const char*> titles;
};

// The order matters: the position of a caption in captions_ is used as the index into this array.
const std::array<MasterTable, 5>& MasterTables() {
    static const std::array<MasterTable, 5> tables{{
        {TrNoop("Article code (customer)"),
         "$DBASE$\\SachnrKunde.dbf",
         {TrNoop("Customer code"), TrNoop("Article code (customer)"), TrNoop("Description"),
          TrNoop("Weight per quantity unit (kg)")}},
        {TrNoop("Unloading point (customer)"),
         "$DBASE$\\Abladestelle.dbf",
         {TrNoop("Customer code"), TrNoop("Unloading point (short)"), TrNoop("Unloading point (long)")}},
        {TrNoop("Place of storage (customer)"),
         "$DBASE$\\Lagerort.dbf",
         {TrNoop("Customer code"), TrNoop("Place of storage (short)"), TrNoop("Place of storage (long)")}},
        {TrNoop("Carrier"),
         "$DBASE$\\FrachtF.dbf",
         {TrNoop("Customer code"), TrNoop("Carrier number"), TrNoop("Carrier name")}},
        {TrNoop("Packing aid"),
         "$DBASE$\\Packmittel.dbf",
         {TrNoop("Packing aid code"), TrNoop("Packing aid weight (kg)")}},
    }};
    return tables;
}

// The tables hold ANSI text while the widgets work with Unicode; writing goes the other way
// through ToAnsi.
QString Shown(const TDBField& field) {
    return Q(ToUtf8(field.GetAsString()));
}

} // namespace

// ---- partner addresses ----

TfrEDIPrintAddresses::TfrEDIPrintAddresses() : list_(new QListWidget(this)), editArea_(new QWidget) {
    auto* layout = new QHBoxLayout(this);
    list_->setObjectName("elvCustomerCodes");
    // Codes sort as text, so "10" comes before "9".
    list_->setSortingEnabled(true);
    list_->setMaximumWidth(220);
    layout->addWidget(list_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* areaLayout = new QVBoxLayout(editArea_);
    // Builds one titled box and enters each edit in edits_ under its column name. Loading,
    // clearing and saving all loop over edits_, so a further entry in a field array needs no code
    // there, only a matching column in the table.
    const auto group = [&](const char* caption, std::span<const AddressField> fields, const char* note) {
        auto* box = new QGroupBox(Q(Tr(caption)), editArea_);
        auto* form = new QFormLayout(box);
        for (const AddressField& field : fields) {
            auto* edit = new QLineEdit(box);
            edit->setObjectName(field.edit);
            edit->setMaxLength(field.maxLength);
            form->addRow(field.caption ? Q(Tr(field.caption)) : Q(Tr("Customer code / plant")), edit);
            // textEdited reports typing but not setText, so filling the form from a record does
            // not mark the page as changed.
            connect(edit, &QLineEdit::textEdited, this, [this] { Changed(); });
            edits_.push_back({field.field, edit});
        }
        if (*note) {
            auto* label = new QLabel(Q(Tr(note)), box);
            label->setWordWrap(true);
            form->addRow(label);
        }
        areaLayout->addWidget(box);
    };
    group(TrNoop("Identification"), kIdentification,
          TrNoop("Depending on what is being printed, different field values are used for identification, e.g. "
                 "customer code or a plant code. See your software manual for further details."));
    group(TrNoop("Billing address"), kBilling, "");
    group(TrNoop("Delivery address"), kDelivery, TrNoop("VDA 4902: misc. (e.g. phone/fax nubmer)"));
    areaLayout->addStretch();
    // The scroll area takes ownership of the edit area, which was created without a parent.
    scroll->setWidget(editArea_);
    layout->addWidget(scroll, 1);

    new_ = new QAction(Icon(Ico::add), Q(Tr("Add new entry")), this);
    delete_ = new QAction(Icon(Ico::remove), Q(Tr("Delete selected entry")), this);
    connect(new_, &QAction::triggered, this, &TfrEDIPrintAddresses::AddNewEntry);
    connect(delete_, &QAction::triggered, this, &TfrEDIPrintAddresses::DeleteSelected);
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    // With this policy the actions added to the list form its context menu.
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    list_->addActions({new_, separator, delete_});

    // The list has already moved when this signal arrives, so a refusal has to move it back.
    // Returning to the entry that is already shown asks nothing.
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
        if (selecting_ || current == shown_)
            return;
        if (!CanChangeAddress()) {
            // The flag stops the signal of this correction from raising the same question again.
            selecting_ = true;
            list_->setCurrentItem(shown_);
            selecting_ = false;
            return;
        }
        // Saving re-sorts the list and selects the saved entry again.
        selecting_ = true;
        list_->setCurrentItem(current);
        selecting_ = false;
        ShowSelected();
    });
}

TfrEDIPrintAddresses::~TfrEDIPrintAddresses() = default;

// Compares the contents of the names, since one side is a string_view. An unknown column is a
// programming error and throws rather than returning an edit that is not there.
QLineEdit& TfrEDIPrintAddresses::Edit(std::string_view field) const {
    for (const FieldEdit& edit : edits_)
        if (edit.field == field)
            return *edit.edit;
    throw std::logic_error("no edit for " + std::string(field));
}

void TfrEDIPrintAddresses::BeforeShow(QToolBar& toolBar) {
    AddToolSeparator(toolBar);
    AddToolButton(toolBar, *new_);
    AddToolButton(toolBar, *delete_);
}

void TfrEDIPrintAddresses::Loaded() {
    RefreshList();
}

void TfrEDIPrintAddresses::Saved() {
    // An unedited entry is not written again.
    if (Modified())
        SaveSet();
}

// Opens the table once and then reads it anew on each call, selecting the first entry in sort
// order.
void TfrEDIPrintAddresses::RefreshList() {
    // The EDI processing makes the table when it starts; until then there is nothing to list.
    if (!db_ && FileExists(DirMan().Locate(kAddresses)))
        db_ = std::make_unique<TDataBase>(DirMan().Locate(kAddresses), DBMode::Write);
    // Clearing and refilling the list both change the current item; the handler must not ask or
    // load during that.
    selecting_ = true;
    list_->clear();
    // clear() has deleted the items, so the old pointer would dangle.
    shown_ = nullptr;
    if (!db_) {
        selecting_ = false;
        ShowSelected();
        return;
    }
    for (bool more = db_->GetFirstSet(); more; more = db_->GetNextSet()) {
        auto* item = new QListWidgetItem(Shown(db_->Field("KDNR")), list_);
        item->setData(kRecordRole, QVariant::fromValue<qint64>(db_->GetRecNo()));
    }
    list_->sortItems();
    // In an empty list item(0) is null, which leaves nothing selected, and ShowSelected then
    // empties the edits.
    list_->setCurrentItem(list_->item(0));
    selecting_ = false;
    ShowSelected();
}

// Callers must stop when this returns false. It goes before anything that refills the edits,
// because their text is the sole copy of an unsaved change.
bool TfrEDIPrintAddresses::CanChangeAddress() {
    if (Modified()) {
        switch (MyWin().MessageDialog({Tr("Save changes?"),
                                       Tr("Save changed settings?"),
                                       {},
                                       {TModalResult::mrYes, TModalResult::mrNo, TModalResult::mrCancel},
                                       TMsgDlgType::mtConfirmation})) {
        case TModalResult::mrYes:
            if (!ValidateInput())
                return false;
            SaveSet();
            SetModified(false);
            break;
        // The edits are still marked as changed here; the ShowSelected that callers run next
        // replaces them and clears the mark.
        case TModalResult::mrNo: break;
        default: return false;
        }
    }
    // Gives up an unsaved new entry as well, even one in which nothing was typed.
    isNewEntry_ = false;
    return true;
}

// Makes the form match the list's current item. An item exists only if the table was open to
// supply it, so db_ needs no check in that branch.
void TfrEDIPrintAddresses::ShowSelected() {
    shown_ = list_->currentItem();
    if (shown_) {
        db_->LoadSet(shown_->data(kRecordRole).toLongLong());
        for (const FieldEdit& edit : edits_)
            edit.edit->setText(Shown(db_->Field(edit.field)));
    } else {
        for (const FieldEdit& edit : edits_)
            edit.edit->clear();
    }
    // A new entry has no list item yet, so its flag is what keeps the form in view.
    editArea_->setVisible(shown_ || isNewEntry_);
    SetModified(false);
    UpdateActions();
}

void TfrEDIPrintAddresses::AddNewEntry() {
    if (!CanChangeAddress())
        return;
    // Nothing may be selected while a new entry is typed, and clearing the selection must not
    // start the handler.
    selecting_ = true;
    list_->setCurrentItem(nullptr);
    selecting_ = false;
    // Set after CanChangeAddress, which resets it, and before ShowSelected, which would hide the
    // form without it.
    isNewEntry_ = true;
    ShowSelected();
    Edit("KDNR").setFocus();
}

// Writes the form to a new record or to the record of shown_, then brings the list and the edits
// in line with what was stored. Without a table or an entry it does nothing.
void TfrEDIPrintAddresses::SaveSet() {
    if (!db_ || (!shown_ && !isNewEntry_))
        return;
    // An existing record is loaded again by its number so that the fields set below land in it and
    // not in whichever record was last current.
    if (isNewEntry_)
        db_->NewSet();
    else
        db_->LoadSet(shown_->data(kRecordRole).toLongLong());
    for (const FieldEdit& edit : edits_)
        db_->Field(edit.field).SetAsString(ToAnsi(Trim(edit.edit->text().toStdString())));
    db_->SaveSet();
    const QString code = Q(Trim(Edit("KDNR").text().toStdString()));
    // Covers the insertion, the sorting and the selection below, each of which can change the
    // current item.
    selecting_ = true;
    if (isNewEntry_) {
        shown_ = new QListWidgetItem(code, list_);
        // The number is read after the record has been saved, while it is still the current one.
        shown_->setData(kRecordRole, QVariant::fromValue<qint64>(db_->GetRecNo()));
        isNewEntry_ = false;
    } else {
        shown_->setText(code);
    }
    // A changed code may belong elsewhere in the list; shown_ is a pointer, not a row, so it still
    // names the right item afterwards.
    list_->sortItems();
    list_->setCurrentItem(shown_);
    selecting_ = false;
    // Shows the trimmed text that was stored: " 4711 " becomes "4711".
    for (const FieldEdit& edit : edits_)
        edit.edit->setText(Q(Trim(edit.edit->text().toStdString())));
    editArea_->setVisible(true);
    SetModified(false);
    UpdateActions();
}

void TfrEDIPrintAddresses::DeleteSelected() {
    QListWidgetItem* item = list_->currentItem();
    if (!item || MyWin().MessageDialog({Tr("Delete selected entry?"),
                                        Tr("Do you really want to permanently delete the selcted entry?"),
                                        {},
                                        {TModalResult::mrYes, TModalResult::mrNo},
                                        TMsgDlgType::mtConfirmation}) != TModalResult::mrYes)
        return;
    const int row = list_->row(item);
    // Picks the neighbour before the removal shifts the rows: of three entries, deleting row 0
    // selects the one at row 1, deleting row 2 also selects row 1. For a single entry the row is
    // -1 and item() gives null, so nothing is selected.
    QListWidgetItem* next = list_->item(row + 1 < list_->count() ? row + 1 : row - 1);
    db_->LoadSet(item->data(kRecordRole).toLongLong());
    db_->SetDeleted(true);
    db_->SaveSet();
    // Unsaved edits of the deleted entry go with it, without a question.
    SetModified(false);
    selecting_ = true;
    // takeItem hands the item over to the caller, who has to delete it. The guard is on because
    // shown_ still points to it at this moment.
    delete list_->takeItem(row);
    shown_ = nullptr;
    list_->setCurrentItem(next);
    selecting_ = false;
    ShowSelected();
}

// Without an open table nothing can be added. While a new entry is being typed both actions are
// off.
void TfrEDIPrintAddresses::UpdateActions() {
    new_->setEnabled(db_ && !isNewEntry_);
    delete_->setEnabled(list_->currentItem() && !isNewEntry_);
}

// ---- additional data ----

TfrAdditionalDBs::TfrAdditionalDBs() : tables_(new QComboBox), grid_(new QTableWidget) {
    auto* layout = new QVBoxLayout(this);
    auto* select = new QGroupBox(Q(Tr("Select data base")), this);
    auto* selectLayout = new QVBoxLayout(select);
    tables_->setObjectName("ComboBox1");
    selectLayout->addWidget(tables_);
    layout->addWidget(select);
    auto* data = new QGroupBox(Q(Tr("Data")), this);
    auto* dataLayout = new QVBoxLayout(data);
    grid_->setObjectName("DBaseGrid1");
    grid_->horizontalHeader()->setStretchLastSection(true);
    dataLayout->addWidget(grid_);
    layout->addWidget(data, 1);
    connect(tables_, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    // cellChanged also fires when code sets a cell, so filling_ tells those changes from the
    // user's.
    connect(grid_, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (!filling_)
            WriteCell(row, column);
    });
}

TfrAdditionalDBs::~TfrAdditionalDBs() = default;

void TfrAdditionalDBs::Loaded() {
    InitFrame();
}

// captions_ gets every caption, the combo box only those whose file exists, so their positions can
// differ. If just the carrier and packing aid tables exist, the carrier is entry 0 in the box but
// 3 in captions_.
void TfrAdditionalDBs::InitFrame() {
    captions_.clear();
    // Adding the first entry would select it and load a table at once; the single call at the end
    // does that instead.
    const QSignalBlocker blocker(tables_);
    tables_->clear();
    for (const MasterTable& table : MasterTables()) {
        captions_.push_back(Tr(table.caption));
        if (FileExists(DirMan().Locate(table.file)))
            tables_->addItem(Q(captions_.back()));
    }
    if (tables_->count() > 0)
        tables_->setCurrentIndex(0);
    ComboBox1Change();
}

// Closes the table shown so far and fills the grid from the chosen one. It also serves as a reload
// after a failed write. Each way out has to reset filling_, or later edits would no longer be
// written.
void TfrAdditionalDBs::ComboBox1Change() {
    filling_ = true;
    grid_->clear();
    grid_->setRowCount(0);
    grid_->setColumnCount(0);
    records_.clear();
    db_.reset();
    // Goes by the caption text, because the box may lack tables and its index would then point to
    // the wrong one.
    const auto chosen = std::ranges::find(captions_, tables_->currentText().toStdString());
    if (tables_->currentIndex() < 0 || chosen == captions_.end()) {
        filling_ = false;
        return;
    }
    const MasterTable& table = MasterTables()[static_cast<std::size_t>(chosen - captions_.begin())];
    db_ = std::make_unique<TDataBase>(DirMan().Locate(table.file), DBMode::Write);
    // The smaller count keeps both the titles and the fields in range: a table with six fields and
    // four titles shows four columns.
    const int columns = static_cast<int>(std::min(db_->GetFieldCount(), table.titles.size()));
    grid_->setColumnCount(columns);
    QStringList titles;
    for (int column = 0; column < columns; ++column)
        titles << Q(Tr(table.titles[static_cast<std::size_t>(column)]));
    grid_->setHorizontalHeaderLabels(titles);
    for (bool more = db_->GetFirstSet(); more; more = db_->GetNextSet()) {
        const int row = grid_->rowCount();
        grid_->insertRow(row);
        // Added in step with the grid rows, so row n belongs to records_[n].
        records_.push_back(db_->GetRecNo());
        for (int column = 0; column < columns; ++column)
            grid_->setItem(row, column, new QTableWidgetItem(Shown(db_->GetField(static_cast<std::size_t>(column)))));
    }
    // The last row takes a new record.
    grid_->insertRow(grid_->rowCount());
    for (int column = 0; column < columns; ++column)
        grid_->resizeColumnToContents(column);
    filling_ = false;
}

// Stores a single cell as soon as it changes. With three records, rows 0 to 2 update theirs, while
// row 3 is the spare row and creates a fourth.
void TfrAdditionalDBs::WriteCell(int row, int column) {
    if (!db_ || row < 0 || column < 0)
        return;
    const std::string text = Trim(grid_->item(row, column)->text().toStdString());
    const bool appended = static_cast<std::size_t>(row) >= records_.size();
    // Blank text in the spare row must not create an empty record.
    if (appended && text.empty())
        return;
    try {
        if (appended)
            db_->NewSet();
        else
            db_->LoadSet(records_[static_cast<std::size_t>(row)]);
        db_->GetField(static_cast<std::size_t>(column)).SetAsString(ToAnsi(text));
        db_->SaveSet();
    } catch (const std::exception& error) {
        MyWin().ShowError(error.what());
        // Reads the table again so that the grid drops the text that could not be stored.
        ComboBox1Change();
        return;
    }
    filling_ = true;
    // Shows the value as the table now holds it, under the flag because setText raises cellChanged
    // again.
    grid_->item(row, column)->setText(Shown(db_->GetField(static_cast<std::size_t>(column))));
    if (appended) {
        // The former spare row now has a record, so a new spare row follows it and keeps the grid
        // one row longer than records_.
        records_.push_back(db_->GetRecNo());
        grid_->insertRow(grid_->rowCount());
    }
    filling_ = false;
}

OptionSheet PrintAddressesOptionSheet() {
    return {.id = "EDIAddresses",
            .parentId = "EDIPrintInfo",
            .caption = [] { return Tr("Partner addresses for printing"); },
            .treeCaption = [] { return Tr("Partner addresses"); },
            .image = Ico::partners,
            .callOptionsChanged = false,
            .createFrame = [] { return std::make_unique<TfrEDIPrintAddresses>(); }};
}

// There is no save button because each cell is written when it is edited.
OptionSheet AdditionalDataOptionSheet() {
    return {.id = "EDIAdditionalDBs",
            .parentId = "EDIPrintInfo",
            .caption = [] { return Tr("Additional data used for printing"); },
            .treeCaption = [] { return Tr("Additional data"); },
            .image = Ico::settings,
            .showSaveButton = false,
            .callOptionsChanged = false,
            .createFrame = [] { return std::make_unique<TfrAdditionalDBs>(); }};
}

} // namespace qx5
