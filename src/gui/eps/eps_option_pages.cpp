#include "gui/eps/eps_option_pages.h"

#include "common/oplog/sys_watch.h"
#include "eps/batch_timer.h"
#include "eps/eps_settings.h"
#include "eps/script_runner.h"
#include "foundation/dates.h"
#include "gui/eps/script_editor.h"
#include "gui/widgets/ask_yes_no.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"
#include "platform/scope_exit.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr int kGroupMarker = -1;
constexpr int kRecordRole = Qt::UserRole;

/// The order of the groups in the list.
constexpr TBatchType kGroupTypes[] = {TBatchType::btReceivingBatch, TBatchType::btSendingBatch,
                                      TBatchType::btTimerBatch};

int GroupIndex(TBatchType type) {
    switch (type) {
    case TBatchType::btReceivingBatch: return 0;
    case TBatchType::btSendingBatch: return 1;
    case TBatchType::btTimerBatch: break;
    }
    return 2;
}

std::string RunTime(DateTime time) {
    return time.IsZero() ? "-" : DateTimeToStrFmt(Tr("MM/DD/YYYY hh:mm"), time);
}

/// Keeps the scheduler from starting a script while the operator changes or tries it.
class SchedulerPause {
public:
    explicit SchedulerPause(bool pause) : timer_(pause ? BatchTimer() : nullptr) {
        if (timer_)
            timer_->SetEnabled(false);
    }
    ~SchedulerPause() {
        if (timer_)
            timer_->SetEnabled(true);
    }
    SchedulerPause(const SchedulerPause&) = delete;
    SchedulerPause& operator=(const SchedulerPause&) = delete;

private:
    TBatchTimer* timer_;
};

class TfrEPSGeneral final : public OptionPage {
public:
    TfrEPSGeneral() {
        auto* layout = new QVBoxLayout(this);
        auto* group = new QGroupBox(Q(Tr("Script execution")));
        auto* form = new QFormLayout(group);
        timeout_.setRange(kEPSTimeoutMinimum, 86400);
        form->addRow(Q(Tr("Script timeout (s)")), &timeout_);
        layout->addWidget(group);
        layout->addStretch();
        Bind(timeout_, kEPSTimeout);
    }

    QSpinBox& Timeout() { return timeout_; }

protected:
    void Saving(std::vector<SettingChange>& changes) override {
        for (SettingChange& change : changes)
            if (change.path == kEPSTimeout.path)
                change.value = std::max(change.value.As<int>(), kEPSTimeoutMinimum);
    }

private:
    QSpinBox timeout_;
};

} // namespace

TfmNewScriptDialog::TfmNewScriptDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Q(Tr("Create new script")));
    auto* layout = new QVBoxLayout(this);
    const std::pair<const char*, TBatchType> kinds[] = {
        {TrNoop("Create new inbound script"), TBatchType::btReceivingBatch},
        {TrNoop("Create new outbound script"), TBatchType::btSendingBatch},
        {TrNoop("Create new timer script"), TBatchType::btTimerBatch}};
    for (const auto& [caption, type] : kinds) {
        auto* button = new QPushButton(Q(Tr(caption)));
        connect(button, &QPushButton::clicked, this, [this, type] {
            chosen_ = type;
            accept();
        });
        layout->addWidget(button);
    }
    auto* cancel = new QPushButton(Q(Tr("Cancel")));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(cancel);
}

