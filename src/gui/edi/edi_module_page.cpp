#include "gui/edi/edi_module_page.h"

#include "common/settings/settings.h"
#include "edi/messages/message_type_list.h"
#include "ediprocessing/edi_auto_convert.h"
#include "gui/edi/msg_column_widths.h"
#include "gui/edi/msg_marks_delegate.h"
#include "gui/print/printer_frame.h"
#include "gui/widgets/background_task.h"
#include "gui/widgets/qt_text.h"
#include "platform/encoding.h"
#include "platform/format.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr std::string_view kFilterVisible = "GUI|EDI|Window|FilterVisible";
constexpr std::string_view kInOutboxWidths = "GUI|EDI|Window|InOutbox";
constexpr std::string_view kArchiveWidths = "GUI|EDI|Window|Archives";

} // namespace

TfrEDIModule::TfrEDIModule(QWidget* parent)
    : QWidget(parent), proxy_(new MsgListProxy(model_, this)), archiveProxy_(new MsgListProxy(archiveModel_, this)),
      filterBar_(new MsgFilterBar), pageControl_(new QStackedWidget), elvMsgs_(new QTreeView),
      elvArchiveMsgs_(new QTreeView), tshBlank_(new QWidget), errorText_(new QLabel), lbxMsgDetails_(new QListWidget),
      lblLoading_(new QLabel), actions_(*this), rowFilter_(*filterBar_, model_, archiveModel_, runInBackground),
      follower_(model_, archiveModel_, counts_,
                {.passes = [this](const MsgSnapshot& entry) { return rowFilter_.Passes(entry, viewMode_); },
                 .offer = [this](const MsgSnapshot& entry) { filterBar_->AddToFilterList(entry, viewMode_); },
                 .countsChanged = [this] { UpdateTreeNodeCaptions(); },
                 .rowChanged = [this] { UpdateUI(); },
                 .newInCurrentArchive = [this](const MsgSnapshot& entry) { NewInCurrentArchive(entry); },
                 .archiveRotated = [this](int newIndex) { ChangeCurrectDB(newIndex); },
                 .loadEnded = [this](TMessageListType list) { LoadEnded(list); }}),
      reader_([](bool busy) {
          if (busy)
              QApplication::setOverrideCursor(Qt::BusyCursor);
          else
              QApplication::restoreOverrideCursor();
      }) {
    setObjectName("tshEDI");
    archiveModel_.SetArchiveCaptions(true);
    BuildLayout();
    Retranslate();
    runInBackground = [this](const std::string& text, const std::function<void()>& work,
                             const std::function<void()>& cancel) { return RunInBackground(this, text, work, cancel); };
}

TfrEDIModule::~TfrEDIModule() {
    FreeFrame();
}

void TfrEDIModule::SetUpView(QTreeView& view, const char* name, MsgListProxy* proxy) {
    view.setObjectName(name);
    view.setModel(proxy);
    view.setItemDelegateForColumn(MsgListModel::colType, new MarksDelegate(&view));
    view.setUniformRowHeights(true);
    view.setSortingEnabled(true);
    view.sortByColumn(MsgListModel::colDate, Qt::DescendingOrder);
    view.setContextMenuPolicy(Qt::CustomContextMenu);
    view.setExpandsOnDoubleClick(true);
    view.header()->setSectionResizeMode(QHeaderView::Interactive);
    view.header()->setStretchLastSection(true);
    connect(&view, &QWidget::customContextMenuRequested, this, [this, &view](const QPoint& at) {
        UpdateUI();
        actions_.PopupMenu().popup(view.viewport()->mapToGlobal(at));
    });
    connect(view.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { RowSelected(); });
    connect(&view, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) { RowActivated(index); });
}

