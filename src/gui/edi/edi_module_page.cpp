/*
 * Shows the EDI inbox, outbox and archives as one page with a filter bar, message lists, a details
 * list and actions. `InitFrame` starts it once the EDI module is available and `FreeFrame` undoes
 * that; until then, selecting a node shows an error text. `SelectNode` and `SelectArchiveNode`
 * choose the list and set `viewMode_`, from which `CurrentView` and `CurrentModel` derive what the
 * selection, the filter and the actions refer to. Changes in the message lists arrive through the
 * follower's callbacks, which refresh rows, counts and archive nodes.
 */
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

/// Runs a content search with Cancel, on the page; the counts show nowhere.
class OwnHost final : public IEDIModuleHost {
public:
    explicit OwnHost(QWidget& page) : page_(page) {}
    void ShowCount(const std::string&, int) override {}
    bool RunInBackground(const std::string& text, const std::function<void()>& work,
                         const std::function<void()>& cancel) override {
        return qx5::RunInBackground(&page_, text, work, cancel);
    }

private:
    QWidget& page_;
};

/// What every message list of the page shows alike.
void SetUpMsgView(QTreeView& view, const char* name, MsgListProxy& proxy) {
    // The model has to be set here before `ConnectView` runs, since setting a model gives the view
    // the selection model whose signal is connected there.
    view.setObjectName(name);
    view.setModel(&proxy);
    view.setItemDelegateForColumn(MsgListModel::colType, new MarksDelegate(&view));
    view.setUniformRowHeights(true);
    view.setSortingEnabled(true);
    view.sortByColumn(MsgListModel::colDate, Qt::DescendingOrder);
    view.setContextMenuPolicy(Qt::CustomContextMenu);
    view.setExpandsOnDoubleClick(true);
    view.header()->setSectionResizeMode(QHeaderView::Interactive);
    view.header()->setStretchLastSection(true);
}

// A null entry just empties the list, which is how an empty or multiple selection is shown.
void ShowDetails(QListWidget& details, const MsgSnapshot* entry, TEDIViewMode viewMode) {
    details.clear();
    if (!entry)
        return;
    for (const std::string& line : DetailLines(*entry, viewMode))
        details.addItem(Q(line));
}

// An empty text hides the label, so callers end the loading display by passing an empty string.
void ShowLoading(QLabel& label, const std::string& text) {
    label.setText(Q(text));
    label.setVisible(!text.empty());
}

} // namespace

// The callbacks look up `host_` when they run and not now, so a content search uses the host that
// `SetHost` has put in place later.
TfrEDIModule::TfrEDIModule(QWidget* parent)
    : QWidget(parent), host_(std::make_unique<OwnHost>(*this)), proxy_(new MsgListProxy(model_, this)), archive_(*this),
      filterBar_(new MsgFilterBar), pageControl_(new QStackedWidget), elvMsgs_(new QTreeView), tshBlank_(new QWidget),
      errorText_(new QLabel), lbxMsgDetails_(new QListWidget), lblLoading_(new QLabel), actions_(*this),
      rowFilter_(*filterBar_, model_, archive_.Model(),
                 [this](const std::string& text, const std::function<void()>& work,
                        const std::function<void()>& cancel) { return host_->RunInBackground(text, work, cancel); }),
      follower_(model_, archive_.Model(), counts_,
                {.passes = [this](const MsgSnapshot& entry) { return rowFilter_.Passes(entry, viewMode_); },
                 .offer = [this](const MsgSnapshot& entry) { filterBar_->AddToFilterList(entry, viewMode_); },
                 .countsChanged = [this] { UpdateTreeNodeCaptions(); },
                 .rowChanged = [this] { UpdateUI(); },
                 .newInCurrentArchive = [this](const MsgSnapshot& entry) { archive_.NewInCurrentArchive(entry); },
                 .archiveRotated = [this](int newIndex) { archive_.ChangeCurrectDB(newIndex); },
                 .loadEnded =
                     [this](TMessageListType list) {
                         // No value means that the label stays as it is; an empty text hides it.
                         if (const std::optional<std::string> text = replay_.Ended(list))
                             ShowLoading(*lblLoading_, *text);
                     }}) {
    setObjectName("tshEDI");
    // Comes before `Retranslate`, which ends in `UpdateUI` and there reads the selection of a view
    // that must already have its model.
    BuildLayout();
    Retranslate();
}

