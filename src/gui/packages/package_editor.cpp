/*
 * Edits a package in a modal dialog and asks for new field values. The header sits in input fields
 * and the elements in a tree, with a map from element to row between them. Changes to elements go
 * straight into the package and reach the tree through callbacks on the elements, while header
 * values are copied on saving. The Edit button of a field first tries a file or package choice
 * that suits the element's kind, then falls back to a plain question by value type. Choosing a
 * converter also rebuilds the sub-elements of its conversion.
 */
#include "gui/packages/package_editor.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "edi/convert/message_converter.h"
#include "foundation/text.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "packages/file_elements.h"
#include "packages/package_manager.h"
#include "platform/clock.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <charconv>

namespace qx5 {
namespace {

// Reads the whole file into memory, so the file is closed again on return and the element keeps
// its content whatever happens to the file later.
std::unique_ptr<Stream> ReadFileStream(const QString& file) {
    TFileStreamEx stream(file.toStdString());
    return std::make_unique<MemoryStream>(stream.ReadAll());
}

/// Puts a file's content into an EDI element's data, and its bare name into the element's name field.
bool TakeFile(TPackageElement& element, int fieldIndex, const QString& file) {
    // An empty name is what the file dialogs give on cancel; nothing has been changed then.
    if (file.isEmpty())
        return false;
    element.GetFieldByName("Data")->SetStream(ReadFileStream(file));
    // The folder is cut off, so "in/Orders.msg" is stored as "Orders.msg".
    element.GetFields(fieldIndex).SetString(std::filesystem::path(file.toStdString()).filename().string());
    // Reports the data field alone. The field at fieldIndex is reported by the Edit button's
    // handler once true reaches it.
    element.DoUpdateFieldValue("Data");
    return true;
}

/// Adds what delivers the definition `name` below the definitions folder to `conversion`; `missing` is the warning
/// when nothing does.
void AddDefinitionFor(TPackageElement& conversion, const std::string& name, const char* missing) {
    if (name.empty())
        return;
    // A stored package that delivers the definition goes first: the conversion then depends on
    // that package instead of carrying a copy of its own.
    if (const TPackageInfo* info = PackageManager().FindPackage(typeid(TPEMessage), "Message", name)) {
        auto dependency = std::make_unique<TPEDependency>();
        dependency->GetFieldByName("Name")->SetString(info->name);
        dependency->GetFieldByName("GUID")->SetString(info->guid.ToString());
        dependency->GetFieldByName("Major version")->SetInt(info->version.major);
        dependency->GetFieldByName("Minor version")->SetInt(info->version.minor);
        dependency->GetFieldByName("Build version")->SetInt(info->version.build);
        conversion.AddSubElement(std::move(dependency));
        return;
    }
    const Path file = DirMan().Decode("$MSGS$\\" + name);
    if (!FileExists(file)) {
        SysWatch().Warning(Format(Tr(missing), name));
        return;
    }
    auto message = std::make_unique<TPEMessage>();
    message->GetFieldByName("Message")->SetString(name);
    message->GetFieldByName("Data")->SetStream(ReadFileStream(Q(file.string())));
    conversion.AddSubElement(std::move(message));
}

/// Chooses a stored package: name, description and version, for a dependency.
std::optional<TPackageInfo> SelectPackage(QWidget* parent) {
    QDialog dialog(parent);
    auto* layout = new QVBoxLayout(&dialog);
    auto* list = new QTreeWidget(&dialog);
    list->setObjectName("ListView1");
    list->setColumnCount(3);
    list->setHeaderLabels({Q(Tr("Name")), Q(Tr("Description")), Q(Tr("Version"))});
    list->setRootIsDecorated(false);
    list->setSortingEnabled(true);
    for (const TPackageInfo& info : PackageManager().Packages()) {
        auto* row = new QTreeWidgetItem(list);
        row->setText(0, Q(info.name));
        row->setText(1, Q(info.desc));
        row->setText(2, Q(Format("%d.%d.%d", info.version.major, info.version.minor, info.version.build)));
        // The GUID travels with the row, as sorting moves rows away from the order of Packages().
        row->setData(0, Qt::UserRole, Q(info.guid.ToString()));
    }
    list->sortItems(0, Qt::AscendingOrder);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // OK follows the selection: it is off until a row is chosen.
    ok->setEnabled(false);
    QObject::connect(list, &QTreeWidget::itemSelectionChanged, &dialog,
                     [&] { ok->setEnabled(!list->selectedItems().isEmpty()); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(520, 360);
    if (dialog.exec() != QDialog::Accepted || list->selectedItems().isEmpty())
        return std::nullopt;
    const auto guid = Guid::Parse(list->selectedItems().front()->data(0, Qt::UserRole).toString().toStdString());
    const TPackageInfo* info = guid ? PackageManager().GetPackageInfo(*guid) : nullptr;
    // Hands back a copy, so the caller does not depend on the manager's own record staying where
    // it is. No package under this GUID gives an empty result, as a cancel does.
    return info ? std::optional(*info) : std::nullopt;
}

// The editor window, bound to the caller's package for its whole life. Added, deleted or altered
// elements are in the package at once and stay that way after a cancel, while name, version, texts
// and lock reach it in Save. The package must outlive the dialog, and its elements must not move
// in memory, because the callbacks, the Edit buttons and the row map hold their addresses.
class PackageEditor final : public QDialog {
public:
    PackageEditor(TPackage& package, QWidget* parent) : QDialog(parent), package_(package) {
        setWindowTitle(Q(std::string("Package bearbeiten")));
        resize(900, 620);
        auto* layout = new QVBoxLayout(this);
        auto* splitter = new QSplitter(this);
        layout->addWidget(splitter, 1);

        auto* left = new QWidget(splitter);
        auto* leftLayout = new QVBoxLayout(left);
        leftLayout->setContentsMargins(0, 0, 0, 0);
        leftLayout->addWidget(new QLabel(Q(Tr("Available package elements")), left));
        kinds_ = new QListWidget(left);
        kinds_->setObjectName("ListBox1");
        leftLayout->addWidget(kinds_);
        connect(kinds_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { AddKind(item); });

        auto* right = new QWidget(splitter);
        auto* rightLayout = new QVBoxLayout(right);
        rightLayout->setContentsMargins(0, 0, 0, 0);
        auto* pages = new QTabWidget(right);
        rightLayout->addWidget(pages);
        BuildDetails(pages);
        notes_ = new QPlainTextEdit(pages);
        notes_->setObjectName("memoNotes");
        pages->addTab(notes_, Q(Tr("Notes")));
        tree_ = new QTreeWidget(right);
        tree_->setObjectName("ExtListView1");
        tree_->setColumnCount(3);
        tree_->setHeaderLabels({Q(Tr("Element")), Q(Tr("Value")), {}});
        tree_->header()->setStretchLastSection(false);
        tree_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
        tree_->header()->setSectionResizeMode(2, QHeaderView::Fixed);
        tree_->header()->resizeSection(2, 90);
        // Without this policy the tree would not emit customContextMenuRequested, and Menu would
        // not run.
        tree_->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tree_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) { Menu(at); });
        rightLayout->addWidget(tree_, 1);
        splitter->setStretchFactor(1, 1);
        splitter->setSizes({220, 680});

        auto* bottom = new QHBoxLayout;
        lock_ = new QCheckBox(Q(Tr("Lock Package")), this);
        lock_->setObjectName("chbLockPackage");
        autoInc_ = new QCheckBox(Q(Tr("Auto increment minor version")), this);
        autoInc_->setObjectName("chbAutoIncMinorVer");
        bottom->addWidget(lock_);
        bottom->addWidget(autoInc_);
        bottom->addStretch();
        auto* cancel = new QPushButton(Q(std::string("Abbrechen")), this);
        auto* save = new QPushButton(Q(std::string("Übernehmen")), this);
        save->setDefault(true);
        bottom->addWidget(cancel);
        bottom->addWidget(save);
        layout->addLayout(bottom);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(save, &QPushButton::clicked, this, [this] { Save(); });

        // Both calls fill widgets created above, so they come last.
        InitGUI();
        UpdatePackageGUI();
    }

private:
    void BuildDetails(QTabWidget* pages) {
        auto* page = new QWidget(pages);
        auto* form = new QFormLayout(page);
        name_ = new QLineEdit(page);
        form->addRow(Q(Tr("Name")), name_);
        auto* version = new QHBoxLayout;
        // Creates the boxes in the order major, minor, build, writing each through the address of
        // its member. The upper limit 0xFFFF is the largest value that Save can cast to 16 bits
        // without losing part of it.
        for (QSpinBox** box : {&major_, &minor_, &build_}) {
            *box = new QSpinBox(page);
            (*box)->setRange(0, 0xFFFF);
            version->addWidget(*box);
        }
        version->addStretch();
        form->addRow(Q(Tr("Version")), version);
        guid_ = new QLabel(page);
        guid_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(guid_);
        url_ = new QLineEdit(page);
        form->addRow(Q(Tr("URL")), url_);
        description_ = new QPlainTextEdit(page);
        description_->setMaximumHeight(70);
        form->addRow(Q(std::string("Beschreibung")), description_);
        group_ = new QLineEdit(page);
        form->addRow(Q(std::string("Gruppe:")), group_);
        installed_ = new QLabel(Q(std::string("Installiert: Nein")), page);
        form->addRow(installed_);
        pages->addTab(page, Q(Tr("Package details")));
    }

    // Keeps the position in ElementKinds() with each entry. AddKind uses it as the index, so both
    // rely on that list keeping its order while the dialog is open.
    void InitGUI() {
        const auto& kinds = PackageManager().ElementKinds();
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            auto* item = new QListWidgetItem(Q(kinds[i].name), kinds_);
            item->setData(Qt::UserRole, static_cast<int>(i));
        }
    }

