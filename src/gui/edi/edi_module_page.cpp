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
#include "gui/widgets/background_task.h"
#include "gui/widgets/qt_text.h"
#include "gui/widgets/text_viewer.h"
#include "platform/clock.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/main_loop.h"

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

/// The classes of the type that offer `action`: the one class when there is only one.
std::vector<std::unique_ptr<IMessageType>> ClassesFor(const std::string& type, TMessageAction action) {
    std::vector<std::unique_ptr<IMessageType>> offering;
    const auto classes = MsgTypList().GetClasses(type);
    for (const MessageTypeClass msgClass : classes)
        if (auto instance = TMessageTypeList::CreateInstanceOf(type, msgClass);
            instance && (classes.size() == 1 || instance->Actions(TMessageActionMode::mamUndef).Contains(action)))
            offering.push_back(std::move(instance));
    std::ranges::sort(offering, {}, [](const auto& instance) { return instance->GetName(); });
    return offering;
}

/// One of the offering classes; asks when there are several. Null when there is none or the operator cancels.
std::unique_ptr<IMessageType> ChooseClass(std::vector<std::unique_ptr<IMessageType>> offering, const char* heading,
                                          const char* text) {
    if (offering.size() <= 1)
        return offering.empty() ? nullptr : std::move(offering.front());
    std::vector<TTaskDialogOption> options;
    for (std::size_t index = 0; index < offering.size(); ++index)
        options.push_back({.caption = offering[index]->GetName(), .value = static_cast<int>(index)});
    const auto chosen = MyWin().QueryOptions(
        {.title = TrEdi(heading), .text = TrEdi(text), .buttons = {TModalResult::mrCancel}}, options);
    if (!chosen)
        return nullptr;
    return std::move(offering.at(static_cast<std::size_t>(*chosen)));
}

/// The archived data of the entry, read without holding its list.
std::optional<MemoryStream> ReadMessage(const MsgSnapshot& entry) {
    TEDIAutoConvert* edi = EDIAutoProc();
    MemoryStream stream;
    if (!edi ||
        !edi->Archive().GetMessageFromDB(entry.key.ref.dbIndex, entry.key.ref.record, entry.key.msgIdx, stream)) {
        SysWatch().Error(TrEdi("Error reading message from archive."));
        return std::nullopt;
    }
    stream.Seek(0);
    return stream;
}

/// Sets the entry's state, found again by its key.
void MarkProcessed(const MsgRowKey& key) {
    if (TMessageList* list = ListOf(key.viewMode))
        if (const auto found = list->FindMsg_Lock(key.msgIdx, key.ref))
            found->item->SetState(TMessageState::msProcessed);
}

} // namespace

TfrEDIModule::TfrEDIModule(QWidget* parent)
    : QWidget(parent), proxy_(new MsgListProxy(model_, this)), archiveProxy_(new MsgListProxy(archiveModel_, this)),
      pageControl_(new QStackedWidget), elvMsgs_(new QTreeView), elvArchiveMsgs_(new QTreeView), tshBlank_(new QWidget),
      errorText_(new QLabel), lbxMsgDetails_(new QListWidget), popupMenu_(new QMenu(this)) {
    setObjectName("tshEDI");
    archiveModel_.SetArchiveCaptions(true);
    BuildActions();
    BuildLayout();
    Retranslate();
}

TfrEDIModule::~TfrEDIModule() {
    FreeFrame();
}

