#include "gui/edi/edi_module_page.h"

#include "common/dialogs/my_windows.h"
#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/printing/text_printer.h"
#include "common/settings/settings.h"
#include "common/startup/companion.h"
#include "edi/messages/message_type_list.h"
#include "edi/messages/vda/vda_prefs.h"
#include "edi/model/definition_files.h"
#include "ediprocessing/edi_auto_convert.h"
#include "ediprocessing/user_export.h"
#include "ediprocessing/user_import.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "gui/edi/export_msg_wizard.h"
#include "gui/edi/import_msg_wizard.h"
#include "gui/edi/msg_data_viewer.h"
#include "gui/edi/select_identity_dialog.h"
#include "gui/print/printer_frame.h"
#include "gui/widgets/background_task.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/text_viewer.h"
#include "platform/clock.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/main_loop.h"

#include <atomic>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace qx5 {
namespace {

/// Queue events handled a wake, so that the window stays responsive while thousands of entries are replayed.
constexpr std::size_t kEventsPerWake = 20;

constexpr std::string_view kFilterVisible = "GUI|EDI|Window|FilterVisible";
constexpr std::string_view kInOutboxWidths = "GUI|EDI|Window|InOutbox";
constexpr std::string_view kArchiveWidths = "GUI|EDI|Window|Archives";

std::string WidthKey(std::string_view path, int column) {
    return Format("%s|Sect%dWidth", path, column);
}

/// Draws a row's marks (printed, sent, exported …) after its caption.
class MarksDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QVariant marks = index.data(MsgListModel::MarksRole);
        if (!marks.isValid())
            return;
        const int size = option.decorationSize.height() > 0 ? option.decorationSize.height() : 16;
        int right = option.rect.right() - 2;
        for (Ico mark : marks.value<std::vector<Ico>>()) {
            const QRect place(right - size, option.rect.center().y() - size / 2, size, size);
            Icon(mark).paint(painter, place);
            right -= size + 2;
        }
    }
};

} // namespace

TfrEDIModule::TfrEDIModule(QWidget* parent)
    : QWidget(parent), proxy_(new MsgListProxy(model_, this)), archiveProxy_(new MsgListProxy(archiveModel_, this)),
      filterBar_(new MsgFilterBar), pageControl_(new QStackedWidget), elvMsgs_(new QTreeView),
      elvArchiveMsgs_(new QTreeView), tshBlank_(new QWidget), errorText_(new QLabel), lbxMsgDetails_(new QListWidget),
      lblLoading_(new QLabel), actions_(*this) {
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

void TfrEDIModule::BuildLayout() {
    const auto setUp = [this](QTreeView& view, const char* name, MsgListProxy* proxy) {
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
    };
    setUp(*elvMsgs_, "elvMsgs", proxy_);
    elvMsgs_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    elvMsgs_->installEventFilter(this);
    setUp(*elvArchiveMsgs_, "elvArchiveMsgs", archiveProxy_);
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
    filterBar_->onFilterChanged = [this] { FilterChanged(); };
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
    msgLstChanges_ = std::make_shared<TSyncNotifyQueue<TMsgListEvent>>(
        [this](TMsgListEvent& event) { MsgListEvent(event); }, kEventsPerWake);
    edi->SetMsgListChangeQueue(msgLstChanges_);
    edi->MsgList_Archive().SetOnChangeQueue(msgLstChanges_);
    // The window is up by now, so the page itself tells while the boxes are being filled.
    ShowLoading(TrEdi("Loading EDI inbox"));
    replaying_ = TMessageListType::mltInBox;
    edi->MsgList_In().RepostItems();
    edi->MsgList_Out().RepostItems();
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
    if (!replaying_ || list != *replaying_)
        return;
    if (list == TMessageListType::mltInBox) {
        replaying_ = TMessageListType::mltOutBox;
        ShowLoading(TrEdi("Loading EDI outbox"));
    } else {
        replaying_.reset();
        ShowLoading({});
    }
}

void TfrEDIModule::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!std::exchange(columnsSized_, true))
        LoadColumnWidths();
}

void TfrEDIModule::LoadColumnWidths() {
    for (const auto& [view, path] :
         {std::pair{elvMsgs_, kInOutboxWidths}, std::pair{elvArchiveMsgs_, kArchiveWidths}}) {
        // The columns share the width until the operator sizes them.
        const bool stored = Settings().ValueExists(WidthKey(path, 0), TSettingMode::smUser);
        const int share = std::max(pageControl_->width(), 400) / MsgListModel::kColumnCount;
        for (int column = 0; column < MsgListModel::kColumnCount; ++column)
            view->header()->resizeSection(column,
                                          stored ? Settings().GetUserDef(WidthKey(path, column), share) : share);
    }
}

