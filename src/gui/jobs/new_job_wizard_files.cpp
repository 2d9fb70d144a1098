// The files page of the new-job wizard: the list of files a job sends, and the commands that add, rename,
// describe, tar and remove them.
#include "common/dialogs/my_windows.h"
#include "foundation/dates.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "gui/jobs/new_job_wizard.h"
#include "gui/widgets/background_task.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "jobs/list/job_list.h"
#include "partners/oftp_partner_base.h"
#include "platform/archive/tar_writer.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>

namespace qx5 {
namespace {

using enum NewJobStep;

constexpr int kPathRole = Qt::UserRole + 1;
constexpr std::size_t kOftpVirtualNameWidth = 26;

} // namespace

void NewJobWizard::BuildFilesPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar;
    // Five captions do not fit beside each other; the context menu and the tips name the others.
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    files_ = new QTreeWidget;
    files_->setColumnCount(4);
    files_->setHeaderLabels({Q(Tr("Virtual file name")), Q(Tr("Date")), Q(Tr("Size")), Q(Tr("Local file name"))});
    files_->setRootIsDecorated(false);
    files_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    files_->setSortingEnabled(true);
    files_->sortByColumn(0, Qt::AscendingOrder);
    // Only the virtual name is edited, through "Change virtual filename" (F2) or a double-click. While that command is
    // disabled the view's own F2 would edit whichever cell has the focus, and its text would become the virtual name.
    files_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    files_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A virtual name has at most 26 characters; the local name, which may be long, takes the rest.
    files_->header()->setStretchLastSection(true);
    files_->setColumnWidth(0, files_->fontMetrics().horizontalAdvance(QString(26, 'N')));
    files_->setColumnWidth(1, files_->fontMetrics().horizontalAdvance(Q(DateTimeToStr(Now()))) + 16);
    files_->setColumnWidth(2, 80);
    layout->addWidget(bar);
    layout->addWidget(files_);
    pages_->addWidget(page);

    const auto action = [this](const char* caption, Ico icon, QKeySequence key, auto handler) {
        auto* made = new QAction(Icon(icon), Q(Tr(caption)), this);
        made->setShortcut(key);
        made->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        files_->addAction(made);
        connect(made, &QAction::triggered, this, handler);
        return made;
    };
    addFiles_ = action(TrNoop("Add file(s)"), Ico::folderOpen, {}, [this] {
        const QStringList chosen = QFileDialog::getOpenFileNames(this, Q(Tr("Add file(s)")));
        std::vector<Path> paths;
        for (const QString& file : chosen)
            paths.emplace_back(file.toStdString());
        AddFiles(paths);
    });
    remove_ = action(TrNoop("Remove selected"), Ico::error, QKeySequence::Delete, [this] { RemoveSelected(); });
    rename_ = action(TrNoop("Change virtual filename"), Ico::replace, Qt::Key_F2, [this] {
        if (QTreeWidgetItem* row = files_->currentItem())
            files_->editItem(row, 0);
    });
    description_ = action(TrNoop("OFTP2 file description"), Ico::edi, Qt::Key_F8, [this] {
        QTreeWidgetItem* row = files_->currentItem();
        TFileLine* line = row ? LineOf(*row) : nullptr;
        if (!line)
            return;
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, Q(Tr("OFTP2 - File Description")), Q(Tr("Description:")), QLineEdit::Normal,
                                  Q(line->GetStr(TExtFileVar::efv_Description)), &ok);
        if (ok)
            SetDescription(*row, text.toStdString());
    });
    tar_ = action(TrNoop("Tar selected files"), Ico::save, {}, [this] {
        bool ok = false;
        const QString name =
            QInputDialog::getText(this, Q(Tr("Tar files")), Q(Tr("Tar file name:")), QLineEdit::Normal, {}, &ok);
        if (ok)
            TarSelected(name.toStdString());
    });
    for (QAction* entry : {addFiles_, remove_, rename_, description_, tar_})
        bar->addAction(entry);
    // The page's help sends the operator to the "Add files" button: that one is named on the bar.
    if (auto* add = qobject_cast<QToolButton*>(bar->widgetForAction(addFiles_)))
        add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* menu = new QMenu(this);
    menu->addActions({addFiles_, remove_, rename_, description_, tar_});
    menu->addSeparator();
    menu->addAction(Q(Tr("Select all")), QKeySequence::SelectAll, files_, &QTreeWidget::selectAll);
    menu->addAction(Q(Tr("Invert selection")), this, [this] {
        for (int i = 0; i < files_->topLevelItemCount(); ++i)
            files_->topLevelItem(i)->setSelected(!files_->topLevelItem(i)->isSelected());
    });
    menu->addAction(Q(Tr("Deselect all")), files_, &QTreeWidget::clearSelection);
    connect(files_, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(files_->viewport()->mapToGlobal(at)); });
    connect(files_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateFileActions(); });
    connect(files_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) { files_->editItem(row, 0); });
    connect(files_->itemDelegate(), &QAbstractItemDelegate::commitData, this, [this](QWidget* editor) {
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            if (QTreeWidgetItem* row = files_->currentItem())
                RenameFile(*row, edit->text().toStdString());
    });
}