void TfrEDIModule::BuildActions() {
    const auto make = [this](const char* name, QKeySequence shortcut, void (TfrEDIModule::*run)()) {
        auto* action = new QAction(this);
        action->setObjectName(name);
        action->setShortcut(shortcut);
        action->setEnabled(false);
        connect(action, &QAction::triggered, this, run);
        return action;
    };
    actDeleteEntry_ = make("actDeleteEntry", {}, &TfrEDIModule::DeleteEntryExecute);
    actDeleteEntry_->setIcon(Icon(Ico::remove));
    actEditMsg_ = make("actEditMsg", QKeySequence("Ctrl+E"), &TfrEDIModule::EditMsgExecute);
    actEditMsg_->setIcon(Icon(Ico::edit));
    actPrintMsg_ = make("actPrintMsg", QKeySequence("Ctrl+P"), &TfrEDIModule::PrintMsgExecute);
    actPrintMsg_->setIcon(Icon(Ico::print));
    actSendMsg_ = make("actSendMsg", QKeySequence("Ctrl+S"), &TfrEDIModule::SendMsgExecute);
    actSendMsg_->setIcon(Icon(Ico::outgoing));
    actExportMsg_ = make("actExportMsg", {}, &TfrEDIModule::ExportMsgExecute);
    actExportMsg_->setIcon(Icon(Ico::exported));
    inputQuery = [this](const std::string& caption, const std::string& prompt,
                        const std::string& value) -> std::optional<std::string> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, Q(caption), Q(prompt), QLineEdit::Normal, Q(value), &ok);
        return ok ? std::optional(text.toStdString()) : std::nullopt;
    };
    showExportWizard = [](TfmEDIExportMsgWizard& wizard) { return wizard.exec() == QDialog::Accepted; };
    showImportWizard = [](TfmEDIImportMsgWizard& wizard) { return wizard.exec() == QDialog::Accepted; };
    actDataView_ = make("actDataView", {}, &TfrEDIModule::DataViewExecute);
    actDataView_->setIcon(Icon(Ico::search));
    showDataViewer = [](TMsgDataViewer& viewer, const Path& msgFile, Stream& data) { viewer.Execute(msgFile, data); };
    actViewMsgLog_ = make("actViewMsgLog", {}, &TfrEDIModule::ViewMsgLogExecute);
    actViewMsgLog_->setIcon(Icon(Ico::generalMessages));
    startProgram = [](const CommandLine& command) {
        const Process started(command, {.workingFolder = DirMan().Decode("$ODET$")});
    };
    actImportMessage_ = make("actImportMessage", {}, &TfrEDIModule::ImportMessageExecute);
    actImportMessage_->setIcon(Icon(Ico::incoming));
    actImportMessage_->setVisible(false); // until the lists are followed
    popupMenu_->addAction(actImportMessage_);
    popupMenu_->addSeparator();
    popupMenu_->addAction(actDataView_);
    popupMenu_->addAction(actEditMsg_);
    popupMenu_->addAction(actPrintMsg_);
    popupMenu_->addAction(actSendMsg_);
    popupMenu_->addAction(actExportMsg_);
    popupMenu_->addAction(actViewMsgLog_);
    popupMenu_->addSeparator();
    popupMenu_->addAction(actDeleteEntry_);
    actMoveEntryToInbox_ = make("actMoveEntryToInbox", {}, &TfrEDIModule::MoveEntryToInboxExecute);
    actMoveEntryToOutbox_ = make("actMoveEntryToOutbox", {}, &TfrEDIModule::MoveEntryToOutboxExecute);
    popupMenu_->addSeparator();
    popupMenu_->addAction(actMoveEntryToInbox_);
    popupMenu_->addAction(actMoveEntryToOutbox_);
    ShowArchiveActions(false);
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
            popupMenu_->popup(view.viewport()->mapToGlobal(at));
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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
}

std::vector<QAction*> TfrEDIModule::FileActions() const {
    return {actImportMessage_};
}

std::vector<QAction*> TfrEDIModule::ToolActions() const {
    return {actDataView_, actEditMsg_, actPrintMsg_, actSendMsg_, actExportMsg_, actViewMsgLog_, actDeleteEntry_};
}