    // Copies the package into the widgets, once, at the end of construction. A second call would
    // add the element rows again, as the tree is not emptied first.
    void UpdatePackageGUI() {
        name_->setText(Q(package_.Name));
        url_->setText(Q(package_.URL));
        group_->setText(Q(package_.GroupPath));
        major_->setValue(package_.Version.major);
        minor_->setValue(package_.Version.minor);
        build_->setValue(package_.Version.build);
        description_->setPlainText(Q(package_.Desc));
        notes_->setPlainText(Q(package_.Notes));
        guid_->setText(Q(Format(Tr("GUID: %s"), package_.GUID.ToString())));
        lock_->setChecked(package_.Locked);
        if (package_.Installed) {
            const DateTimeParts d = package_.InstallDate.Parts();
            installed_->setText(Q(Format("Installiert: ja (%02d.%02d.%04d)", d.day, d.month, d.year)));
        } else {
            installed_->setText(Q(std::string("Installiert: nein")));
        }
        // A locked package takes no new elements, and AddElementToTree gives its fields no Edit
        // buttons. Notes and the lock box stay usable, since Save stores both for a locked package
        // too.
        if (package_.Locked) {
            for (QLineEdit* edit : {name_, url_})
                edit->setReadOnly(true);
            major_->setReadOnly(true);
            minor_->setReadOnly(true);
            description_->setReadOnly(true);
            kinds_->setEnabled(false);
        }
        for (int i = 0; i < package_.GetElementCount(); ++i)
            AddElementToTree(package_.GetElements(i), tree_->invisibleRootItem());
        ShowAllRows();
    }