void NewJobWizard::InitFileSelectionStep(bool initValues) {
    if (initValues || listedFor_ != lastSelected_ || !fileSelection_ || files_->topLevelItemCount() == 0) {
        try {
            FillFileList();
        } catch (const Exception& error) {
            return Fail(error.what());
        }
    }
    title_->setText(Q(Tr("Select files")));
    stepDescription_->setText(Q(Tr("All files listed here will be sent. Add files using the \"Add files\" button. You "
                                   "can change the virtual file name via each files context menu.")));
    next_->setText(Q(Tr("Create job")));
    next_->setDefault(false);
    back_->setEnabled(true);
    next_->setEnabled(true);
    const auto* oftp = dynamic_cast<const TOFTPPartnerBase*>(partner_.get());
    description_->setVisible(oftp && oftp->GetFlagField(PartnerFlag::ProtocolLevel) > '4');
    Show(files);
    UpdateFileActions();
}

void NewJobWizard::FillFileList() {
    files_->clear();
    outgoing_ = PrepareOutgoingFolder(*partner_);
    fileSelection_ = CreateFileListFromDB(*partner_);
    fileSelection_->destPath = outgoing_;
    fileSelection_->LoadDir(outgoing_);
    JobList().CompareFileList(*fileSelection_, partner_->GetKeyCode());
    listedFor_ = partner_->GetKeyCode();
    std::vector<Path> failed;
    for (const auto& line : *fileSelection_) {
        try {
            auto* row = new QTreeWidgetItem(files_);
            row->setData(0, kPathRole, Q(line->FullFileName().native()));
            row->setFlags(row->flags() | Qt::ItemIsEditable);
            ShowLine(*row, *line);
        } catch (const std::exception&) {
            failed.push_back(line->FullFileName());
            delete files_->topLevelItem(files_->topLevelItemCount() - 1);
        }
    }
    for (const Path& file : failed)
        fileSelection_->RemoveFile(file);
}

void NewJobWizard::ShowLine(QTreeWidgetItem& row, TFileLine& line) {
    row.setText(0, Q(line.GetVirtualFileName()));
    row.setText(1, Q(DateTimeToStr(line.GetDateTime())));
    row.setText(2, Q(FileSizeToString(line.FileSize())));
    row.setText(3, Q(line.PhysicalFileName()));
}

TFileLine* NewJobWizard::LineOf(const QTreeWidgetItem& row) const {
    return fileSelection_ ? fileSelection_->Find(Path(row.data(0, kPathRole).toString().toStdString())) : nullptr;
}

void NewJobWizard::UpdateFileActions() {
    const bool any = !files_->selectedItems().isEmpty();
    tar_->setEnabled(any);
    remove_->setEnabled(any);
    rename_->setEnabled(any);
    description_->setEnabled(any);
}

void NewJobWizard::AddFiles(const std::vector<Path>& chosen) {
    std::vector<std::pair<Path, Path>> copies;
    for (const Path& file : chosen) {
        const auto info = StatFile(file);
        if (!info || info->isFolder || info->size == 0 || file.filename().native().starts_with('.'))
            continue;
        const Path target = outgoing_ / file.filename();
        if (FileExists(target) &&
            !MyWin().Confirm(Format(Tr("The file \"%s\" already exists. Replace it?"), target.filename())))
            continue;
        copies.emplace_back(file, target);
    }
    // Drawings run to gigabytes: the copy must not freeze the window. Cancel stops before the next file; each copy
    // appears whole or not at all.
    std::atomic<bool> stop = false;
    std::vector<std::string> failures;
    std::vector<Path> copied;
    try {
        RunInBackground(
            this, Tr("Copying files into the outgoing directory..."),
            [&] {
                for (const auto& [from, to] : copies) {
                    if (stop)
                        return;
                    try {
                        CopyFileReplacing(from, to);
                        copied.push_back(to);
                    } catch (const std::exception& error) {
                        failures.emplace_back(error.what());
                    }
                }
            },
            [&] { stop = true; });
    } catch (const std::exception& error) {
        failures.emplace_back(error.what());
    }
    for (const std::string& failure : failures)
        MyWin().ShowError(failure);
    // The ENGDAT list keeps its rows and their descriptions, and gains the new files.
    if (step_ == engdatFiles)
        return AppendEngdatFiles(copied);
    InitFileSelectionStep(true);
}

