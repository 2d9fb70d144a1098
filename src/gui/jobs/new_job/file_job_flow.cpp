/*
 * Shows the files of a job in a tree and carries out the operator's commands on them. The rows are
 * a view of the list in `context_.files`: a row holds its file's path, and the commands use that
 * path to find the line to change. Adding and tarring change the folder and then enter the step
 * again to rebuild the rows, while renaming, describing and removing work on the rows in place.
 * Prompts are kept apart from the work, so the public commands can be called with ready answers.
 */
#include "gui/jobs/new_job/file_job_flow.h"

#include "common/dialogs/my_windows.h"
#include "foundation/dates.h"
#include "foundation/numbers.h"
#include "gui/jobs/new_job/file_list_menu.h"
#include "gui/jobs/new_job/job_step_sequence.h"
#include "gui/jobs/new_job/outgoing_file_tasks.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "partners/oftp_partner_base.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/format.h"

#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qx5 {
namespace {

using enum NewJobStep;

// The full path is kept under this role in column 0 as the row's key. The visible texts cannot
// serve, since the virtual name can be edited and sorting moves the rows.
constexpr int kPathRole = Qt::UserRole + 1;

} // namespace

FileJobFlow::FileJobFlow(JobWizardFrame& frame, NewJobContext& context, JobStepSequence& sequence)
    : frame_(frame), context_(context), sequence_(sequence), files_(new QTreeWidget) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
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
    BuildActions(*page, *layout);
    frame_.AddPage(files, *page, *this);
    sequence_.AddContent(files, *this);
}

// Makes the five actions once and shares them between the tool bar, the context menu and the list,
// so that enabling or hiding an action takes effect in all of them.
void FileJobFlow::BuildActions(QWidget& page, QLayout& layout) {
    auto* bar = new QToolBar;
    // Five captions do not fit beside each other; the context menu and the tips name the others.
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    layout.addWidget(bar);
    layout.addWidget(files_);
    const auto action = [&](const char* caption, Ico icon, QKeySequence key, auto handler) {
        auto* made = new QAction(Icon(icon), Q(Tr(caption)), &page);
        made->setShortcut(key);
        // With this context a key works while the focus is in a widget that holds the action, or
        // in a child of it. The action is therefore added to the list as well; without that,
        // Delete, F2 and F8 would do nothing there.
        made->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        files_->addAction(made);
        QObject::connect(made, &QAction::triggered, &page, handler);
        return made;
    };
    addFiles_ =
        action(TrNoop("Add file(s)"), Ico::folderOpen, {}, [this] { AddFiles(ChooseFilesToAdd(frame_.Window())); });
    remove_ = action(TrNoop("Remove selected"), Ico::error, QKeySequence::Delete, [this] { RemoveSelected(); });
    rename_ = action(TrNoop("Change virtual filename"), Ico::replace, Qt::Key_F2, [this] {
        if (QTreeWidgetItem* row = files_->currentItem())
            files_->editItem(row, 0);
    });
    description_ = action(TrNoop("OFTP2 file description"), Ico::edi, Qt::Key_F8, [this] { AskDescription(); });
    tar_ = action(TrNoop("Tar selected files"), Ico::save, {}, [this] {
        if (const std::optional<std::string> name = AskTarName(frame_))
            TarSelected(*name);
    });
    for (QAction* entry : {addFiles_, remove_, rename_, description_, tar_})
        bar->addAction(entry);
    // The page's help sends the operator to the "Add files" button: that one is named on the bar.
    if (auto* add = qobject_cast<QToolButton*>(bar->widgetForAction(addFiles_)))
        add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    AttachFileListMenu(page, *files_, {addFiles_, remove_, rename_, description_, tar_}, false);
    QObject::connect(files_, &QTreeWidget::itemSelectionChanged, &page, [this] { UpdateFileActions(); });
    // Column 0 is opened whichever cell was hit, so a double-click on the date or size also edits
    // the virtual name.
    QObject::connect(files_, &QTreeWidget::itemDoubleClicked, &page,
                     [this](QTreeWidgetItem* row) { files_->editItem(row, 0); });
    // The view connected itself to this signal first, so it has already put the typed text into
    // the cell when this runs. `RenameFile` then passes the text to the file's line and replaces
    // the cell with the name that the line reports.
    QObject::connect(files_->itemDelegate(), &QAbstractItemDelegate::commitData, &page, [this](QWidget* editor) {
        if (auto* edit = qobject_cast<QLineEdit*>(editor))
            if (QTreeWidgetItem* row = files_->currentItem())
                RenameFile(*row, edit->text().toStdString());
    });
}