void TfrEDIModule::BuildLayout() {
    SetUpView(*elvMsgs_, "elvMsgs", proxy_);
    elvMsgs_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    elvMsgs_->installEventFilter(this);
    SetUpView(*elvArchiveMsgs_, "elvArchiveMsgs", archiveProxy_);
    elvArchiveMsgs_->setSelectionMode(QAbstractItemView::SingleSelection);

    QFont bold = errorText_->font();
    bold.setBold(true);
    errorText_->setFont(bold);
    errorText_->setStyleSheet("color: red");
    errorText_->setTextFormat(Qt::PlainText);
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);

    pageControl_->addWidget(elvMsgs_);
    pageControl_->addWidget(elvArchiveMsgs_);
    pageControl_->addWidget(tshBlank_);
    pageControl_->addWidget(errorText_);

    lbxMsgDetails_->setObjectName("lbxMsgDetails");
    lbxMsgDetails_->setFrameShape(QFrame::NoFrame);
    lbxMsgDetails_->setSelectionMode(QAbstractItemView::NoSelection);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(pageControl_);
    splitter->addWidget(lbxMsgDetails_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    filterBar_->setObjectName("pnlFilter");
    filterBar_->onFilterChanged = [this] { Refilter(false); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(filterBar_);
    lblLoading_->setObjectName("lblLoading");
    lblLoading_->setContentsMargins(6, 2, 6, 2);
    lblLoading_->setVisible(false);
    layout->addWidget(lblLoading_);
    layout->addWidget(splitter);
}

void TfrEDIModule::Retranslate() {
    actions_.Retranslate();
    branch_.Retranslate();
    filterBar_->Retranslate();
    model_.Retranslate();
    archiveModel_.Retranslate();
    if (!initialized_)
        errorText_->setText(Q(EDIAutoProcError()));
    UpdateUI();
}

void TfrEDIModule::InitFrame() {
    if (initialized_)
        return;
    TEDIAutoConvert* edi = EDIAutoProc();
    if (!edi) {
        errorText_->setText(Q(EDIAutoProcError()));
        pageControl_->setCurrentWidget(errorText_);
        return;
    }
    initialized_ = true;
    actions_.ImportMessage().setVisible(true);
    actions_.ImportMessage().setEnabled(true);
    results_.Listen();
    filterBar_->SetFilterVisible(Settings().GetUserDef(kFilterVisible, false));
    // The window is up by now, so the page itself tells while the boxes are being filled.
    ShowLoading(replay_.Start());
    follower_.Follow(*edi);
    filterBar_->ResetFilter();
}

std::string TfrEDIModule::LoadingText() const {
    return lblLoading_->isHidden() ? std::string{} : lblLoading_->text().toStdString();
}

void TfrEDIModule::ShowLoading(const std::string& text) {
    lblLoading_->setText(Q(text));
    lblLoading_->setVisible(!text.empty());
}

void TfrEDIModule::LoadEnded(TMessageListType list) {
    if (const std::optional<std::string> text = replay_.Ended(list))
        ShowLoading(*text);
}

void TfrEDIModule::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!std::exchange(columnsSized_, true))
        LoadColumnWidths();
}

void TfrEDIModule::LoadColumnWidths() {
    // The columns share the width until the operator sizes them: the width inside the list's frame, with room kept
    // for the scroll bar that a longer list brings, so that the last heading stays in sight.
    const int width = std::max(pageControl_->width() - 2 * elvMsgs_->frameWidth() -
                                   elvMsgs_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, elvMsgs_),
                               400);
    LoadMsgColumnWidths(*elvMsgs_, kInOutboxWidths, width);
    LoadMsgColumnWidths(*elvArchiveMsgs_, kArchiveWidths, width);
}

void TfrEDIModule::SaveColumnWidths() const {
    if (!columnsSized_)
        return;
    std::vector<SettingChange> changes;
    AddMsgColumnWidths(changes, *elvMsgs_, kInOutboxWidths);
    AddMsgColumnWidths(changes, *elvArchiveMsgs_, kArchiveWidths);
    Settings().Write(std::move(changes));
}

void TfrEDIModule::FreeFrame() {
    if (!initialized_)
        return;
    initialized_ = false;
    SaveColumnWidths();
    Settings().Write({{std::string(kFilterVisible), SettingValue(filterBar_->FilterVisible()), TSettingMode::smUser}});
    StopArchiveThread();
    reader_.Reset();
    follower_.Unfollow(EDIAutoProc());
    archiveModel_.Clear();
    month_.Forget();
    replay_.Stop();
    ShowLoading({});
    results_.Stop();
    actions_.CloseViewer();
    model_.Clear();
}

void TfrEDIModule::NewInCurrentArchive(const MsgSnapshot& entry) {
    const DateTime time = entry.EntryTime();
    branch_.CheckDBNodes(time);
    if (!month_.Holds(time))
        return;
    TMessageList& archive = EDIAutoProc()->MsgList_Archive();
    if (!archive.FindMsg_Lock(-1, entry.key.ref))
        archive.AddItem(entry.key.ref.dbIndex, entry.key.ref.record, TEDIViewMode::evmDBase, false);
}