void TfrEDIModule::Retranslate() {
    actDeleteEntry_->setText(Q(TrEdi("Delete item")));
    actEditMsg_->setText(Q(TrEdi("Edit item")));
    actPrintMsg_->setText(Q(TrEdi("Print message")));
    actSendMsg_->setText(Q(TrEdi("Send message")));
    actExportMsg_->setText(Q(TrEdi("Export message")));
    actImportMessage_->setText(Q(TrEdi("Import EDI message")));
    actDataView_->setText(Q(TrEdi("View message")));
    actViewMsgLog_->setText(Q(TrEdi("View protocol")));
    for (QAction* action : ToolActions())
        action->setToolTip(action->text());
    actViewMsgLog_->setToolTip(Q(TrEdi("View protocol for this message")));
    actMoveEntryToInbox_->setText(Q(TrEdi("Create entry in inbox")));
    actMoveEntryToOutbox_->setText(Q(TrEdi("Create entry in outbox")));
    actMoveEntryToInbox_->setToolTip(actMoveEntryToInbox_->text());
    actMoveEntryToOutbox_->setToolTip(actMoveEntryToOutbox_->text());
    branch_.Retranslate();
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
    actImportMessage_->setVisible(true);
    actImportMessage_->setEnabled(true);
    results_.Listen();
    msgLstChanges_ = std::make_shared<TSyncNotifyQueue<TMsgListEvent>>(
        [this](TMsgListEvent& event) { MsgListEvent(event); }, kEventsPerWake);
    edi->SetMsgListChangeQueue(msgLstChanges_);
    edi->MsgList_Archive().SetOnChangeQueue(msgLstChanges_);
    edi->MsgList_In().RepostItems();
    edi->MsgList_Out().RepostItems();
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
    results_.Stop();
    if (viewer_)
        delete viewer_.data();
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
        case TMsgListEventCode::MSG_MSGLIST_BEGINLOAD:
        case TMsgListEventCode::MSG_MSGLIST_ENDLOAD: return;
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
    const bool visible = box == viewMode_;
    model_.Put(std::move(*entry), visible);
}

