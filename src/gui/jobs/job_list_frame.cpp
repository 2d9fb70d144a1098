/*
 * Shows the job list as a tree with one group for single and one for standing jobs, and turns the
 * operator's actions into calls on the job list. InitFrame registers a callback, through which
 * OnJobChanged adds, updates and removes rows. Each row stores its job's id and state, which the
 * selection logic and the colouring read back. shown_ keeps a copy of each listed job so that
 * Retranslate can build the texts anew. Editing and sending take a job with GetEditJob and then
 * have to give it back with PutEditJob.
 */
#include "gui/jobs/job_list_frame.h"

#include "common/dialogs/my_windows.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "gui/jobs/job_rows.h"
#include "gui/options/page_helpers.h"
#include "gui/widgets/icons.h"
#include "platform/clock.h"
#include "platform/format.h"

#include <QHeaderView>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kStateRole = Qt::UserRole + 2;
constexpr std::string_view kWidthPath = "GUI|Main|Window|JobList";

// Group and file rows carry no id, and for them this gives 0.
TGPID IdOf(const QTreeWidgetItem& item) {
    return item.data(0, kIdRole).toULongLong();
}

TOdetJobState StateOf(const QTreeWidgetItem& item) {
    return static_cast<TOdetJobState>(item.data(0, kStateRole).toInt());
}

int ColumnCount() {
    return static_cast<int>(JobColumns().size());
}

} // namespace

JobWizardEntries& JobWizards() {
    static JobWizardEntries entries;
    return entries;
}

JobListFrame::JobListFrame(QWidget* parent)
    : QWidget(parent), tree_(new QTreeWidget), singleJobs_(new QTreeWidgetItem), standingJobs_(new QTreeWidgetItem),
      popup_(new QMenu(this)), newJob_(new QAction(this)), sendTestFile_(new QAction(this)),
      editJob_(new QAction(this)), sendNow_(new QAction(this)), removeJob_(new QAction(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree_);
    tree_->setColumnCount(ColumnCount());
    tree_->setRootIsDecorated(true);
    tree_->setUniformRowHeights(true);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->setAllColumnsShowFocus(true);
    // A double-click edits the job; it should not fold its files away as well.
    tree_->setExpandsOnDoubleClick(false);
    tree_->addTopLevelItem(singleJobs_);
    tree_->addTopLevelItem(standingJobs_);
    // The groups are already in the tree here, which setFirstColumnSpanned needs to take effect.
    // With ItemIsEnabled alone they cannot be selected, so a selection holds only job and file
    // rows.
    for (QTreeWidgetItem* group : {singleJobs_, standingJobs_}) {
        group->setFirstColumnSpanned(true);
        group->setFlags(Qt::ItemIsEnabled);
        QFont font = tree_->font();
        font.setBold(true);
        group->setFont(0, font);
        group->setBackground(0, palette().alternateBase());
    }
    popup_->addAction(editJob_);
    popup_->addAction(sendNow_);
    popup_->addSeparator();
    popup_->addAction(removeJob_);
    newJob_->setIcon(Icon(Ico::newJob));
    editJob_->setIcon(Icon(Ico::edit));
    sendNow_->setIcon(Icon(Ico::outgoing));
    removeJob_->setIcon(Icon(Ico::remove));
    newJob_->setVisible(false);
    // The main window shows these with the page: hidden here, they would stay hidden there too, and with them the
    // popup menu.
    for (QAction* action : {editJob_, sendNow_, removeJob_})
        action->setEnabled(false);
    Retranslate();

    connect(newJob_, &QAction::triggered, this, [this] { NewJobExecute(); });
    connect(sendTestFile_, &QAction::triggered, this, [this] { SendATestFileExecute(); });
    connect(editJob_, &QAction::triggered, this, [this] { EditJobExecute(); });
    connect(sendNow_, &QAction::triggered, this, [this] { SendNowExecute(); });
    connect(removeJob_, &QAction::triggered, this, [this] { RemoveJobExecute(); });
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // Double-clicks on group and file rows arrive here too; the action's state, set by
    // UpdateActions from the selection, decides.
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (editJob_->isEnabled())
            EditJobExecute();
    });
    connect(tree_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popup_->popup(tree_->viewport()->mapToGlobal(at)); });
}