    // Adds the row of an element, below it one row per field and then, by recursion, its
    // sub-elements. Child i of the row is therefore field i, and sub-elements start at
    // GetFieldCount(): with 3 fields and 2 sub-elements, children 0 to 2 are fields, 3 and 4 are
    // elements. FieldValueUpdated and SubElementsUpdated count on this order.
    void AddElementToTree(TPackageElement& element, QTreeWidgetItem* parent) {
        element.OnUpdateFieldValue = [this](TPackageElement& changed, int field) { FieldValueUpdated(changed, field); };
        element.OnUpdateSubElements = [this](TPackageElement& changed) { SubElementsUpdated(changed); };
        auto* row = new QTreeWidgetItem(parent);
        row->setText(0, Q(element.Name()));
        row->setText(1, Q(element.GetDesc()));
        QFont bold = row->font(0);
        bold.setBold(true);
        row->setFont(0, bold);
        rows_[&element] = row;
        for (int i = 0; i < element.GetFieldCount(); ++i) {
            TElementField& field = element.GetFields(i);
            auto* fieldRow = new QTreeWidgetItem(row);
            fieldRow->setText(0, Q(field.Name()));
            fieldRow->setText(1, Q(field.ToTextString()));
            fieldRow->setToolTip(0, Q(element.GetFieldDesc(field.Name())));
            const bool editable =
                field.Type() == TElementFieldType::eftGUIEdit || field.Type() == TElementFieldType::eftBoth;
            if (!package_.Locked && editable) {
                auto* button = new QPushButton(Q(Tr("Edit")), tree_);
                // The handler keeps the index i by value and the element by reference.
                // DoUpdateFieldValue runs after a true result alone, so a cancelled dialog leaves
                // the row as it is.
                connect(button, &QPushButton::clicked, this, [this, &element, i] {
                    if (ChangeElementValueDialog(element, i, this))
                        element.DoUpdateFieldValue(i);
                });
                tree_->setItemWidget(fieldRow, 2, button);
            }
        }
        for (int i = 0; i < element.GetSubElementCount(); ++i)
            AddElementToTree(element.GetSubElements(i), row);
    }