void TfrEDIModule::SaveColumnWidths() const {
    if (!columnsSized_)
        return;
    std::vector<SettingChange> changes;
    for (const auto& [view, path] : {std::pair{elvMsgs_, kInOutboxWidths}, std::pair{elvArchiveMsgs_, kArchiveWidths}})
        for (int column = 0; column < MsgListModel::kColumnCount; ++column)
            changes.push_back(
                {WidthKey(path, column), SettingValue(view->header()->sectionSize(column)), TSettingMode::smUser});
    Settings().Write(std::move(changes));
}

void TfrEDIModule::FreeFrame() {
    if (!initialized_)
        return;
    initialized_ = false;
    SaveColumnWidths();
    Settings().Write({{std::string(kFilterVisible), SettingValue(filterBar_->FilterVisible()), TSettingMode::smUser}});
    StopArchiveThread();
    FArchiveThread_.reset();
    if (msgLstChanges_)
        msgLstChanges_->Close();
    if (TEDIAutoConvert* edi = EDIAutoProc()) {
        edi->SetMsgListChangeQueue(nullptr);
        edi->MsgList_Archive().SetOnChangeQueue(nullptr);
        edi->MsgList_Archive().Clear();
    }
    archiveModel_.Clear();
    shownMonth_.reset();
    msgLstChanges_.reset();
    replaying_.reset();
    ShowLoading({});
    results_.Stop();
    actions_.CloseViewer();
    model_.Clear();
}

TEDIViewMode TfrEDIModule::ModeOf(TMessageListType list) {
    switch (list) {
    case TMessageListType::mltInBox: return TEDIViewMode::evmInbox;
    case TMessageListType::mltOutBox: return TEDIViewMode::evmOutbox;
    case TMessageListType::mltArchive: break;
    }
    return TEDIViewMode::evmDBase;
}

void TfrEDIModule::MsgListEvent(const TMsgListEvent& event) {
    try {
        switch (event.code) {
        case TMsgListEventCode::MSG_MSGLIST_BEGINLOAD: return;
        case TMsgListEventCode::MSG_MSGLIST_ENDLOAD: LoadEnded(event.list); return;
        case TMsgListEventCode::MSG_MSGLIST_ITEMADDED: ItemAdded(event); return;
        case TMsgListEventCode::MSG_MSGLIST_ITEMDELETED: ItemDeleted(event); return;
        case TMsgListEventCode::MSG_MSGLIST_ITEMCHANGED: ItemChanged(event); return;
        case TMsgListEventCode::MSG_MSGLIST_DBINDEXCHANGED: DBIndexChanged(event); return;
        }
    } catch (const std::exception&) {
        // An entry that cannot be shown must not stop the rows behind it.
    }
}

void TfrEDIModule::ItemAdded(const TMsgListEvent& event) {
    const TEDIViewMode box = ModeOf(event.list);
    if (box == TEDIViewMode::evmDBase) {
        ArchiveItemAdded(event);
        return;
    }
    std::optional<MsgSnapshot> entry = TakeSnapshot({box, event.ref});
    if (!entry)
        return;
    if (!model_.Find(entry->key).isValid() && entry->state == TMessageState::msNew)
        ChangeNewCount(box, 1);
    if (entry->key.ref.dbIndex == 0)
        NewInCurrentArchive(*entry);
    filterBar_->AddToFilterList(*entry, viewMode_);
    const bool visible = RowPasses(*entry);
    model_.Put(std::move(*entry), visible);
}

void TfrEDIModule::ArchiveItemAdded(const TMsgListEvent& event) {
    std::optional<MsgSnapshot> entry = TakeSnapshot({TEDIViewMode::evmDBase, event.ref});
    if (!entry)
        return;
    filterBar_->AddToFilterList(*entry, viewMode_);
    const bool visible = RowPasses(*entry);
    archiveModel_.Put(std::move(*entry), visible);
}

void TfrEDIModule::NewInCurrentArchive(const MsgSnapshot& entry) {
    const DateTime time = entry.EntryTime();
    branch_.CheckDBNodes(time);
    const DateTimeParts parts = time.Parts();
    if (!shownMonth_ || shownMonth_->FDBIndex != 0 || shownMonth_->FYear != parts.year ||
        shownMonth_->FMonth != parts.month)
        return;
    TMessageList& archive = EDIAutoProc()->MsgList_Archive();
    if (!archive.FindMsg_Lock(-1, entry.key.ref))
        archive.AddItem(entry.key.ref.dbIndex, entry.key.ref.record, TEDIViewMode::evmDBase, false);
}