void TfrEDIModule::ChangeCurrectDB(int newDBIdx) {
    if (TEDIAutoConvert* edi = EDIAutoProc())
        branch_.ChangeCurrectDB(newDBIdx, edi->Archive());
    month_.Renumbered(newDBIdx);
    // The month being read has moved with its archive: read it from there.
    if (const std::optional<TArchiveNodeData> reading = reader_.Reading(); reading && reading->FDBIndex == 0)
        SetSelectedBackupDB(newDBIdx, reading->FYear, reading->FMonth);
}

void TfrEDIModule::ChangeNewCount(TEDIViewMode box, int by) {
    counts_.Change(box, by);
    UpdateTreeNodeCaptions();
}

void TfrEDIModule::UpdateTreeNodeCaptions() {
    if (!onCountChange)
        return;
    for (const auto& [node, count] : counts_.NodeCounts())
        onCountChange(node, count);
}

void TfrEDIModule::SelectNode(const std::string& nodeId) {
    if (!initialized_) {
        pageControl_->setCurrentWidget(errorText_);
        return;
    }
    StopArchiveThread();
    actions_.ShowArchiveActions(false);
    ResetFilter();
    if (nodeId == "ediarchives") {
        ChangeViewMode(TEDIViewMode::evmDBase, false);
        pageControl_->setCurrentWidget(tshBlank_);
        lbxMsgDetails_->clear();
        UpdateUI();
        return;
    }
    pageControl_->setCurrentWidget(elvMsgs_);
    ChangeViewMode(nodeId == "edioutbox" ? TEDIViewMode::evmOutbox : TEDIViewMode::evmInbox, true);
    UpdateUI();
}

void TfrEDIModule::UpdateBackupDBList(QTreeWidgetItem& archives) {
    if (TEDIAutoConvert* edi = EDIAutoProc())
        branch_.UpdateBackupDBList(archives, edi->Archive());
}

void TfrEDIModule::SelectArchiveNode(const QTreeWidgetItem& node) {
    StopArchiveThread();
    if (!initialized_) {
        pageControl_->setCurrentWidget(errorText_);
        return;
    }
    actions_.ShowArchiveActions(true);
    ResetFilter();
    const std::optional<TArchiveNodeData> data = ArchiveBranch::DataOf(node);
    if (data && data->FYear != 0 && data->FMonth != 0) {
        pageControl_->setCurrentWidget(elvArchiveMsgs_);
        ChangeViewMode(TEDIViewMode::evmDBase, false);
        SetSelectedBackupDB(data->FDBIndex, data->FYear, data->FMonth);
    } else {
        pageControl_->setCurrentWidget(tshBlank_);
        lbxMsgDetails_->clear();
    }
    UpdateUI();
}

void TfrEDIModule::SetSelectedBackupDB(int dbIndex, int year, int month) {
    TEDIAutoConvert* edi = EDIAutoProc();
    if (!edi)
        return;
    StopArchiveThread();
    elvArchiveMsgs_->clearSelection();
    // The rows of the month before are dropped, also those whose events still wait in the queue.
    edi->MsgList_Archive().Clear();
    archiveModel_.Clear();
    const TArchiveNodeData shown{dbIndex, year, month};
    month_.Show(shown);
    reader_.Read(*edi, shown);
}

void TfrEDIModule::StopArchiveThread() {
    reader_.Stop();
}

QTreeView& TfrEDIModule::CurrentView() const {
    return viewMode_ == TEDIViewMode::evmDBase ? *elvArchiveMsgs_ : *elvMsgs_;
}

bool TfrEDIModule::RemoveRow(const MsgRowKey& key) {
    return model_.Remove(key);
}

void TfrEDIModule::ForgetResults() {
    results_.Forget();
}

const MsgListModel& TfrEDIModule::CurrentModel() const {
    return viewMode_ == TEDIViewMode::evmDBase ? archiveModel_ : model_;
}

void TfrEDIModule::ChangeViewMode(TEDIViewMode mode, bool always) {
    if (viewMode_ == mode && !always)
        return;
    viewMode_ = mode;
    Refilter(true);
}

void TfrEDIModule::Refilter(bool viewChanged) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (viewChanged)
        elvMsgs_->clearSelection();
    filterBar_->SetFilterList(viewMode_, viewChanged);
    filterBar_->UpdateFilterCaption();
    ApplyFilterToRows();
    QApplication::restoreOverrideCursor();
}