    // Rewrites the value column of one field row. An element with no row, or an index beyond its
    // children, is passed over.
    void FieldValueUpdated(TPackageElement& element, int field) {
        const auto found = rows_.find(&element);
        if (found != rows_.end() && field < found->second->childCount())
            found->second->child(field)->setText(1, Q(element.GetFields(field).ToTextString()));
    }

    // Replaces the rows of the sub-elements and leaves the field rows alone. That also spares the
    // Edit button whose click may have led here, as when a new converter is chosen for a
    // conversion.
    void SubElementsUpdated(TPackageElement& element) {
        const auto found = rows_.find(&element);
        if (found == rows_.end())
            return;
        QTreeWidgetItem* row = found->second;
        // Runs backwards so that removing a row does not shift those still to come. With 3 fields
        // and 2 sub-elements it takes children 4 and 3 and stops.
        for (int i = row->childCount() - 1; i >= element.GetFieldCount(); --i) {
            Forget(row->child(i));
            delete row->takeChild(i);
        }
        for (int i = 0; i < element.GetSubElementCount(); ++i)
            AddElementToTree(element.GetSubElements(i), row);
        ShowAllRows();
    }

    // Gives the new element its defaults before it enters the package and the tree, so the rows
    // show those values from the start.
    void AddKind(QListWidgetItem* item) {
        const auto& kinds = PackageManager().ElementKinds();
        const int index = item->data(Qt::UserRole).toInt();
        ElementPtr element = kinds.at(static_cast<std::size_t>(index)).create();
        element->InitDefaults();
        TPackageElement& added = package_.AddElement(std::move(element));
        AddElementToTree(added, tree_->invisibleRootItem());
        ShowAllRows();
    }

    /// Every row open, and the names of elements and fields readable in full.
    void ShowAllRows() {
        tree_->expandAll();
        tree_->resizeColumnToContents(0);
    }

    /// The element whose row this is, with the element it belongs to, if it is one.
    std::pair<TPackageElement*, TPackageElement*> ElementOf(QTreeWidgetItem* row) {
        // The map leads from element to row, so finding the element means walking through it.
        // Field rows and a null row, as when no item is current, are not in it and give two nulls.
        for (const auto& [element, own] : rows_) {
            if (own != row)
                continue;
            TPackageElement* parent = nullptr;
            // For a top-level element row->parent() is null, and no entry holds a null row, so
            // parent stays null. DeleteElement then removes the element from the package itself.
            for (const auto& [candidate, candidateRow] : rows_) {
                if (candidateRow == row->parent())
                    parent = candidate;
            }
            return {element, parent};
        }
        return {nullptr, nullptr};
    }

    void Menu(const QPoint& at) {
        QMenu menu(this);
        QAction* remove = menu.addAction(Icon(Ico::remove), Q(Tr("Delete element")));
        QAction* validate = menu.addAction(Icon(Ico::ok), Q(Tr("Validate package installation")));
        remove->setEnabled(!package_.Locked && ElementOf(tree_->currentItem()).first);
        QAction* chosen = menu.exec(tree_->viewport()->mapToGlobal(at));
        if (chosen == remove)
            DeleteElement();
        else if (chosen == validate)
            Validate();
    }