TfrOptEPS::TfrOptEPS() {
    auto* layout = new QVBoxLayout(this);
    list_.setColumnCount(4);
    list_.setHeaderLabels({Q(Tr("Description")), Q(Tr("Next run")), Q(Tr("Last run")), Q(Tr("Features"))});
    list_.setRootIsDecorated(true);
    list_.header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 4; ++column)
        list_.header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    list_.setMinimumHeight(300);
    layout->addWidget(&list_);

    const std::tuple<QAction*, const char*, const char*, Ico> actions[] = {
        {&add_, TrNoop("New script"), TrNoop("Create new script"), Ico::add},
        {&edit_, TrNoop("Edit script"), TrNoop("Edit script"), Ico::edit},
        {&delete_, TrNoop("Delete script"), TrNoop("Delete script"), Ico::remove},
        {&test_, TrNoop("Execute script"), TrNoop("Execute script"), Ico::tools}};
    for (const auto& [action, caption, hint, icon] : actions) {
        action->setText(Q(Tr(caption)));
        action->setToolTip(Q(Tr(hint)));
        action->setIcon(Icon(icon));
    }
    connect(&add_, &QAction::triggered, this, [this] { NewScript(); });
    connect(&edit_, &QAction::triggered, this, [this] { EditSelected(); });
    connect(&delete_, &QAction::triggered, this, [this] { DeleteSelected(); });
    connect(&test_, &QAction::triggered, this, [this] { TestSelected(); });
    connect(&list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(&list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
        if (column != 0)
            return;
        const QSignalBlocker blocker(list_);
        ShowActive(*row);
        Changed();
    });
    connect(&list_, &QTreeWidget::itemDoubleClicked, this, [this] { EditSelected(); });
    list_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        menu.addActions({&add_, &edit_, &delete_});
        menu.exec(list_.viewport()->mapToGlobal(at));
    });
    UpdateActions();
}

void TfrOptEPS::BeforeShow(QToolBar& toolBar) {
    OptionPage::BeforeShow(toolBar);
    AddToolSeparator(toolBar);
    for (QAction* action : {&add_, &edit_, &delete_, &test_})
        AddToolButton(toolBar, *action);
}

void TfrOptEPS::ReloadList() {
    const QSignalBlocker blocker(list_);
    list_.setUpdatesEnabled(false);
    list_.clear();
    const char* captions[] = {TrNoop("Incoming"), TrNoop("Outgoing"), TrNoop("Timer")};
    for (int group = 0; group < 3; ++group) {
        groups_[group] = new QTreeWidgetItem(&list_, {Q(Tr(captions[group]))});
        groups_[group]->setData(0, kRecordRole, kGroupMarker);
        QFont bold = groups_[group]->font(0);
        bold.setBold(true);
        groups_[group]->setFont(0, bold);
        groups_[group]->setFirstColumnSpanned(true);
        groups_[group]->setFlags(Qt::ItemIsEnabled);
    }
    TBatchManager scripts;
    const TBatchTimer* timer = BatchTimer();
    for (bool more = scripts.GetFirstSet(); more; more = scripts.GetNextSet()) {
        const TBatchType type = scripts.GetType();
        auto* row = new QTreeWidgetItem(groups_[GroupIndex(type)]);
        row->setText(0, Q(scripts.GetName()));
        row->setData(0, kRecordRole, static_cast<qlonglong>(scripts.GetRecNo()));
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(0, scripts.GetActive() ? Qt::Checked : Qt::Unchecked);
        if (type == TBatchType::btTimerBatch) {
            const auto times = timer ? timer->GetExecTimes(scripts.GetKeyCode()) : TBatchTimer::ExecTimes{};
            row->setText(1, Q(scripts.GetActive() ? RunTime(times.next) : "-"));
            row->setText(2, Q(RunTime(times.last)));
        }
        if (scripts.GetExclusiveExec())
            row->setText(3, Q(Tr("exclusive")));
        ShowActive(*row);
    }
    for (QTreeWidgetItem* group : groups_) {
        group->setExpanded(true);
        group->sortChildren(0, Qt::AscendingOrder);
    }
    list_.setUpdatesEnabled(true);
    UpdateActions();
}

void TfrOptEPS::ShowActive(QTreeWidgetItem& row) const {
    // Selection paints over the gray, so a selected row reads as usual.
    const QPalette::ColorGroup group = row.checkState(0) == Qt::Checked ? QPalette::Active : QPalette::Disabled;
    for (int column = 0; column < 4; ++column)
        row.setForeground(column, list_.palette().brush(group, QPalette::Text));
}

std::optional<RecNo> TfrOptEPS::SelectedRecord() const {
    const QTreeWidgetItem* row = list_.currentItem();
    if (!row || !row->isSelected() || row->data(0, kRecordRole).toLongLong() == kGroupMarker)
        return std::nullopt;
    return static_cast<RecNo>(row->data(0, kRecordRole).toLongLong());
}