void TfrEDIModule::ArchiveItemAdded(const TMsgListEvent& event) {
    std::optional<MsgSnapshot> entry = TakeSnapshot({TEDIViewMode::evmDBase, event.ref});
    if (entry)
        archiveModel_.Put(std::move(*entry), true);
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
    ShowArchiveActions(false);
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
    if (mode != viewMode_) {
        viewMode_ = mode;
        ViewModeChanged();
    }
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
    ShowArchiveActions(true);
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

void TfrEDIModule::ShowArchiveActions(bool visible) {
    actMoveEntryToInbox_->setVisible(visible);
    actMoveEntryToOutbox_->setVisible(visible);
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

const MsgListModel& TfrEDIModule::CurrentModel() const {
    return viewMode_ == TEDIViewMode::evmDBase ? archiveModel_ : model_;
}

void TfrEDIModule::MoveEntryToInboxExecute() {
    MoveEntryExecute(TEDIViewMode::evmInbox);
}

void TfrEDIModule::MoveEntryToOutboxExecute() {
    MoveEntryExecute(TEDIViewMode::evmOutbox);
}

void TfrEDIModule::MoveEntryExecute(TEDIViewMode target) {
    const std::vector<QModelIndex> rows = SelectedRows();
    const MsgSnapshot* shown =
        rows.empty() || viewMode_ != TEDIViewMode::evmDBase ? nullptr : archiveModel_.EntryAt(rows.front());
    if (!shown)
        return;
    const std::optional<MsgSnapshot> file = TakeSnapshot({shown->key.viewMode, shown->key.ref, -1});
    TMessageList* list = ListOf(target);
    if (!file || !list)
        return;
    auto operation = SysWatch().BeginOperation(kEdiUserOperation, {}, file->gpid);
    const std::lock_guard lock(list->Mutex());
    if (!list->FindMsg(file->info, file->partnerID, target)) {
        list->BeginUpdate();
        list->AddItem(file->key.ref.dbIndex, file->key.ref.record, target, false);
        list->EndUpdate();
    }
    operation.End();
}

void TfrEDIModule::ViewModeChanged() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    elvMsgs_->clearSelection();
    for (int row = 0; row < model_.TopCount(); ++row)
        model_.SetVisible(row, model_.TopAt(row).key.viewMode == viewMode_);
    elvMsgs_->scrollToTop();
    QApplication::restoreOverrideCursor();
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
    if (actDataView_->isEnabled())
        actDataView_->trigger();
}

void TfrEDIModule::UpdateUI() {
    const std::vector<QModelIndex> rows = SelectedRows();
    const bool inOutbox = viewMode_ != TEDIViewMode::evmDBase;
    const MsgSnapshot* shown = rows.size() == 1 ? CurrentModel().EntryAt(rows.front()) : nullptr;
    const bool single = shown != nullptr && !shown->IsFile();
    const TMessageActions actions = shown ? MsgTypList().ActionsOfMsgType(ToUtf8(shown->info.type)) : TMessageActions{};
    actEditMsg_->setEnabled(single && actions.Contains(TMessageAction::maView));
    actPrintMsg_->setEnabled(single && actions.Contains(TMessageAction::maPrint) &&
                             !TextPrinter().PrinterNames().empty());
    actSendMsg_->setEnabled(shown && actions.Contains(TMessageAction::maSend) && viewMode_ == TEDIViewMode::evmOutbox);
    actExportMsg_->setEnabled(single);
    actDataView_->setEnabled(single);
    actViewMsgLog_->setEnabled(shown && shown->gpid != 0);
    actDeleteEntry_->setEnabled(!rows.empty() && inOutbox);
    actMoveEntryToInbox_->setEnabled(!rows.empty() && !inOutbox);
    actMoveEntryToOutbox_->setEnabled(!rows.empty() && !inOutbox);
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
        if (key == Qt::Key_Delete && actDeleteEntry_->isEnabled()) {
            actDeleteEntry_->trigger();
            return true;
        }
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && actDataView_->isEnabled()) {
            actDataView_->trigger();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrEDIModule::DeleteEntryExecute() {
    std::vector<MsgRowKey> keys;
    for (const QModelIndex& row : SelectedRows())
        if (const MsgSnapshot* shown = model_.EntryAt(row))
            keys.push_back(shown->key);
    if (keys.empty() || viewMode_ == TEDIViewMode::evmDBase)
        return;
    auto operation = SysWatch().BeginOperation(kEdiUserOperation);
    TMessageList* list = ListOf(viewMode_);
    for (const MsgRowKey& key : keys) {
        if (key.msgIdx >= 0) {
            const std::optional<MsgSnapshot> file = TakeSnapshot({key.viewMode, key.ref, -1});
            if (!file)
                continue;
            const bool allSelected = std::ranges::all_of(file->children, [&keys](const MsgSnapshot& message) {
                return std::ranges::find(keys, message.key) != keys.end();
            });
            const std::optional<MsgSnapshot> message = TakeSnapshot(key);
            if (!allSelected && message &&
                !MyWin().Confirm(TrEdi("Delete the item for the file that contains this message?"),
                                 Format(TrEdi("Selected item: %s / %s / %s"), ToUtf8(message->info.type),
                                        DateTimeToStr(file->EntryTime()), Partners().KeyCodeToName(file->partnerID)),
                                 TrEdi("Delete selected item?")))
                break;
        }
        const MsgRowKey fileKey{key.viewMode, key.ref, -1};
        if (!list)
            break;
        const auto found = list->FindMsg_Lock(-1, fileKey.ref);
        if (!found)
            continue; // a file whose other message was deleted before
        const bool wasNew = found->item->State() == TMessageState::msNew;
        auto deletion = SysWatch().BeginOperation("DELITEM", {}, found->item->gpid);
        list->Remove(*found->item);
        if (model_.Remove(fileKey) && wasNew)
            ChangeNewCount(fileKey.viewMode, -1);
        SysWatch().Status(fileKey.viewMode == TEDIViewMode::evmInbox ? TrEdi("Item removed from inbox")
                                                                     : TrEdi("Item removed from outbox"));
    }
    operation.End();
    UpdateUI();
}

void TfrEDIModule::EditMsgExecute() {
    const std::optional<MsgSnapshot> entry = SelectedEntry();
    if (!entry)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto operation = SysWatch().BeginOperation(kEdiUserOperation, {}, entry->gpid);
    const std::string type = ToUtf8(entry->info.type);
    if (!MsgTypList().GetClasses(type).empty()) {
        if (std::optional<MemoryStream> data = ReadMessage(*entry)) {
            if (viewer_)
                delete viewer_.data();
            QApplication::restoreOverrideCursor();
            std::unique_ptr<IMessageType> chosen =
                ChooseClass(ClassesFor(type, TMessageAction::maView), "Select edit option",
                            "Multiple edit options are available. Please select what to edit.");
            QApplication::setOverrideCursor(Qt::WaitCursor);
            if (chosen) {
                const std::optional<MessageText> text = chosen->ToStrings(*data, {}, 0);
                std::string joined;
                for (const std::string& line : text ? text->lines : std::vector<std::string>{})
                    joined += line + "\n";
                viewer_ = new TextViewer(this);
                viewer_->setAttribute(Qt::WA_DeleteOnClose);
                viewer_->setWindowTitle(Q(chosen->GetName()));
                viewer_->SetText(joined);
                viewer_->show();
                MarkProcessed({entry->key.viewMode, entry->key.ref, -1});
            }
        }
    }
    operation.End();
    QApplication::restoreOverrideCursor();
}

void TfrEDIModule::PrintMsgExecute() {
    const std::optional<MsgSnapshot> entry = SelectedEntry();
    if (!entry)
        return;
    std::string endText;
    auto operation = SysWatch().BeginOperation(kEdiUserOperation, {}, entry->gpid);
    {
        auto printing = SysWatch().BeginOperation("PrintDlg");
        const std::string type = ToUtf8(entry->info.type);
        std::optional<MemoryStream> data;
        if (!MsgTypList().GetClasses(type).empty())
            data = ReadMessage(*entry);
        std::optional<int> identity = 0;
        if (data && VDAPrf().GetAdrCount() > 1)
            identity = TfmSelectIdentity::SelectIdentity(TrEdi("Identity"),
                                                         TrEdi("Select the identity to use for printing."), this);
        std::unique_ptr<IMessageType> chosen;
        if (data && identity)
            chosen = ChooseClass(ClassesFor(type, TMessageAction::maPrint), "Select print option",
                                 "Multiple print options are available. Please select what to print.");
        if (chosen) {
            try {
                if (chosen->PrintDlg(*data, Partners().KeyCodeToName(entry->partnerID), *identity)) {
                    if (TMessageList* list = ListOf(entry->key.viewMode)) {
                        list->BeginUpdate();
                        if (const auto found = list->FindMsg_Lock(entry->key.msgIdx, entry->key.ref))
                            found->item->SetAction(TActionKind::print, PRINTSTATE_PRINTED, Now());
                        list->EndUpdate();
                    }
                    SysWatch().ActionResult("PrintEDI", "success");
                    endText = TrEdi("Message successfully printed.");
                }
            } catch (const std::exception& error) {
                SysWatch().ActionResult("PrintEDI", "failure");
                SysWatch().Error(error.what());
            }
        }
    }
    operation.End(endText);
}

namespace {

std::string DateAndTime(const char* pattern, DateTime when) {
    return Format(TrEdi(pattern), DateTimeToStrFmt(TrEdi("MM/DD/YYYY"), when), DateTimeToStrFmt("hh:mm:ss", when));
}

/// The question before sending a message again; empty when it was never sent.
std::string SentBefore(const MsgSnapshot& entry) {
    const TActionState& sent = entry.Action(TActionKind::send);
    if (sent.state <= 0)
        return {};
    std::string text = DateAndTime("This message was already sent on %s at %s.", sent.when);
    const TActionState& response = entry.Action(TActionKind::xerp);
    if (response.state == 1)
        text += "\n" + DateAndTime("An EERP was received on %s at %s.", response.when);
    else if (response.state == 2)
        text += "\n" + DateAndTime("A NERP was received on %s at %s.", response.when);
    return text + "\n" + TrEdi("Send message anyway?");
}

/// The local name a file is sent under, proposed from what the message went out or came in as.
std::string ProposedSendName(const MsgSnapshot& entry) {
    std::string name(Trim(entry.Action(TActionKind::send).extra));
    if (name.empty())
        name = Trim(Path(entry.Action(TActionKind::source).extra).filename().native());
    if (name.empty())
        name = "msg" + std::to_string(entry.gpid) + ".tmp";
    return name;
}

} // namespace

void TfrEDIModule::SendMsgExecute() {
    std::optional<MsgSnapshot> entry = SelectedEntry();
    if (!entry || viewMode_ != TEDIViewMode::evmOutbox)
        return;
    std::string endText;
    auto operation = SysWatch().BeginOperation(kEdiUserOperation, entry->partnerID, entry->gpid);
    const auto send = [&]() -> std::string {
        if (const std::string question = SentBefore(*entry);
            !question.empty() && !MyWin().Confirm(question, {}, TrEdi("Send message?")))
            return TrEdi("Sending aborted");
        if (entry->key.msgIdx >= 0 &&
            !MyWin().Confirm(TrEdi("This message is part of a multi message file, but only whole files can be sent.") +
                                 "\n" + TrEdi("Send the file containing this message?"),
                             {}, TrEdi("Send file?")))
            return {};
        // Only whole files are sent.
        const MsgRowKey fileKey{entry->key.viewMode, entry->key.ref, -1};
        std::optional<MsgSnapshot> file = TakeSnapshot(fileKey);
        if (!file)
            return {};
        std::optional<MemoryStream> data = ReadMessage(*file);
        if (!data)
            return {};
        const std::optional<std::string> typed = inputQuery(
            TrEdi("Local file name"),
            TrEdi("The file will be sent using the following local file name. Any fixed file name rules (if used) "
                  "will be applied to this name."),
            ProposedSendName(*file));
        if (!typed)
            return TrEdi("Sending aborted");
        // A name, not a path: what is typed before the last delimiter is dropped.
        std::string name(Trim(*typed));
        if (const auto delimiter = name.find_last_of("/\\"); delimiter != std::string::npos)
            name.erase(0, delimiter + 1);
        TEDIAutoConvert* edi = EDIAutoProc();
        TMessageList* list = ListOf(fileKey.viewMode);
        if (!edi || !list)
            return {};
        const auto found = list->FindMsg_Lock(-1, fileKey.ref);
        if (found && edi->SendMessage(*data, *found->item, found->item->gpid, name))
            return TrEdi("Sending job successfully created.");
        return {};
    };
    endText = send();
    operation.End(endText);
}

void TfrEDIModule::ExportMsgExecute() {
    if (SelectedRows().empty())
        return;
    const std::optional<MsgSnapshot> entry = SelectedEntry();
    std::string endText;
    auto operation = SysWatch().BeginOperation(kEdiUserOperation, {}, entry ? entry->gpid : 0);
    if (!entry) {
        SysWatch().Error(TrEdi("Message not found in archive."));
        operation.End();
        return;
    }
    {
        auto exporting = SysWatch().BeginOperation("Export", entry->partnerID, entry->gpid);
        std::optional<MemoryStream> data = ReadMessage(*entry);
        TfmEDIExportMsgWizard wizard(this);
        wizard.SetMsgType(ToUtf8(entry->info.type));
        wizard.SetPartnerID(entry->partnerID);
        wizard.SetFileName(entry->Action(TActionKind::exportState).extra);
        if (data && showExportWizard(wizard)) {
            const UserExportRequest request{.msgType = wizard.MsgType(),
                                            .partnerKeyCode = wizard.PartnerID(),
                                            .convFile = wizard.ConvFile(),
                                            .defaultXML = wizard.DefaultXML(),
                                            .postFilter = wizard.Filter(),
                                            .fileName = Path(wizard.FileName())};
            UserExportResult result = UserExportResult::failed;
            const OperationPtr context = exporting.Get();
            RunInBackground(
                this, TrEdi("Export message"),
                [&] {
                    auto linked = SysWatch().LinkParallelOp(context);
                    result = ExportUserMessage(*data, request);
                },
                nullptr);
            if (TMessageList* list = ListOf(entry->key.viewMode)) {
                list->BeginUpdate();
                if (const auto found = list->FindMsg_Lock(entry->key.msgIdx, entry->key.ref)) {
                    if (result == UserExportResult::exported)
                        found->item->SetAction(TActionKind::exportState, 1, Now(), request.fileName.native());
                    else if (result == UserExportResult::conversionFailed &&
                             found->item->Action(TActionKind::exportState).state == 0)
                        found->item->SetAction(TActionKind::exportState, 2, Now());
                }
                list->EndUpdate();
            }
            if (result == UserExportResult::exported)
                endText = Format(TrEdi("Message successfully exported to \"%s\"."), request.fileName.native());
            SysWatch().DefaultActionResult("UserExport");
        }
    }
    operation.End(endText);
}

void TfrEDIModule::ImportMessageExecute() {
    if (!initialized_)
        return;
    std::string endText;
    auto operation = SysWatch().BeginOperation(kEdiUserOperation);
    try {
        TfmEDIImportMsgWizard wizard(this);
        (viewMode_ == TEDIViewMode::evmInbox ? wizard.InBox() : wizard.OutBox()).setChecked(true);
        if (showImportWizard(wizard))
            endText = ImportFile(wizard);
    } catch (const ESysWatchException&) {
        // logged already
    } catch (const std::exception& error) {
        SysWatch().Error(Format(TrEdi("Error importing file: %s"), error.what()));
    }
    operation.End(endText);
}

std::string TfrEDIModule::ImportFile(TfmEDIImportMsgWizard& wizard) {
    const UserImportRequest request{.fileName = Path(wizard.FileName()),
                                    .partnerKeyCode = wizard.PartnerID(),
                                    .ebcdic = wizard.EbcDic(),
                                    .preFilter = wizard.PreFilter(),
                                    .isXML = wizard.IsXML(),
                                    .msgType = wizard.MsgType(),
                                    .convFile = wizard.ConvFile()};
    TFileStreamEx file(request.fileName);
    auto importing = SysWatch().BeginOperation("Import", request.partnerKeyCode);
    SysWatch().GetNewGPID(request.fileName.native());
    std::unique_ptr<Stream> data;
    const OperationPtr context = importing.Get();
    RunInBackground(
        this, TrEdi("Import EDI message"),
        [&] {
            auto linked = SysWatch().LinkParallelOp(context);
            data = PrepareUserImport(file, request);
        },
        nullptr);
    std::string endText;
    TEDIAutoConvert* edi = EDIAutoProc();
    if (data && edi) {
        const TEDIViewMode box = wizard.OutBox().isChecked() ? TEDIViewMode::evmOutbox : TEDIViewMode::evmInbox;
        const auto replace = [] {
            return MyWin().Confirm(TrEdi("A message with same identification data already exists in archive.") + " " +
                                       TrEdi("Replace existing message?"),
                                   {}, TrEdi("Replace existing message?"));
        };
        if (TMsgListItem* entry = edi->AddToDatabase(*data, request.partnerKeyCode, box, nullptr, replace)) {
            std::string name = request.fileName.native();
            if (name.size() > 256)
                name = request.fileName.filename().native();
            entry->SetAction(TActionKind::source, 2, Now(), name);
            endText = TrEdi("File import successful.");
            SysWatch().Status(endText);
        }
    }
    SysWatch().DefaultActionResult("UserImport");
    return endText;
}

void TfrEDIModule::DataViewExecute() {
    const std::vector<QModelIndex> rows = SelectedRows();
    const std::optional<MsgSnapshot> entry = SelectedEntry();
    if (!entry)
        return;
    auto operation = SysWatch().BeginOperation(kEdiUserOperation, {}, entry->gpid);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (std::optional<MemoryStream> data = ReadMessage(*entry)) {
            const IdentifiedType identified = MsgTypList().IdentifyMessageType(*data);
            data->Seek(0);
            if (!identified.typeID.empty()) {
                const Path structure = StructurePath(PrefMsgStructFile(identified.typeID));
                if (FileExists(structure)) {
                    const auto column = [&](int number) {
                        return rows.front().siblingAtColumn(number).data().toString().toStdString();
                    };
                    const char* pattern = viewMode_ == TEDIViewMode::evmInbox ? "\"%s\" received on %s from \"%s\""
                                          : viewMode_ == TEDIViewMode::evmOutbox
                                              ? "\"%s\" imported on %s for \"%s\""
                                              : "\"%s\" processed on %s, partner \"%s\"";
                    TMsgDataViewer viewer(this);
                    viewer.SetGUISettingPath("GUI|Window|Dataview");
                    viewer.SetTitle(Format(TrEdi(pattern), identified.typeID, column(MsgListModel::colDate),
                                           column(MsgListModel::colPartner)));
                    QApplication::restoreOverrideCursor();
                    showDataViewer(viewer, structure, *data);
                    QApplication::setOverrideCursor(Qt::WaitCursor);
                    results_.Forget(); // what reading the data logged was seen in the viewer
                } else {
                    SysWatch().Error(Format(TrEdi("Message definition file \"%s\" not found"), structure.native()));
                }
            } else if (!identified.typeHint.empty()) {
                SysWatch().Error(Format(TrEdi("The data holds a message of type \"%s\", which is not registered."),
                                        identified.typeHint));
            } else {
                SysWatch().Error(TrEdi("The data is not identified as a message."));
            }
        }
    } catch (const std::exception& error) {
        SysWatch().Error(
            Format(TrEdi("Fatal error while reading from data base: [%s] %s"), GradeTag(error), error.what()));
    }
    QApplication::restoreOverrideCursor();
    operation.End();
}

void TfrEDIModule::ViewMsgLogExecute() {
    const std::vector<QModelIndex> rows = SelectedRows();
    const MsgListModel& model = CurrentModel();
    const MsgSnapshot* shown = rows.empty() ? nullptr : model.EntryAt(rows.front());
    if (!shown)
        return;
    // A message of an interchange has its file's process and time.
    const MsgSnapshot* file = shown->key.msgIdx >= 0 ? model.EntryAt(rows.front().parent()) : shown;
    if (!file || file->gpid == 0) {
        MyWin().ShowMessage(TrEdi("The item has no valid ID. Protocol not available."));
        return;
    }
    const CommandLine command = CompanionCommand("varnwick", ProtocolArguments(*file));
    try {
        startProgram(command);
    } catch (const std::exception& error) {
        MyWin().ShowError(TrEdi("Error starting the protocol analyser.") + "\n" + error.what() + "\n" +
                          command.front());
    }
}

} // namespace qx5