    void DeleteElement() {
        QTreeWidgetItem* row = tree_->currentItem();
        const auto [element, parent] = ElementOf(row);
        if (!element)
            return;
        // A sub-element goes from its parent element, not only from the tree.
        const ElementPtr removed = parent ? parent->RemoveSubElement(*element) : package_.RemoveElement(*element);
        // The element lives on in removed until the function ends, so the row and its map entry
        // are gone before it is destroyed. Deleting the row takes the child rows with it.
        Forget(row);
        delete row;
    }

    /// Drops the rows of `row` and below from the element map, before they go.
    void Forget(QTreeWidgetItem* row) {
        // Climbs from each stored row towards the root and drops the entry if it meets row, which
        // covers sub-elements at any depth. The elements themselves are not touched, as they may
        // already be gone when a conversion is rebuilt.
        std::erase_if(rows_, [row](const auto& entry) {
            for (QTreeWidgetItem* r = entry.second; r; r = r->parent()) {
                if (r == row)
                    return true;
            }
            return false;
        });
    }

    void Validate() {
        for (int i = 0; i < package_.GetElementCount(); ++i) {
            TPackageElement& element = package_.GetElements(i);
            Mark(element);
            for (int s = 0; s < element.GetSubElementCount(); ++s)
                Mark(element.GetSubElements(s));
        }
    }

    void Mark(TPackageElement& element) {
        const TValidateResult result = element.Validate();
        QTreeWidgetItem* row = rows_.at(&element);
        // An empty icon for any other result also wipes the mark of an earlier check.
        row->setIcon(0, result.Value == TValidateResultValue::vrConflict    ? Icon(Ico::warning)
                        : result.Value == TValidateResultValue::vrInstalled ? Icon(Ico::ok)
                                                                            : QIcon());
        row->setToolTip(0, Q(result.Reason));
    }

    // Copies the header from the widgets and closes the dialog as accepted. If PrepareSave
    // refuses, nothing has been copied and the dialog stays open.
    void Save() {
        if (!package_.PrepareSave())
            return;
        package_.Notes = notes_->toPlainText().toStdString();
        // Tests the lock as it was when the dialog opened. Removing the tick therefore saves no
        // header changes this time; setting it still saves them together with the lock.
        if (!package_.Locked) {
            package_.Name = name_->text().toStdString();
            package_.Version = {static_cast<std::uint16_t>(major_->value()),
                                static_cast<std::uint16_t>(minor_->value()),
                                static_cast<std::uint16_t>(build_->value())};
            // The third number is raised, so 1.4.7 is saved as 1.4.8. A package that is being
            // locked keeps the version shown in the boxes.
            if (autoInc_->isChecked() && !lock_->isChecked())
                ++package_.Version.build;
            package_.Desc = description_->toPlainText().toStdString();
            package_.URL = url_->text().toStdString();
            package_.GroupPath = group_->text().toStdString();
        }
        package_.Locked = lock_->isChecked();
        accept();
    }

    TPackage& package_;
    // Tree row of each element on show, sub-elements included; field rows are not in it. The rows
    // belong to the tree, the elements to the package.
    std::map<TPackageElement*, QTreeWidgetItem*> rows_;
    QListWidget* kinds_;
    QTreeWidget* tree_;
    QLineEdit* name_;
    QLineEdit* url_;
    QLineEdit* group_;
    QSpinBox* major_;
    QSpinBox* minor_;
    QSpinBox* build_;
    QLabel* guid_;
    QLabel* installed_;
    QPlainTextEdit* description_;
    QPlainTextEdit* notes_;
    QCheckBox* lock_;
    QCheckBox* autoInc_;
};

} // namespace

// Runs the editor modally on the caller's own object. The returned pointer is that same object and
// carries no ownership.
TPackage* TfmPackageEdit::Execute(TPackage& package, QWidget* parent) {
    PackageEditor editor(package, parent);
    const bool saved = editor.exec() == QDialog::Accepted;
    for (int i = 0; i < package.GetElementCount(); ++i) {
        package.GetElements(i).OnUpdateFieldValue = nullptr;
        package.GetElements(i).OnUpdateSubElements = nullptr;
    }
    return saved ? &package : nullptr;
}