void NewJobWizard::RemoveSelected() {
    const QList<QTreeWidgetItem*> selected = files_->selectedItems();
    if (selected.isEmpty())
        return;
    const auto choice = MyWin().QueryOptions({.title = Tr("Remove selected files from job"),
                                              .buttons = {TModalResult::mrCancel},
                                              .type = TMsgDlgType::mtConfirmation},
                                             {{.caption = Tr("Keep files in outgoing directory."), .value = 0},
                                              {.caption = Tr("Move files to error directory."), .value = 1},
                                              {.caption = Tr("Delete files from outgoing directory."), .value = 2}});
    if (!choice)
        return;
    for (QTreeWidgetItem* row : selected) {
        TFileLine* line = LineOf(*row);
        if (!line)
            continue;
        const Path file = line->FullFileName();
        if (*choice == 1) {
            const Path errorFolder = outgoing_ / std::string(kErrorFolder);
            if (!line->MoveFileTo(errorFolder, {})) {
                MyWin().ShowError(
                    Format(Tr("Error moving file \"%s\" to \"%s\": %s"), file, errorFolder, line->LastError()));
                continue;
            }
        } else if (*choice == 2 && !line->DeleteFile()) {
            MyWin().ShowError(Format(Tr("Error deleting file \"%s\": %s"), file, line->LastError()));
            continue;
        }
        fileSelection_->RemoveFile(file);
        delete row;
    }
    UpdateFileActions();
}

void NewJobWizard::RenameFile(QTreeWidgetItem& row, const std::string& typed) {
    TFileLine* line = LineOf(row);
    if (!line)
        return;
    const std::string name = Path(typed).filename().native();
    // An OFTP dataset name has 26 characters on the wire (RFC 5024, SFIDDSN): a longer one would go cut.
    if (dynamic_cast<const TOFTPPartnerBase*>(partner_.get()) && ToAnsi(name).size() > kOftpVirtualNameWidth) {
        MyWin().ShowError(Format(Tr("The virtual file name \"%s\" is longer than %d characters."), name,
                                 static_cast<int>(kOftpVirtualNameWidth)));
    } else {
        line->SetVirtualFileName(name);
    }
    line->LoadExtInfo(ExtInfo::LoadOrCreate);
    const QSignalBlocker blocker(files_);
    row.setText(0, Q(line->GetVirtualFileName()));
}

void NewJobWizard::SetDescription(QTreeWidgetItem& row, const std::string& text) {
    if (TFileLine* line = LineOf(row))
        line->SetStr(TExtFileVar::efv_Description, text);
}

bool NewJobWizard::WriteArchive(const Path& archive, const std::vector<TarSource>& members) {
    try {
        // Off the window's thread; the writer cannot stop halfway, so Cancel throws the finished archive away.
        const bool kept = RunInBackground(
            this, Format(Tr("Writing the archive \"%s\"..."), archive.filename()),
            [&] { WriteTarArchive(archive, members); }, [] {});
        if (!kept)
            DeleteFile(archive);
        return kept;
    } catch (const std::exception& error) {
        // The originals stay until an archive holds them whole.
        MyWin().ShowError(error.what());
        return false;
    }
}

void NewJobWizard::TarSelected(const std::string& typed) {
    if (step_ == engdatFiles)
        return EngdatTarSelected(typed);
    const QList<QTreeWidgetItem*> selected = files_->selectedItems();
    // Only a name counts: "x/" names no file.
    if (selected.isEmpty() || Path(typed).filename().empty())
        return;
    const Path archive = TarArchivePath(outgoing_, typed);
    if (FileExists(archive))
        return MyWin().ShowError(Format(Tr("The file \"%s\" already exists. Please choose another name."), archive));
    std::vector<TarSource> members;
    for (const QTreeWidgetItem* row : selected)
        if (const TFileLine* line = LineOf(*row))
            members.push_back({row->text(0).toStdString(), line->FullFileName()});
    if (!WriteArchive(archive, members))
        return;
    for (const TarSource& member : members)
        if (TFileLine* line = fileSelection_->Find(member.file); line && !line->DeleteFile())
            MyWin().ShowError(Format(Tr("Error deleting file \"%s\": %s"), member.file, line->LastError()));
    InitFileSelectionStep(true);
}
} // namespace qx5
