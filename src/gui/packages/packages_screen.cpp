#include "gui/packages/packages_screen.h"

#include "common/dialogs/my_windows.h"
#include "gui/packages/package_editor.h"
#include "gui/packages/package_install_dialog.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "packages/package_manager.h"
#include "platform/format.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr int kGroupRole = Qt::UserRole;
constexpr int kGuidRole = Qt::UserRole + 1;
constexpr int kLineRole = Qt::UserRole + 2; ///< the place of a detail line below its package

/// Group rows before package rows; groups by their lower-case segment, packages by caption, both exactly.
class PackageRow final : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        if (data(0, kLineRole).isValid() && other.data(0, kLineRole).isValid())
            return data(0, kLineRole).toInt() < other.data(0, kLineRole).toInt();
        const bool group = data(0, kGroupRole).isValid();
        const bool otherGroup = other.data(0, kGroupRole).isValid();
        if (group != otherGroup)
            return group;
        if (group)
            return data(0, kGroupRole).toString().toStdString() < other.data(0, kGroupRole).toString().toStdString();
        return text(0).toStdString() < other.text(0).toStdString();
    }
};

class PackagesScreen final : public QDialog {
public:
    PackagesScreen(QWidget* parent, bool readOnly) : QDialog(parent), readOnly_(readOnly) {
        setWindowTitle(Q(Tr("Package manager")));
        resize(900, 560);
        auto* layout = new QVBoxLayout(this);
        auto* tools = new QToolBar(this);
        tools->setObjectName("ToolBar2");
        tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        layout->addWidget(tools);
        tree_ = new QTreeWidget(this);
        tree_->setObjectName("ExtListView1");
        tree_->setColumnCount(2);
        tree_->setHeaderLabels({Q(Tr("Package")), Q(Tr("Version"))});
        tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        tree_->header()->setStretchLastSection(false);
        tree_->header()->resizeSection(1, 110);
        // A double-click is the screen's own: it edits, or opens a group, and does nothing on a read-only screen.
        tree_->setExpandsOnDoubleClick(false);
        layout->addWidget(tree_, 1);

        refresh_ = tools->addAction(Icon(Ico::refresh), Q(Tr("Refresh package list")), this, [this] { Refresh(); });
        install_ = tools->addAction(Icon(Ico::ok), Q(Tr("(Re)install package")), this, [this] { Install(); });
        delete_ = tools->addAction(Icon(Ico::remove), Q(Tr("Delete package")), this, [this] { Delete(); });
        tools->addSeparator();
        tools->addAction(Icon(Ico::add), Q(Tr("New package")), this, [this] { New(); });
        tools->addAction(Icon(Ico::folderOpen), Q(Tr("Import package")), this, [this] { Import(); });
        export_ = tools->addAction(Icon(Ico::save), Q(Tr("Export package")), this, [this] { Export(); });
        tools->addSeparator();
        tools->addAction(Icon(Ico::quit), Q(Tr("Close")), this, &QDialog::accept);
        connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { EnableActions(); });
        connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { Edit(item); });
        PackageManager().OnUpdatePackageList = [this] { UpdatePackageList(); };
        Refresh();
    }

    ~PackagesScreen() override { PackageManager().OnUpdatePackageList = nullptr; }