// The package is owned here while the dialog runs. On a cancel it is destroyed together with
// whatever was added to it.
std::unique_ptr<TPackage> TfmPackageEdit::ExecuteNew(QWidget* parent) {
    auto package = std::make_unique<TPackage>();
    package->Name = "New package";
    package->GUID = Guid::New();
    package->Date = Now();
    return Execute(*package, parent) ? std::move(package) : nullptr;
}

// Asks according to the value type and writes to the field once the input has been accepted.
// Cancel and invalid input both return false with the field unchanged; invalid input also shows an
// error.
bool ChangeFieldValueDialog(TElementField& field, QWidget* parent) {
    const QString title = Q(Tr("Change field value"));
    bool ok = false;
    switch (field.ValType()) {
    case TElementFieldValueType::efvInteger: {
        const QString text = QInputDialog::getText(
            parent, title, Q(Format(Tr("Enter new integer value for field \"%s\""), field.Name())), QLineEdit::Normal,
            QString::number(field.GetInt()), &ok);
        if (!ok)
            return false;
        bool valid = false;
        // toInt reads the whole text or fails: " 42 " gives 42 after trimming, while "4x", an
        // empty text or a number too large for int is refused.
        const int value = text.trimmed().toInt(&valid);
        if (!valid) {
            MyWin().ShowError(Tr("Invalid value"));
            return false;
        }
        field.SetInt(value);
        return true;
    }
    case TElementFieldValueType::efvDouble: {
        const QString text =
            QInputDialog::getText(parent, title, Q(Format(Tr("Enter new float value for field \"%s\""), field.Name())),
                                  QLineEdit::Normal, Q(field.ToTextString()), &ok);
        if (!ok)
            return false;
        bool valid = false;
        const double value = text.trimmed().toDouble(&valid);
        if (!valid) {
            MyWin().ShowError(Tr("Invalid value"));
            return false;
        }
        field.SetDouble(value);
        return true;
    }
    case TElementFieldValueType::efvDateTime: {
        const QString text = QInputDialog::getText(
            parent, title,
            Q(Format(Tr("Enter new date/time value for field \"%s\" (YYYY.MM.DD hh:mm:ss)"), field.Name())),
            QLineEdit::Normal, Q(field.ToTextString()), &ok);
        if (!ok)
            return false;
        DateTimeParts parts;
        // All six numbers have to be read. "2024.03.05 14:30:00" yields 6, while "2024.03.05"
        // yields 3 and is refused; TryFrom then decides whether the parts make a valid date and
        // time.
        if (std::sscanf(text.toStdString().c_str(), "%4d.%2d.%2d %2d:%2d:%2d", &parts.year, &parts.month, &parts.day,
                        &parts.hour, &parts.minute, &parts.second) != 6 ||
            !DateTime::TryFrom(parts)) {
            MyWin().ShowError(Tr("Invalid value"));
            return false;
        }
        field.SetDateTime(*DateTime::TryFrom(parts));
        return true;
    }
    case TElementFieldValueType::efvString: {
        const QString text =
            QInputDialog::getText(parent, title, Q(Format(Tr("Enter new string value for field \"%s\""), field.Name())),
                                  QLineEdit::Normal, Q(field.GetString()), &ok);
        if (!ok)
            return false;
        field.SetString(text.toStdString());
        return true;
    }
    case TElementFieldValueType::efvStream: {
        Stream* data = field.GetStream();
        // With data present the first question is whether to save it. Yes writes it to a file and
        // ends with false, as the field itself stays the same; No goes on to choose new content. A
        // field without data skips the question.
        if (data && MyWin().MessageDialog({{},
                                           Tr("Save existing data?"),
                                           {},
                                           {TModalResult::mrYes, TModalResult::mrNo},
                                           TMsgDlgType::mtConfirmation}) == TModalResult::mrYes) {
            const QString file = QFileDialog::getSaveFileName(parent, Q(Tr("Save data")));
            if (!file.isEmpty()) {
                TFileStreamEx out(file.toStdString(), FileMode::Create);
                // The stream's position may be anywhere, so it is set to the start before reading
                // and put back there for the next reader.
                data->Seek(0);
                out.Write(data->ReadAll());
                data->Seek(0);
            }
            return false;
        }
        const QString file = QFileDialog::getOpenFileName(parent, Q(Tr("Select file")));
        if (file.isEmpty())
            return false;
        field.SetStream(ReadFileStream(file));
        return true;
    }
    case TElementFieldValueType::efvBoolean: return false;
    }
    return false;
}