// Does nothing if the page was already freed or was never initialised.
TfrEDIModule::~TfrEDIModule() {
    FreeFrame();
}

void TfrEDIModule::SetHost(std::unique_ptr<IEDIModuleHost> host) {
    host_ = std::move(host);
}

void TfrEDIModule::ConnectView(QTreeView& view) {
    connect(&view, &QWidget::customContextMenuRequested, this, [this, &view](const QPoint& at) {
        // Brings the actions in line with the selection before the menu shows them.
        UpdateUI();
        actions_.PopupMenu().popup(view.viewport()->mapToGlobal(at));
    });
    connect(view.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { RowSelected(); });
    connect(&view, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        // The mode is tested first because in the archive the index belongs to another proxy,
        // about which `proxy_` must not be asked. A double click there goes straight to the data
        // view.
        if (viewMode_ != TEDIViewMode::evmDBase && proxy_->hasChildren(index))
            return; // the view expands or collapses a file
        if (actions_.DataView().isEnabled())
            actions_.DataView().trigger();
    });
}

void TfrEDIModule::BuildLayout() {
    SetUpMsgView(*elvMsgs_, "elvMsgs", *proxy_);
    ConnectView(*elvMsgs_);
    elvMsgs_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only this list gets the key handling of `eventFilter`; the archive list does without it.
    elvMsgs_->installEventFilter(this);
    QTreeView& archiveView = archive_.View();
    SetUpMsgView(archiveView, "elvArchiveMsgs", archive_.Proxy());
    ConnectView(archiveView);
    archiveView.setSelectionMode(QAbstractItemView::SingleSelection);

    QFont bold = errorText_->font();
    bold.setBold(true);
    errorText_->setFont(bold);
    errorText_->setStyleSheet("color: red");
    // Keeps characters such as "<" in an error message from being read as markup.
    errorText_->setTextFormat(Qt::PlainText);
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignCenter);

    pageControl_->addWidget(elvMsgs_);
    pageControl_->addWidget(&archiveView);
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
    // A changed filter keeps the view, so the selection is not cleared explicitly, unlike after a
    // change of mode.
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
    archive_.Retranslate();
    filterBar_->Retranslate();
    model_.Retranslate();
    // While the page is not initialised, the error text may be on display and has to follow the
    // language too.
    if (!initialized_)
        errorText_->setText(Q(EDIAutoProcError()));
    UpdateUI();
}

void TfrEDIModule::InitFrame() {
    // May be called repeatedly. If the EDI module is missing, `initialized_` stays false, so a
    // later call tries again.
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
    ShowLoading(*lblLoading_, replay_.Start());
    follower_.Follow(*edi);
    filterBar_->ResetFilter();
}

std::string TfrEDIModule::LoadingText() const {
    // Asks whether the label itself was hidden, not whether it can be seen, so the text is also
    // returned while the whole page is out of sight.
    return lblLoading_->isHidden() ? std::string{} : lblLoading_->text().toStdString();
}

void TfrEDIModule::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Waits for the first show and runs once, so that hiding and showing the page again does not
    // overwrite widths set by the operator.
    if (!std::exchange(columnsSized_, true))
        LoadColumnWidths();
}

// With a page 900 wide, a frame of 1 and a scroll bar of 16, the columns get 900 - 2 - 16 = 882. A
// page 300 wide would give 282, so the lower limit of 400 applies.
void TfrEDIModule::LoadColumnWidths() {
    // The columns share the width until the operator sizes them: the width inside the list's frame, with room kept
    // for the scroll bar that a longer list brings, so that the last heading stays in sight.
    const int width = std::max(pageControl_->width() - 2 * elvMsgs_->frameWidth() -
                                   elvMsgs_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, elvMsgs_),
                               400);
    LoadMsgColumnWidths(*elvMsgs_, kInOutboxWidths, width);
    LoadMsgColumnWidths(archive_.View(), kArchiveWidths, width);
}

void TfrEDIModule::SaveColumnWidths() const {
    // A page that was never shown has no widths of its own, and saving them would replace the
    // stored ones.
    if (!columnsSized_)
        return;
    std::vector<SettingChange> changes;
    AddMsgColumnWidths(changes, *elvMsgs_, kInOutboxWidths);
    AddMsgColumnWidths(changes, archive_.View(), kArchiveWidths);
    Settings().Write(std::move(changes));
}