private:
    /// The package row of the selection, or none.
    QTreeWidgetItem* SelectedPackage() const {
        for (QTreeWidgetItem* item = tree_->currentItem(); item; item = item->parent()) {
            if (item->data(0, kGuidRole).isValid())
                return item;
            if (item->data(0, kGroupRole).isValid())
                return nullptr;
        }
        return nullptr;
    }

    std::optional<Guid> SelectedGuid() const {
        const QTreeWidgetItem* row = SelectedPackage();
        return row ? Guid::Parse(row->data(0, kGuidRole).toString().toStdString()) : std::nullopt;
    }

    void EnableActions() {
        const bool package = SelectedPackage() != nullptr;
        install_->setEnabled(package);
        delete_->setEnabled(package);
        export_->setEnabled(package);
    }

    void Refresh() {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        PackageManager().LoadPackageList(true);
        UpdatePackageList();
        QApplication::restoreOverrideCursor();
    }

    static QTreeWidgetItem* Line(QTreeWidgetItem* parent, const std::string& text) {
        auto* row = new PackageRow(parent);
        row->setText(0, Q(text));
        row->setData(0, kLineRole, parent->childCount());
        row->setFirstColumnSpanned(true);
        return row;
    }

    void UpdatePackageList() {
        tree_->setUpdatesEnabled(false);
        tree_->clear();
        for (const TPackageInfo& info : PackageManager().Packages()) {
            QTreeWidgetItem* parent = tree_->invisibleRootItem();
            if (!info.groupPath.empty()) {
                for (const QString& segment : Q(info.groupPath).split('\\', Qt::SkipEmptyParts)) {
                    QTreeWidgetItem* found = nullptr;
                    for (int i = 0; i < parent->childCount() && !found; ++i) {
                        if (parent->child(i)->data(0, kGroupRole).toString() == segment.toLower())
                            found = parent->child(i);
                    }
                    if (!found) {
                        found = new PackageRow(parent);
                        found->setText(0, segment);
                        found->setIcon(0, Icon(Ico::folders));
                        found->setData(0, kGroupRole, segment.toLower());
                        found->setExpanded(true);
                    }
                    parent = found;
                }
            }
            auto* row = new PackageRow(parent);
            row->setText(0, Q(info.name));
            row->setText(1, Q(Format("%d.%d.%d", info.version.major, info.version.minor, info.version.build)));
            row->setData(0, kGuidRole, Q(info.guid.ToString()));
            Line(row, Format(Tr("Description: %s"), info.desc));
            Line(row, Format(Tr("GUID: %s"), info.guid.ToString()));
            if (info.installed) {
                const DateTimeParts d = info.installDate.Parts();
                Line(row, Format(Tr("Installed on %s"), Format("%02d/%02d/%04d", d.month, d.day, d.year)));
                if (info.conflict) {
                    row->setIcon(0, Icon(Ico::warning));
                    Line(row, info.reason);
                } else {
                    row->setIcon(0, Icon(Ico::ok));
                }
            }
            row->setExpanded(true);
        }
        tree_->sortItems(0, Qt::AscendingOrder);
        tree_->setUpdatesEnabled(true);
        EnableActions();
    }

    void Install() {
        if (const auto guid = SelectedGuid())
            TfmPackageInstallDialog::InstallPackage(*guid);
        Refresh();
    }

    void Delete() {
        const auto guid = SelectedGuid();
        if (!guid || MyWin().MessageDialog({Tr("Delete package?"),
                                            Tr("Delete selected package?"),
                                            Tr("Only package files will be deleted. This does not affect any other "
                                               "local files, settings or package history files."),
                                            {TModalResult::mrYes, TModalResult::mrNo},
                                            TMsgDlgType::mtConfirmation}) != TModalResult::mrYes)
            return;
        PackageManager().DeletePackage(*guid);
        UpdatePackageList();
    }

    void Edit(QTreeWidgetItem* item) {
        if (readOnly_)
            return;
        if (item->data(0, kGroupRole).isValid()) {
            item->setExpanded(!item->isExpanded());
            return;
        }
        const auto guid = SelectedGuid();
        if (!guid)
            return;
        try {
            const auto package = PackageManager().GetPackage(*guid);
            if (package && TfmPackageEdit::Execute(*package, this))
                PackageManager().UpdatePackage(*package);
        } catch (const std::exception& error) {
            MyWin().ShowError(Tr("The package could not be saved."), error.what());
        }
    }

    void New() {
        try {
            if (const auto package = TfmPackageEdit::ExecuteNew(this))
                PackageManager().UpdatePackage(*package);
        } catch (const std::exception& error) {
            MyWin().ShowError(Tr("The package could not be saved."), error.what());
        }
    }

    void Import() {
        const QString file =
            QFileDialog::getOpenFileName(this, Q(Tr("Import package")), {}, Q(Tr("!QX5 Package") + " (*.qx5pack)"));
        if (!file.isEmpty())
            TfmPackageInstallDialog::ImportPackage(file.toStdString());
        UpdatePackageList();
    }

    void Export() {
        const auto guid = SelectedGuid();
        if (!guid)
            return;
        QFileDialog dialog(this, Q(Tr("Export package")), {}, Q(Tr("!QX5 Package") + " (*.qx5pack)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix("qx5pack");
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        try {
            PackageManager().ExportPackage(*guid, dialog.selectedFiles().front().toStdString());
        } catch (const std::exception& error) {
            MyWin().ShowError(Tr("The package could not be exported."), error.what());
        }
    }

    const bool readOnly_;
    QTreeWidget* tree_;
    QAction* refresh_;
    QAction* install_;
    QAction* delete_;
    QAction* export_;
};

} // namespace

void ShowPackageManager(QWidget* parent, bool readOnly) {
    PackagesScreen screen(parent, readOnly);
    screen.exec();
}

} // namespace qx5