void RebuildConversionSubElements(TPackageElement& conversion, const Path& converterFile) {
    // The old sub-elements go first, so choosing another converter does not leave those of the
    // former one behind.
    conversion.ClearSubElements();
    try {
        const TMessageConverter converter(converterFile);
        AddDefinitionFor(conversion, converter.ExtSrcMsgFile(),
                         TrNoop("Message definition \"%s\" for external source not found."));
        // The comparison is made in lower case, so "FlatFile" counts too. Other target classes get
        // no entry for a target definition.
        if (LowerCase(converter.MsgClassID()) == "flatfile")
            AddDefinitionFor(conversion, converter.GetTargetDependencies(),
                             TrNoop("Flatfile definition \"%s\" for target message not found."));
    } catch (const EMsgConvMissingSourceDef& missing) {
        // The converter does not open without its source's structure, and says which one that is.
        SysWatch().Warning(Format(Tr("Message definition \"%s\" for external source not found."), missing.what()));
    }
    // One report after the whole rebuild, sent after a missing source structure as well, so the
    // tree swaps the old rows for the new ones in one go.
    conversion.DoUpdateSubElements();
}

// Picks the dialog by the element's type together with the field's name; other pairs end in
// ChangeFieldValueDialog. Where a choice changes further fields, those are reported here, and the
// field at fieldIndex is left to the caller.
bool ChangeElementValueDialog(TPackageElement& element, int fieldIndex, QWidget* parent) {
    const std::string& name = element.GetFields(fieldIndex).Name();
    if (dynamic_cast<TPEMessage*>(&element) && name == "Message")
        return TakeFile(
            element, fieldIndex,
            QFileDialog::getOpenFileName(parent, Q(Tr("Message definition")), Q(DirMan().Decode("$MSGS$").string())));
    if (dynamic_cast<TPEFilter*>(&element) && name == "Filter") {
        QFileDialog dialog(parent, Q(Tr("Select filter")), Q(DirMan().Decode("$MSGS$\\Filter").string()),
                           Q(Tr("Filter") + " (*.flt)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix("flt");
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() &&
               TakeFile(element, fieldIndex, dialog.selectedFiles().front());
    }
    if (dynamic_cast<TPEConversion*>(&element) && name == "Conversion") {
        const QString file =
            QFileDialog::getOpenFileName(parent, Q(Tr("Conversion")), Q(DirMan().Decode("$MSGS$").string()));
        // TakeFile comes first, so a cancelled choice ends before the present sub-elements are
        // cleared.
        if (!TakeFile(element, fieldIndex, file))
            return false;
        try {
            RebuildConversionSubElements(element, file.toStdString());
        } catch (const std::exception& error) {
            MyWin().ShowError(error.what());
        }
        return true;
    }
    if (auto* dependency = dynamic_cast<TPEDependency*>(&element); dependency && name == "GUID") {
        const auto chosen = SelectPackage(parent);
        if (!chosen)
            return false;
        // GUID, name and version are written together from the one chosen package, so that they
        // agree with each other.
        dependency->GetFieldByName("GUID")->SetString(chosen->guid.ToString());
        dependency->GetFieldByName("Name")->SetString(chosen->name);
        dependency->GetFieldByName("Major version")->SetInt(chosen->version.major);
        dependency->GetFieldByName("Minor version")->SetInt(chosen->version.minor);
        dependency->GetFieldByName("Build version")->SetInt(chosen->version.build);
        // GUID is left out because the caller reports it.
        for (const char* field : {"Name", "Major version", "Minor version", "Build version"})
            dependency->DoUpdateFieldValue(field);
        return true;
    }
    return ChangeFieldValueDialog(element.GetFields(fieldIndex), parent);
}

} // namespace qx5