void FileJobFlow::Enter(bool timeSetAfresh) {
    OutgoingFiles& listed = context_.files;
    // The rows are rebuilt when the time step was set afresh, when the list belongs to another
    // partner, or when there is no list or no row. Otherwise they are kept, so going back to the
    // time step and forward again does not read the folder anew. The partner comparison is why
    // `Forget` has nothing to do in this flow.
    if (timeSetAfresh || listed.ListedFor() != context_.lastSelected || !listed.List() ||
        files_->topLevelItemCount() == 0) {
        try {
            FillFileList();
        } catch (const Exception& error) {
            // The step is not shown after a failed load; the frame gets the message instead.
            return frame_.Fail(error.what());
        }
    }
    frame_.ShowStep({.step = files,
                     .title = Tr("Select files"),
                     .description = Tr("All files listed here will be sent. Add files using the \"Add files\" "
                                       "button. You can change the virtual file name via each files context menu."),
                     .next = Tr("Create job"),
                     .nextDefault = false});
    const auto* oftp = dynamic_cast<const TOFTPPartnerBase*>(context_.partner.get());
    // The level is a character and is compared as one: '5' shows the command and '4' hides it. A
    // partner that is not an OFTP partner gives a null pointer and hides it too.
    description_->setVisible(oftp && oftp->GetFlagField(PartnerFlag::ProtocolLevel) > '4');
    UpdateFileActions();
}

void FileJobFlow::Next(NewJobStep) {
    frame_.Finish();
}

void FileJobFlow::Back(NewJobStep shown) {
    sequence_.Back(shown);
}