void TfrEDIModule::ResetFilter() {
    filterBar_->ResetFilter();
    ApplyFilterToRows();
}

void TfrEDIModule::ApplyFilterToRows() {
    rowFilter_.Apply(viewMode_, [this] { filterBar_->DropContentFilter(); });
    CurrentView().scrollToTop();
}

std::vector<QModelIndex> TfrEDIModule::SelectedRows() const {
    std::vector<QModelIndex> rows;
    const QTreeView& view = CurrentView();
    const auto* proxy = static_cast<const MsgListProxy*>(view.model());
    for (const QModelIndex& index : view.selectionModel()->selectedRows())
        rows.push_back(proxy->mapToSource(index));
    return rows;
}

std::optional<MsgSnapshot> TfrEDIModule::SelectedEntry() const {
    const std::vector<QModelIndex> rows = SelectedRows();
    if (rows.empty())
        return std::nullopt;
    const MsgSnapshot* shown = CurrentModel().EntryAt(rows.front());
    return shown ? TakeSnapshot(shown->key) : std::nullopt;
}

void TfrEDIModule::RowSelected() {
    const std::vector<QModelIndex> rows = SelectedRows();
    if (!rows.empty() && viewMode_ != TEDIViewMode::evmDBase)
        if (const MsgSnapshot* shown = model_.EntryAt(rows.front()))
            if (const auto entry = TakeSnapshot(shown->key); entry && entry->state != TMessageState::msProcessed) {
                // Selecting marks a whole interchange read.
                MarkProcessed({shown->key.viewMode, shown->key.ref, -1});
                if (entry->state == TMessageState::msNew)
                    ChangeNewCount(shown->key.viewMode, -1);
            }
    UpdateUI();
}

void TfrEDIModule::RowActivated(const QModelIndex& index) {
    if (viewMode_ != TEDIViewMode::evmDBase && proxy_->hasChildren(index))
        return; // the view expands or collapses a file
    if (actions_.DataView().isEnabled())
        actions_.DataView().trigger();
}

void TfrEDIModule::UpdateUI() {
    const std::vector<QModelIndex> rows = SelectedRows();
    const MsgSnapshot* shown = rows.size() == 1 ? CurrentModel().EntryAt(rows.front()) : nullptr;
    const TMessageActions allowed = shown ? MsgTypList().ActionsOfMsgType(ToUtf8(shown->info.type)) : TMessageActions{};
    const MsgActionStates states = ActionStatesFor(shown, allowed, rows.size(), viewMode_);
    actions_.EditMsg().setEnabled(states.edit);
    // Without a printer the message goes to a PDF file, which the tooltip says.
    actions_.PrintMsg().setEnabled(states.print);
    const std::string hint = MissingPrinterHint();
    actions_.PrintMsg().setToolTip(hint.empty() ? QString() : actions_.PrintMsg().text() + "\n" + Q(hint));
    actions_.SendMsg().setEnabled(states.send);
    actions_.ExportMsg().setEnabled(states.exportMsg);
    actions_.DataView().setEnabled(states.dataView);
    actions_.ViewMsgLog().setEnabled(states.viewLog);
    actions_.DeleteEntry().setEnabled(states.deleteEntry);
    actions_.MoveEntryToInbox().setEnabled(states.moveToInbox);
    actions_.MoveEntryToOutbox().setEnabled(states.moveToOutbox);
    std::optional<MsgSnapshot> entry;
    if (shown) {
        try {
            entry = TakeSnapshot(shown->key);
        } catch (const std::exception&) {
            entry.reset();
        }
    }
    ShowDetails(entry ? &*entry : nullptr);
}

void TfrEDIModule::ShowDetails(const MsgSnapshot* entry) {
    lbxMsgDetails_->clear();
    if (!entry)
        return;
    for (const std::string& line : DetailLines(*entry, viewMode_))
        lbxMsgDetails_->addItem(Q(line));
}

bool TfrEDIModule::eventFilter(QObject* watched, QEvent* event) {
    if (watched == elvMsgs_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete && actions_.DeleteEntry().isEnabled()) {
            actions_.DeleteEntry().trigger();
            return true;
        }
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && actions_.DataView().isEnabled()) {
            actions_.DataView().trigger();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qx5