bool TfrOptEPS::SelectedIsTimer() const {
    const QTreeWidgetItem* row = list_.currentItem();
    return SelectedRecord() && row->parent() == groups_[GroupIndex(TBatchType::btTimerBatch)];
}

void TfrOptEPS::UpdateActions() {
    edit_.setEnabled(SelectedRecord().has_value());
    delete_.setEnabled(SelectedRecord().has_value());
    test_.setEnabled(SelectedIsTimer());
}

bool TfrOptEPS::EditBatch(TBatchType type, RecNo record) {
    TEditBatches scripts;
    if (record != 0) {
        scripts.LoadSet(record);
        type = scripts.GetType();
    } else {
        scripts.NewBatch();
        scripts.SetType(type);
        if (type == TBatchType::btTimerBatch) {
            scripts.SetExecuteOnce(false);
            scripts.SetTimerInterval(60);
        }
    }
    TfmEditEPScript editor(type, this);
    editor.Load(scripts);
    // A new record exists only once it is saved, so cancelling one leaves nothing behind.
    if (editor.exec() != QDialog::Accepted)
        return false;
    editor.Save(scripts);
    scripts.SaveBatch();
    if (TBatchTimer* timer = BatchTimer())
        timer->RefreshList();
    ReloadList();
    return true;
}

void TfrOptEPS::NewScript() {
    TfmNewScriptDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted && dialog.Chosen())
        EditBatch(*dialog.Chosen(), 0);
}

void TfrOptEPS::EditSelected() {
    const std::optional<RecNo> record = SelectedRecord();
    if (!record)
        return;
    const SchedulerPause pause(list_.currentItem()->checkState(0) == Qt::Checked);
    EditBatch(TBatchType::btTimerBatch, *record);
}

void TfrOptEPS::DeleteSelected() {
    const std::optional<RecNo> record = SelectedRecord();
    if (!record || !AskYesNo(Tr("Delete script?"), Tr("Permanently delete selected script?")))
        return;
    TEditBatches scripts;
    scripts.LoadSet(*record);
    scripts.RemoveCurrentBatch();
    ReloadList();
}

void TfrOptEPS::TestSelected() {
    const std::optional<RecNo> record = SelectedRecord();
    if (!record || !SelectedIsTimer())
        return;
    const SchedulerPause pause(list_.currentItem()->checkState(0) == Qt::Checked);
    TBatchManager scripts;
    scripts.LoadSet(*record);
    const auto operation = SysWatch().BeginOperation("EPSTEST");
    ExecuteScript({.scriptKey = scripts.GetKeyCode(), .debug = true, .ignoreActive = true});
}

void TfrOptEPS::Saved() {
    TEditBatches scripts;
    for (QTreeWidgetItem* group : groups_) {
        for (int i = 0; group && i < group->childCount(); ++i) {
            const QTreeWidgetItem* row = group->child(i);
            scripts.LoadSet(static_cast<RecNo>(row->data(0, kRecordRole).toLongLong()));
            const bool active = row->checkState(0) == Qt::Checked;
            if (scripts.GetActive() != active) {
                scripts.SetActive(active);
                scripts.SaveBatch();
            }
        }
    }
    if (TBatchTimer* timer = BatchTimer())
        timer->RefreshList();
    ReloadList();
}

OptionSheet EPSGeneralOptionSheet() {
    return {.id = "EPS",
            .caption = [] { return Tr("EP Scripting - Global settings"); },
            .treeCaption = [] { return Tr("EP Scripting"); },
            .image = Ico::tools,
            .offered = [] { return TBatchManager::DBExists(); },
            .createFrame = [] { return std::make_unique<TfrEPSGeneral>(); }};
}

OptionSheet EPSScriptsOptionSheet() {
    return {.id = "EPSCRIPTS",
            .parentId = "EPS",
            .caption = [] { return Tr("EP Scripting - Scripts"); },
            .treeCaption = [] { return Tr("Scripts"); },
            .image = Ico::edit,
            .offered = [] { return TBatchManager::DBExists(); },
            .createFrame = [] { return std::make_unique<TfrOptEPS>(); }};
}

} // namespace qx5