void TfrEDIModule::FreeFrame() {
    if (!initialized_)
        return;
    // Cleared first, so that a second call, such as the one from the destructor, returns at once
    // and nothing is saved or stopped twice.
    initialized_ = false;
    SaveColumnWidths();
    Settings().Write({{std::string(kFilterVisible), SettingValue(filterBar_->FilterVisible()), TSettingMode::smUser}});
    // The archive reader is stopped and the follower detached before the model is emptied at the
    // end, so that neither fills a list which is being given up.
    archive_.Close();
    follower_.Unfollow(EDIAutoProc());
    replay_.Stop();
    ShowLoading(*lblLoading_, {});
    results_.Stop();
    actions_.CloseViewer();
    model_.Clear();
}

// `by` is a difference, not a total: -1 takes one new message off the count of that box.
void TfrEDIModule::ChangeNewCount(TEDIViewMode box, int by) {
    counts_.Change(box, by);
    UpdateTreeNodeCaptions();
}

void TfrEDIModule::UpdateTreeNodeCaptions() {
    for (const auto& [node, count] : counts_.NodeCounts())
        host_->ShowCount(node, count);
}

void TfrEDIModule::SelectNode(const std::string& nodeId) {
    if (!initialized_) {
        pageControl_->setCurrentWidget(errorText_);
        return;
    }
    // Leaving an archive month ends its reading, so no rows are loaded for a list that is no
    // longer shown.
    archive_.StopArchiveThread();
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
    // Any id other than the outbox and the archives leads to the inbox. The mode is applied even
    // if it is unchanged, so that selecting the same box again also clears the selection and
    // rebuilds the filter list.
    ChangeViewMode(nodeId == "edioutbox" ? TEDIViewMode::evmOutbox : TEDIViewMode::evmInbox, true);
    UpdateUI();
}

void TfrEDIModule::SelectArchiveNode(const QTreeWidgetItem& node) {
    archive_.StopArchiveThread();
    if (!initialized_) {
        pageControl_->setCurrentWidget(errorText_);
        return;
    }
    actions_.ShowArchiveActions(true);
    ResetFilter();
    const std::optional<TArchiveNodeData> data = ArchiveBranch::DataOf(node);
    // Only a node with both numbers opens a list. A year node such as (0, 2024, 0), an archive
    // node or a node without data leads to the blank page.
    if (data && data->IsMonth()) {
        pageControl_->setCurrentWidget(&archive_.View());
        // Going from one month to another leaves the mode unchanged, so nothing is filtered again
        // here; `ResetFilter` above has already done that. The mode is set before reading starts,
        // so that the first rows are judged as archive rows.
        ChangeViewMode(TEDIViewMode::evmDBase, false);
        archive_.SetSelectedBackupDB(data->FDBIndex, data->FYear, data->FMonth);
    } else {
        pageControl_->setCurrentWidget(tshBlank_);
        lbxMsgDetails_->clear();
    }
    UpdateUI();
}

// The mode decides, not the page on display. Selection, scrolling and actions go through this
// method and `CurrentModel`, so both have to choose by the same test.
QTreeView& TfrEDIModule::CurrentView() const {
    return viewMode_ == TEDIViewMode::evmDBase ? archive_.View() : *elvMsgs_;
}

bool TfrEDIModule::RemoveRow(const MsgRowKey& key) {
    return model_.Remove(key);
}

void TfrEDIModule::ForgetResults() {
    results_.Forget();
}

const MsgListModel& TfrEDIModule::CurrentModel() const {
    return viewMode_ == TEDIViewMode::evmDBase ? archive_.Model() : model_;
}

void TfrEDIModule::ChangeViewMode(TEDIViewMode mode, bool always) {
    // Without `always`, an unchanged mode costs no filtering.
    if (viewMode_ == mode && !always)
        return;
    viewMode_ = mode;
    Refilter(true);
}