// A frame never initialised has neither read widths nor registered, so there is nothing to save or
// release. The registered callback holds `this`, so it has to be released before the frame is
// gone.
JobListFrame::~JobListFrame() {
    if (!initialized_)
        return;
    // An exception leaving a destructor would end the program, and here it would also skip the
    // release below.
    try {
        SaveColumnWidths();
    } catch (const std::exception&) {
        // Column widths are a convenience: not worth a message on closing.
    }
    regModule_.ReleaseModule();
}

// Runs once; later calls return at the top. initialized_ is set last, so the destructor releases
// only a registration that was completed.
void JobListFrame::InitFrame() {
    if (initialized_)
        return;
    singleJobs_->setExpanded(true);
    standingJobs_->setExpanded(true);
    jobCount_ = 0;
    LoadColumnWidths();
    // Count and column widths are ready before the registration, because Inserted may run as soon
    // as the callback is known.
    regModule_ = OdetteInterface().RegisterModule(
        {.name = "JOBLISTFRAME",
         .OnJobChanged = [this](const TJobInfo& job, TJobListAction action) { OnJobChanged(job, action); }});
    removeJob_->setEnabled(false);
    editJob_->setEnabled(false);
    // Without a wizard there is nothing to create jobs with.
    newJob_->setVisible(static_cast<bool>(JobWizards().execute));
    sendTestFile_->setVisible(static_cast<bool>(JobWizards().executeSendTestFile));
    initialized_ = true;
}

void JobListFrame::Retranslate() {
    singleJobs_->setText(0, Q(Tr("Single jobs")));
    standingJobs_->setText(0, Q(Tr("Standing jobs")));
    QStringList headings;
    for (const JobColumn& column : JobColumns())
        headings << Q(Tr(column.caption));
    tree_->setHeaderLabels(headings);
    const auto set = [](QAction& action, const char* caption, const char* hint) {
        action.setText(Q(Tr(caption)));
        action.setToolTip(Q(Tr(hint)));
        action.setStatusTip(Q(Tr(hint)));
    };
    set(*newJob_, TrNoop("New job"), TrNoop("Create new job"));
    set(*sendTestFile_, TrNoop("Send test file"), TrNoop("Send your partner an automatically create test file."));
    set(*editJob_, TrNoop("Edit job"), TrNoop("Edit selected job"));
    set(*sendNow_, TrNoop("Send/Retry job"), TrNoop("Send/Retry selected job"));
    set(*removeJob_, TrNoop("Delete job"), TrNoop("Delete selected job"));
    ApplyDefaultWidths(); // where the operator has set none, the headings of this language decide
    // The rows' texts are translated too, so each is rebuilt from its copy. UpdateELVItem writes
    // that copy back under the same id, so shown_ does not grow during the loop.
    for (const auto& [id, job] : shown_)
        if (QTreeWidgetItem* item = FindTreeItem(id))
            UpdateELVItem(*item, job);
}

void JobListFrame::LoadColumnWidths() {
    // A width counts as stored only when the user's settings hold its key; without the test, the
    // default 0 would be taken for a stored width.
    storedWidths_ = StoredJobColumnWidths(kWidthPath, [](const std::string& key) -> std::optional<int> {
        if (!Settings().ValueExists(key, TSettingMode::smUser))
            return std::nullopt;
        return Settings().GetUserDef(key, 0);
    });
    for (int column = 0; column < ColumnCount(); ++column)
        if (const std::optional<int> width = storedWidths_[static_cast<std::size_t>(column)])
            tree_->setColumnWidth(column, *width);
    ApplyDefaultWidths();
}

void JobListFrame::ApplyDefaultWidths() {
    // Before the page is first shown its width is a guess; the widths follow once it has its own.
    if (!shownOnce_)
        return;
    std::vector<int> needed;
    for (int column = 0; column < ColumnCount(); ++column)
        needed.push_back(tree_->header()->sectionSizeHint(column));
    // The usable width is the tree without its frame on both sides, but at least 400: with a frame
    // of 1, 900 gives 898, and 300 gives 400 instead of 298.
    const std::vector<int> widths =
        DefaultJobColumnWidths(std::max(tree_->width() - 2 * tree_->frameWidth(), 400), needed);
    for (int column = 0; column < ColumnCount(); ++column)
        if (storedWidths_.empty() || !storedWidths_[static_cast<std::size_t>(column)])
            tree_->setColumnWidth(column, widths[static_cast<std::size_t>(column)]);
}

void JobListFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!std::exchange(shownOnce_, true))
        ApplyDefaultWidths();
}

void JobListFrame::SaveColumnWidths() const {
    // Widths of a page never shown are no one's choice: what is stored stays.
    if (!shownOnce_)
        return;
    // All columns are written, also those that still had their default, so on the next load each
    // of them counts as stored.
    std::vector<SettingChange> changes;
    for (int column = 0; column < ColumnCount(); ++column)
        changes.push_back({JobColumnWidthKey(kWidthPath, JobColumns()[static_cast<std::size_t>(column)]),
                           SettingValue(tree_->columnWidth(column)), TSettingMode::smUser});
    Settings().Write(std::move(changes));
}

void JobListFrame::OnJobChanged(const TJobInfo& job, TJobListAction action) {
    switch (action) {
    case TJobListAction::jlaJobInserted: return Inserted(job);
    case TJobListAction::jlaJobRemoved: return Removed(job);
    case TJobListAction::jlaJobChanged: return Changed(job);
    default: return;
    }
}

// A job already listed is ignored, which keeps one row per id and jobCount_ in step with the rows.
void JobListFrame::Inserted(const TJobInfo& job) {
    if (FindTreeItem(job.jobID))
        return;
    ++jobCount_;
    auto* item = new QTreeWidgetItem(job.standingJob ? standingJobs_ : singleJobs_);
    item->setIcon(0, Icon(Ico::jobList));
    item->setData(0, kIdRole, QVariant::fromValue<qulonglong>(job.jobID));
    // UpdateELVItem colours the row by this value, so it has to be stored first; Changed keeps the
    // same order.
    item->setData(0, kStateRole, static_cast<int>(job.state));
    UpdateELVItem(*item, job);
    UpdateActions();
    CountChanged();
}

void JobListFrame::Removed(const TJobInfo& job) {
    QTreeWidgetItem* item = FindTreeItem(job.jobID);
    if (!item)
        return;
    delete item;
    shown_.erase(job.jobID);
    --jobCount_;
    CountChanged();
    UpdateActions();
}

void JobListFrame::Changed(const TJobInfo& job) {
    QTreeWidgetItem* item = FindTreeItem(job.jobID);
    if (!item)
        return;
    item->setData(0, kStateRole, static_cast<int>(job.state));
    UpdateELVItem(*item, job);
    UpdateActions();
}

void JobListFrame::CountChanged() {
    if (OnJobCountChange)
        OnJobCountChange(*this);
}

// Rebuilds a row from `job`, including the move to the other group and the file rows. No path may
// return between the two setUpdatesEnabled calls, or the tree would stay unpainted.
void JobListFrame::UpdateELVItem(QTreeWidgetItem& item, const TJobInfo& job) {
    shown_.insert_or_assign(job.jobID, job);
    tree_->setUpdatesEnabled(false);
    QTreeWidgetItem* group = job.standingJob ? standingJobs_ : singleJobs_;
    if (item.parent() != group) {
        // Taking the row out of its group loses its selection, so that is noted and set again.
        const bool selected = item.isSelected();
        item.parent()->removeChild(&item);
        group->addChild(&item);
        item.setSelected(selected);
    }
    const DateTime now = Now();
    for (int place = 0; place < ColumnCount(); ++place) {
        const JobColumn& column = JobColumns()[static_cast<std::size_t>(place)];
        item.setText(place, Q(column.text(job, now)));
        if (column.hint)
            item.setToolTip(place, Q(column.hint(job)));
    }
    PaintState(item);
    // takeChildren hands over the ownership, so the old file rows are deleted here before new ones
    // are created. A standing job gets none, so it adds nothing when RemoveJobExecute counts
    // files.
    qDeleteAll(item.takeChildren());
    if (!job.standingJob) {
        for (const JobFileRow& file : JobFileRows(job.jobType, JobList().GetJobFiles(job.jobID))) {
            auto* child = new QTreeWidgetItem(&item);
            child->setText(0, Q(file.caption));
            child->setText(1, Q(file.localName));
            child->setToolTip(0, Q(file.caption));
            child->setToolTip(1, Q(file.localName));
            child->setFirstColumnSpanned(file.spansRow);
            if (!file.spansRow)
                child->setIcon(0, Icon(Ico::outgoing));
        }
        // Comes after the children exist; each update opens the row again, even if the operator
        // had folded it.
        item.setExpanded(true);
    }
    item.setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    tree_->setUpdatesEnabled(true);
}