void TfrEDIModule::DBIndexChanged(const TMsgListEvent& event) {
    const TEDIViewMode box = ModeOf(event.list);
    if (box != TEDIViewMode::evmDBase) {
        model_.ChangeDBIndex(box, event.ref.dbIndex, event.param);
        return;
    }
    archiveModel_.ChangeDBIndex(box, event.ref.dbIndex, event.param);
    if (event.ref.dbIndex == 0)
        ChangeCurrectDB(event.param);
}

void TfrEDIModule::ChangeCurrectDB(int newDBIdx) {
    if (TEDIAutoConvert* edi = EDIAutoProc())
        branch_.ChangeCurrectDB(newDBIdx, edi->Archive());
    if (shownMonth_ && shownMonth_->FDBIndex == 0)
        shownMonth_->FDBIndex = newDBIdx;
    if (FArchiveThread_ && readerBusy_ && FArchiveThread_->DBIndex() == 0) {
        // The month being read has moved with its archive: read it from there.
        SetSelectedBackupDB(newDBIdx, FArchiveThread_->Year(), FArchiveThread_->Month());
    }
}

void TfrEDIModule::ItemDeleted(const TMsgListEvent& event) {
    const TEDIViewMode box = ModeOf(event.list);
    if (box == TEDIViewMode::evmDBase)
        return;
    if (model_.Remove({box, event.ref}) && event.param == 1)
        ChangeNewCount(box, -1);
}

void TfrEDIModule::ItemChanged(const TMsgListEvent& event) {
    if (ModeOf(event.list) == TEDIViewMode::evmDBase)
        return;
    const std::optional<MsgSnapshot> entry = TakeSnapshot({ModeOf(event.list), event.ref});
    if (entry && model_.Refresh(*entry))
        UpdateUI();
}

void TfrEDIModule::ChangeNewCount(TEDIViewMode box, int by) {
    int& count = box == TEDIViewMode::evmInbox ? inNewCount_ : outNewCount_;
    count = std::max(0, count + by);
    UpdateTreeNodeCaptions();
}

void TfrEDIModule::UpdateTreeNodeCaptions() {
    if (!onCountChange)
        return;
    onCountChange("ediinbox", inNewCount_);
    onCountChange("edioutbox", outNewCount_);
    onCountChange("edi", inNewCount_ + outNewCount_);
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
        if (viewMode_ != TEDIViewMode::evmDBase) {
            viewMode_ = TEDIViewMode::evmDBase;
            ViewModeChanged();
        }
        pageControl_->setCurrentWidget(tshBlank_);
        lbxMsgDetails_->clear();
        UpdateUI();
        return;
    }
    const TEDIViewMode mode = nodeId == "edioutbox" ? TEDIViewMode::evmOutbox : TEDIViewMode::evmInbox;
    pageControl_->setCurrentWidget(elvMsgs_);
    viewMode_ = mode;
    ViewModeChanged();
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
        if (viewMode_ != TEDIViewMode::evmDBase) {
            viewMode_ = TEDIViewMode::evmDBase;
            ViewModeChanged();
        }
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
    FArchiveThread_.reset();
    shownMonth_ = TArchiveNodeData{dbIndex, year, month};
    const int serial = ++readerSerial_;
    FArchiveThread_ = std::make_unique<TReadArchiveThread>(edi->Archive(), edi->MsgList_Archive(), dbIndex, year, month,
                                                           [page = QPointer(this), serial] {
                                                               // After the rows that the reader posted, on the loop
                                                               // that delivers them.
                                                               MainThread().Post([page, serial] {
                                                                   if (page)
                                                                       page->ArchiveThreadTerminated(serial);
                                                               });
                                                           });
    if (!std::exchange(readerBusy_, true))
        QApplication::setOverrideCursor(Qt::BusyCursor);
    FArchiveThread_->Start();
}

void TfrEDIModule::ArchiveThreadTerminated(int serial) {
    if (serial != readerSerial_ || !std::exchange(readerBusy_, false))
        return;
    QApplication::restoreOverrideCursor();
}

void TfrEDIModule::StopArchiveThread() {
    if (FArchiveThread_)
        FArchiveThread_->Stop();
    if (std::exchange(readerBusy_, false))
        QApplication::restoreOverrideCursor();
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

void TfrEDIModule::ViewModeChanged() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    elvMsgs_->clearSelection();
    filterBar_->SetFilterList(viewMode_, true);
    filterBar_->UpdateFilterCaption();
    ApplyFilterToRows();
    QApplication::restoreOverrideCursor();
}