void TfrEDIModule::Refilter(bool viewChanged) {
    // Override cursors are stacked, so this one has to be restored at the end; the busy cursor of
    // an archive reader then shows again.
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
    // The cast relies on `SetUpMsgView` having given both views a `MsgListProxy`.
    const auto* proxy = static_cast<const MsgListProxy*>(view.model());
    // Rows are mapped back from the sorted and filtered order to the source model, since `EntryAt`
    // is asked with source indexes.
    for (const QModelIndex& index : view.selectionModel()->selectedRows())
        rows.push_back(proxy->mapToSource(index));
    return rows;
}

std::optional<MsgSnapshot> TfrEDIModule::SelectedEntry() const {
    const std::vector<QModelIndex> rows = SelectedRows();
    if (rows.empty())
        return std::nullopt;
    // The row supplies only the key; the entry is taken afresh, so the caller gets its present
    // state. There is no value if nothing is selected, the row has no entry or no snapshot can be
    // had.
    const MsgSnapshot* shown = CurrentModel().EntryAt(rows.front());
    return shown ? TakeSnapshot(shown->key) : std::nullopt;
}

void TfrEDIModule::RowSelected() {
    const std::vector<QModelIndex> rows = SelectedRows();
    // Archive messages are not marked by being selected. With several rows selected, only the
    // first one is considered.
    if (!rows.empty() && viewMode_ != TEDIViewMode::evmDBase)
        if (const MsgSnapshot* shown = model_.EntryAt(rows.front()))
            if (const auto entry = TakeSnapshot(shown->key); entry && entry->state != TMessageState::msProcessed) {
                // Selecting marks a whole interchange read.
                MarkProcessed({shown->key.viewMode, shown->key.ref, -1});
                // Only a message that was still new is part of the count. With 5 new messages,
                // selecting one leaves 4; selecting one in another unprocessed state marks it but
                // leaves the 5.
                if (entry->state == TMessageState::msNew)
                    ChangeNewCount(shown->key.viewMode, -1);
            }
    UpdateUI();
}

void TfrEDIModule::UpdateUI() {
    const std::vector<QModelIndex> rows = SelectedRows();
    // The details and the type's actions need exactly one row. With several rows `shown` is null,
    // and `ActionStatesFor` decides from the number of rows and the mode.
    const MsgSnapshot* shown = rows.size() == 1 ? CurrentModel().EntryAt(rows.front()) : nullptr;
    const TMessageActions allowed = shown ? MsgTypList().ActionsOfMsgType(ToUtf8(shown->info.type)) : TMessageActions{};
    const MsgActionStates states = ActionStatesFor(shown, allowed, rows.size(), viewMode_);
    actions_.EditMsg().setEnabled(states.edit);
    // Without a printer the message goes to a PDF file, which the tooltip says.
    actions_.PrintMsg().setEnabled(states.print);
    const std::string hint = MissingPrinterHint();
    actions_.PrintMsg().setToolTip(hint.empty() ? QString()
                                                : WrappedTip(actions_.PrintMsg().text().toStdString() + "\n" + hint));
    actions_.SendMsg().setEnabled(states.send);
    actions_.ExportMsg().setEnabled(states.exportMsg);
    actions_.DataView().setEnabled(states.dataView);
    actions_.ViewMsgLog().setEnabled(states.viewLog);
    actions_.DeleteEntry().setEnabled(states.deleteEntry);
    actions_.MoveEntryToInbox().setEnabled(states.moveToInbox);
    actions_.MoveEntryToOutbox().setEnabled(states.moveToOutbox);
    std::optional<MsgSnapshot> entry;
    if (shown) {
        // A snapshot that fails must not break the update of the page: the details stay empty, as
        // they do without a selection.
        try {
            entry = TakeSnapshot(shown->key);
        } catch (const std::exception&) {
            entry.reset();
        }
    }
    ShowDetails(*lbxMsgDetails_, entry ? &*entry : nullptr, viewMode_);
}

bool TfrEDIModule::eventFilter(QObject* watched, QEvent* event) {
    if (watched == elvMsgs_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true consumes the key, so the list does not handle it as well. If the action
        // is disabled, the key takes its usual way to the view.
        if (key == Qt::Key_Delete && actions_.DeleteEntry().isEnabled()) {
            actions_.DeleteEntry().trigger();
            return true;
        }
        // Return and the Enter key of the number pad have different codes, so both are tested.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && actions_.DataView().isEnabled()) {
            actions_.DataView().trigger();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qx5