void FileJobFlow::FillFileList() {
    files_->clear();
    OutgoingFiles& listed = context_.files;
    listed.LoadForJob(*context_.partner);
    // Files whose line cannot be shown are gathered here and dropped after the loop, because
    // removing them inside it would change the list that is being walked.
    std::vector<Path> failed;
    for (const auto& line : *listed.List()) {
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
        listed.List()->RemoveFile(file);
}

void FileJobFlow::ShowLine(QTreeWidgetItem& row, TFileLine& line) {
    row.setText(0, Q(line.GetVirtualFileName()));
    row.setText(1, Q(DateTimeToStr(line.GetDateTime())));
    row.setText(2, Q(FileSizeToString(line.FileSize())));
    row.setText(3, Q(line.PhysicalFileName()));
}

// Looks the line up by the stored path at each call instead of keeping a pointer in the row, which
// a reload of the list could leave dangling. The result can be null, and the callers test for it.
TFileLine* FileJobFlow::LineOf(const QTreeWidgetItem& row) const {
    return context_.files.Find(Path(row.data(0, kPathRole).toString().toStdString()));
}

// Adding files needs no selection, so that action is left out here and stays enabled.
void FileJobFlow::UpdateFileActions() {
    const bool any = !files_->selectedItems().isEmpty();
    for (QAction* action : {tar_, remove_, rename_, description_})
        action->setEnabled(any);
}

bool FileJobFlow::OftpPartner() const {
    return dynamic_cast<const TOFTPPartnerBase*>(context_.partner.get()) != nullptr;
}

void FileJobFlow::AskDescription() {
    QTreeWidgetItem* row = files_->currentItem();
    TFileLine* line = row ? LineOf(*row) : nullptr;
    if (!line)
        return;
    // `ok` tells a cancelled prompt from an empty answer: cancelling keeps the old description,
    // while confirming an empty text stores an empty one.
    bool ok = false;
    const QString text =
        QInputDialog::getText(&frame_.Window(), Q(Tr("OFTP2 - File Description")), Q(Tr("Description:")),
                              QLineEdit::Normal, Q(line->GetStr(TExtFileVar::efv_Description)), &ok);
    if (ok)
        SetDescription(*row, text.toStdString());
}

// The copied files get their rows from the reload, not from `chosen`. Passing true forces it,
// since partner and list are otherwise unchanged and the old rows would stay.
void FileJobFlow::AddFiles(const std::vector<Path>& chosen) {
    CopyIntoOutgoing(frame_.Window(), context_.files.Folder(), chosen);
    Enter(true);
}

void FileJobFlow::RemoveSelected() {
    // This is a copy of the selection, so deleting rows in the loop below does not disturb the
    // iteration.
    const QList<QTreeWidgetItem*> selected = files_->selectedItems();
    if (selected.isEmpty())
        return;
    using enum RemovedFile;
    // The options carry the `RemovedFile` values as integers, and the answer is cast back below.
    // Cancelling gives no value and leaves files and rows alone.
    const auto choice = MyWin().QueryOptions(
        {.title = Tr("Remove selected files from job"),
         .buttons = {TModalResult::mrCancel},
         .type = TMsgDlgType::mtConfirmation},
        {{.caption = Tr("Keep files in outgoing directory."), .value = static_cast<int>(keep)},
         {.caption = Tr("Move files to error directory."), .value = static_cast<int>(toErrorFolder)},
         {.caption = Tr("Delete files from outgoing directory."), .value = static_cast<int>(deleted)}});
    if (!choice)
        return;
    for (QTreeWidgetItem* row : selected) {
        const TFileLine* line = LineOf(*row);
        // The row goes only if the removal succeeded, so a file that could not be removed stays
        // listed.
        if (line && context_.files.Remove(line->FullFileName(), static_cast<RemovedFile>(*choice)))
            delete row;
    }
    UpdateFileActions();
}

void FileJobFlow::RenameFile(QTreeWidgetItem& row, const std::string& typed) {
    TFileLine* line = LineOf(row);
    if (!line)
        return;
    // Whether the partner is an OFTP partner is passed along because it affects how the typed name
    // is handled. The stored name may thus differ from `typed`, and the row is filled from the
    // line.
    OutgoingFiles::Rename(*line, typed, OftpPartner());
    // Holds back the widget's own signals, such as `itemChanged`, while the cell is filled. The
    // model still informs the view, so the new text is drawn.
    const QSignalBlocker blocker(files_);
    row.setText(0, Q(line->GetVirtualFileName()));
}

void FileJobFlow::SetDescription(QTreeWidgetItem& row, const std::string& text) {
    if (TFileLine* line = LineOf(row))
        line->SetStr(TExtFileVar::efv_Description, text);
}

void FileJobFlow::TarSelected(const std::string& typed) {
    const QList<QTreeWidgetItem*> selected = files_->selectedItems();
    // Only a name counts: "x/" names no file.
    if (selected.isEmpty() || Path(typed).filename().empty())
        return;
    // Members go into the archive under the virtual name shown in column 0, while their content is
    // read from the full path. A row without a line is left out.
    std::vector<TarSource> members;
    for (const QTreeWidgetItem* row : selected)
        if (const TFileLine* line = LineOf(*row))
            members.push_back({row->text(0).toStdString(), line->FullFileName()});
    const auto write = [this](const Path& archive, const std::vector<TarSource>& packed) {
        return WriteArchiveInBackground(frame_.Window(), archive, packed);
    };
    // Returns the error text if the file could not be deleted and nothing otherwise. A file that
    // is no longer listed also counts as done.
    const auto remove = [this](const Path& file) -> std::optional<std::string> {
        TFileLine* line = context_.files.Find(file);
        if (line && !line->DeleteFile())
            return line->LastError();
        return std::nullopt;
    };
    // After a successful pack the folder's content has changed, so the list is read again.
    if (PackMembers(context_.files.Folder(), typed, members, write, remove))
        Enter(true);
}

} // namespace qx5