void TfrEDIModule::FilterChanged() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    filterBar_->SetFilterList(viewMode_, false);
    filterBar_->UpdateFilterCaption();
    ApplyFilterToRows();
    QApplication::restoreOverrideCursor();
}

void TfrEDIModule::ResetFilter() {
    filterBar_->ResetFilter();
    ApplyFilterToRows();
}

bool TfrEDIModule::RowPasses(const MsgSnapshot& entry) const {
    if (!filterBar_->Accepts(entry, viewMode_))
        return false;
    TEDIAutoConvert* edi = EDIAutoProc();
    if (!filterBar_->HasContentFilter() || !edi)
        return true;
    return MessageContentMatches(edi->Archive(), entry.key.ref.dbIndex, entry.key.ref.record, entry.key.msgIdx,
                                 ToUtf8(entry.info.type), filterBar_->PrepareEDIFilter(viewMode_));
}

void TfrEDIModule::ApplyFilterToRows() {
    // The inbox and outbox share one model, so a change of box hides the rows of the other.
    MsgListModel& current = viewMode_ == TEDIViewMode::evmDBase ? archiveModel_ : model_;
    MsgListModel& other = viewMode_ == TEDIViewMode::evmDBase ? model_ : archiveModel_;
    std::vector<std::pair<int, bool>> visibility;
    for (int row = 0; row < other.TopCount(); ++row)
        visibility.emplace_back(row, filterBar_->Accepts(other.TopAt(row), viewMode_));
    other.SetVisible(visibility);
    visibility.clear();
    std::vector<MsgRowKey> keys;
    std::vector<ContentCandidate> candidates;
    for (int row = 0; row < current.TopCount(); ++row) {
        const MsgSnapshot& entry = current.TopAt(row);
        const bool passes = filterBar_->Accepts(entry, viewMode_);
        if (passes && filterBar_->HasContentFilter()) {
            keys.push_back(entry.key);
            candidates.push_back(
                {{entry.key.ref.dbIndex, entry.key.ref.record, entry.key.msgIdx}, ToUtf8(entry.info.type)});
        } else {
            visibility.emplace_back(row, passes);
        }
    }
    current.SetVisible(visibility);
    visibility.clear();
    TEDIAutoConvert* edi = EDIAutoProc();
    if (!candidates.empty() && edi) {
        // Reading every message of the view takes its time: it is done aside, and the operator may cancel it.
        const TEDIMsgFilter filter = filterBar_->PrepareEDIFilter(viewMode_);
        TMessageArchive& archive = edi->Archive();
        std::vector<char> matches(candidates.size(), 0);
        std::atomic<bool> stop = false;
        const bool done = runInBackground(
            TrEdi("Apply content filter"), [&] { matches = MessageContentMatches(archive, candidates, filter, stop); },
            [&] { stop = true; });
        if (!done)
            filterBar_->DropContentFilter();
        // Rows may have come and gone meanwhile: each is found again by its entry.
        for (std::size_t index = 0; index < keys.size(); ++index)
            if (const QModelIndex found = current.Find(keys[index]); found.isValid())
                visibility.emplace_back(found.row(), !done || matches[index] != 0);
        current.SetVisible(visibility);
    }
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
    const bool inOutbox = viewMode_ != TEDIViewMode::evmDBase;
    const MsgSnapshot* shown = rows.size() == 1 ? CurrentModel().EntryAt(rows.front()) : nullptr;
    const bool single = shown != nullptr && !shown->IsFile();
    const TMessageActions actions = shown ? MsgTypList().ActionsOfMsgType(ToUtf8(shown->info.type)) : TMessageActions{};
    actions_.EditMsg().setEnabled(single && actions.Contains(TMessageAction::maView));
    // Without a printer the message goes to a PDF file, which the tooltip says.
    actions_.PrintMsg().setEnabled(single && actions.Contains(TMessageAction::maPrint));
    const std::string hint = MissingPrinterHint();
    actions_.PrintMsg().setToolTip(hint.empty() ? QString() : actions_.PrintMsg().text() + "\n" + Q(hint));
    actions_.SendMsg().setEnabled(shown && actions.Contains(TMessageAction::maSend) &&
                                  viewMode_ == TEDIViewMode::evmOutbox);
    actions_.ExportMsg().setEnabled(single);
    actions_.DataView().setEnabled(single);
    actions_.ViewMsgLog().setEnabled(shown && shown->gpid != 0);
    actions_.DeleteEntry().setEnabled(!rows.empty() && inOutbox);
    actions_.MoveEntryToInbox().setEnabled(!rows.empty() && !inOutbox);
    actions_.MoveEntryToOutbox().setEnabled(!rows.empty() && !inOutbox);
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