void JobListFrame::PaintState(QTreeWidgetItem& item) const {
    // An empty brush stands for the normal tone and clears the colour of an earlier state.
    QBrush brush;
    switch (ToneOfState(StateOf(item))) {
    case JobRowTone::failed: brush = QBrush(Qt::red); break;
    case JobRowTone::busy: brush = QBrush(Qt::blue); break;
    case JobRowTone::normal: break;
    }
    for (int column = 0; column < ColumnCount(); ++column)
        item.setForeground(column, brush);
}

// Searches the direct children of the two groups, so file rows are never matched; nullptr means
// that the job is not listed.
QTreeWidgetItem* JobListFrame::FindTreeItem(TGPID id) const {
    for (const QTreeWidgetItem* group : {singleJobs_, standingJobs_})
        for (int i = 0; i < group->childCount(); ++i)
            if (IdOf(*group->child(i)) == id)
                return group->child(i);
    return nullptr;
}

std::vector<QTreeWidgetItem*> JobListFrame::SelectedJobRows() const {
    std::vector<QTreeWidgetItem*> rows;
    for (QTreeWidgetItem* item : tree_->selectedItems())
        if (item->parent() == singleJobs_ || item->parent() == standingJobs_)
            rows.push_back(item);
    return rows;
}

void JobListFrame::UpdateActions() {
    std::vector<SelectedRow> selection;
    for (const QTreeWidgetItem* item : tree_->selectedItems())
        selection.push_back({.isJob = item->parent() == singleJobs_ || item->parent() == standingJobs_,
                             .statusText = OdetJobStateToString(StateOf(*item))});
    const JobActionState state = JobActionsFor(selection);
    removeJob_->setEnabled(state.canDelete);
    editJob_->setEnabled(state.canEdit);
    sendNow_->setEnabled(state.canEdit);
}

// A null job means that the wizard gave none. The file count is read before the insert, because
// the job is moved away there.
void JobListFrame::InsertFromWizard(JobPtr job) {
    if (!job)
        return;
    if (!job->standingJob)
        SysWatch().Status(Format(Tr("Job created containing %d files"), static_cast<int>(job->GetFileList().Count())));
    JobList().InsertJob(std::move(job));
}

void JobListFrame::NewJobExecute() {
    if (!JobWizards().execute)
        return;
    // Both operation objects are locals, so they last through the wizard and the insertion and end
    // in reverse order.
    const auto user = SysWatch().BeginOperation("USER");
    const auto create = SysWatch().BeginOperation("CREATEJOB");
    InsertFromWizard(JobWizards().execute(this));
}

void JobListFrame::SendATestFileExecute() {
    if (!JobWizards().executeSendTestFile)
        return;
    const auto user = SysWatch().BeginOperation("USER");
    const auto create = SysWatch().BeginOperation("CREATEJOB");
    InsertFromWizard(JobWizards().executeSendTestFile(this, {}));
}

void JobListFrame::RemoveJobExecute() {
    // The ids are copied first, because a deletion can remove rows through Removed while the loop
    // still runs.
    std::vector<TGPID> ids;
    int files = 0;
    std::string note;
    for (const QTreeWidgetItem* item : SelectedJobRows()) {
        ids.push_back(IdOf(*item));
        files += item->childCount();
        if (note.empty() && StateOf(*item) == TOdetJobState::jsExecuting)
            note = Tr("Warning: Sending of at least one selected job is already in progress!");
    }
    if (ids.empty())
        return;
    JobDeleteChoice choice = JobDeleteChoice::keepFiles;
    // Without file rows there is nothing to decide about files, so a plain question is enough and
    // keepFiles stands.
    if (files == 0) {
        const TModalResult answer =
            MyWin().MessageDialog({.title = Tr("Delete selected job(s)"),
                                   .text = Tr("Do you really want to delete the selected job(s)?"),
                                   .buttons = {TModalResult::mrYes, TModalResult::mrCancel},
                                   .type = TMsgDlgType::mtConfirmation});
        if (answer != TModalResult::mrYes)
            return;
    } else {
        // The option values are cast to JobDeleteChoice and from there to TJobDeleteFiles, so the
        // numbers 0 to 2 and both enums have to stay in step.
        const std::optional<int> chosen =
            MyWin().QueryOptions({.title = Tr("Delete selected job(s)"),
                                  .text = note,
                                  .buttons = {TModalResult::mrCancel},
                                  .type = TMsgDlgType::mtConfirmation},
                                 {{.caption = Tr("Keep files in outgoing directories."), .value = 0},
                                  {.caption = Tr("Move files to error directories."), .value = 1},
                                  {.caption = Tr("Delete files from outgoing directories."), .value = 2}});
        if (!chosen)
            return;
        choice = static_cast<JobDeleteChoice>(*chosen);
    }
    for (const TGPID id : ids) {
        {
            // The inner block ends the operation before DeleteJob is called, and the warning is
            // logged under the job's id.
            const auto user = SysWatch().BeginOperation("USER", {}, id);
            SysWatch().Warning(JobDeletedWarning(choice));
        }
        JobList().DeleteJob(static_cast<TJobDeleteFiles>(choice), id);
    }
}

void JobListFrame::EditJobExecute() {
    const std::vector<QTreeWidgetItem*> rows = SelectedJobRows();
    if (rows.size() != 1)
        return;
    const TGPID id = IdOf(*rows.front());
    const std::optional<TJobInfo> job = JobList().GetEditJob(id);
    if (!job)
        return;
    // Stays empty when the form is cancelled, so the PutEditJob at the end then gives the job back
    // without changes.
    JobEdit edit;
    try {
        JobEditForm form(this);
        form.Load(LoadJobEdit(*job));
        if (runEditForm(form) == QDialog::Accepted) {
            edit = SaveJobEdit(form.Values());
            // Answering No keeps the new times and only leaves prepareAgain unset.
            if (const auto question = RetryQuestion(*job, true)) {
                const auto user = SysWatch().BeginOperation("USER", {}, id);
                if (MyWin().MessageDialog(*question) == TModalResult::mrYes) {
                    edit.prepareAgain = true;
                    SysWatch().Status(Tr("Retry sending job"));
                }
            }
        }
    } catch (const std::exception& error) {
        // The job goes back unchanged; an exception must not cross the event loop.
        JobList().PutEditJob(id);
        return MyWin().ShowError(error.what());
    }
    // Looked up again: events delivered while the form was open may have rebuilt or removed the row.
    if (QTreeWidgetItem* row = FindTreeItem(id))
        row->setData(0, kStateRole, static_cast<int>(job->state));
    // Comes after the row's state is restored, so that a change reported from here is not
    // overwritten by the older state.
    JobList().PutEditJob(id, edit);
}

void JobListFrame::SendNowExecute() {
    const std::vector<QTreeWidgetItem*> rows = SelectedJobRows();
    if (rows.size() != 1)
        return;
    const TGPID id = IdOf(*rows.front());
    const std::optional<TJobInfo> job = JobList().GetEditJob(id);
    if (!job)
        return;
    const auto user = SysWatch().BeginOperation("USER", {}, id);
    JobEdit edit;
    if (const auto question = RetryQuestion(*job, false)) {
        // Unlike in EditJobExecute, a No here ends the action, and the job goes back unchanged.
        if (MyWin().MessageDialog(*question) != TModalResult::mrYes)
            return JobList().PutEditJob(id);
        edit.prepareAgain = true;
        SysWatch().Status(Tr("Retry sending job"));
    }
    // Start and next attempt are set to the same moment, so the job is due at once.
    edit.startDateTime = edit.dtNextTry = Now();
    if (QTreeWidgetItem* row = FindTreeItem(id))
        row->setData(0, kStateRole, static_cast<int>(job->state));
    JobList().PutEditJob(id, edit);
}

} // namespace qx5
