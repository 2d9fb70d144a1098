/*
 * Runs the partner page: a tree of partners and groups above, a panel with the details of the
 * selected row below. A change of the current row goes through UpdateDetails, which sets the
 * action states from PartnerManagerRules and then picks what the panel shows. Menu actions, double
 * clicks and keys lead to the same methods, and a mouse drag, followed in the event filter, ends
 * in DropOnGroup. The constructor wires widgets that exist at once; InitFrame must follow, as it
 * fills the tree and starts listening to the selection and to update messages.
 */
#include "gui/partners/partner_manager.h"

#include "common/dialogs/my_windows.h"
#include "common/oplog/sys_watch.h"
#include "gui/jobs/job_list_frame.h"
#include "gui/partners/oftp_partner_form.h"
#include "gui/widgets/qt_text.h"
#include "jobs/list/job_list.h"
#include "platform/format.h"

#include <QAction>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QVBoxLayout>

namespace qx5 {
namespace {

/// The height of the details below the list, as the page first shows, in manual mode too: the list takes the rest.
constexpr int kDetailsHeight = 256;

/// The input query, the partner form and the copy's connection type, as the operator sees them.
class OwnDialogs final : public IPartnerManagerDialogs {
public:
    // The page owns this object through dialogs_, so the reference cannot outlive the page it
    // parents the dialogs to.
    explicit OwnDialogs(QWidget& page) : page_(page) {}

    // Cancel and an empty entry differ: cancel gives no value, while OK on an empty line gives an
    // empty string, which the callers pass on to GroupNameFault to be refused.
    std::optional<std::string> InputQuery(const std::string& title, const std::string& prompt,
                                          const std::string& value) override {
        bool ok = false;
        const QString text = QInputDialog::getText(&page_, Q(title), Q(prompt), QLineEdit::Normal, Q(value), &ok);
        return ok ? std::optional(text.toStdString()) : std::nullopt;
    }
    int RunPartnerForm(TfmAdressEdit& form) override { return form.exec(); }
    std::optional<TPartnerType> AskCopyType(TPartnerType current) override {
        // CopyTypeOptions uses the numeric value of each TPartnerType as the option's id, which is
        // why the chosen id can be cast straight back. Both sides must keep to that. Cancel gives
        // no value, and the copy is then dropped.
        const std::optional<int> chosen =
            MyWin().QueryOptions({.title = Tr("Change connection type?"),
                                  .text = Tr("Do you want to use another connection type for the copy of the partner?"),
                                  .buttons = {TModalResult::mrCancel},
                                  .type = TMsgDlgType::mtConfirmation},
                                 PartnerManagerRules::CopyTypeOptions(current));
        return chosen ? std::optional(static_cast<TPartnerType>(*chosen)) : std::nullopt;
    }

private:
    QWidget& page_;
};

} // namespace

TfrAdressManager::TfrAdressManager(QWidget* parent)
    : QWidget(parent), actions_(*this), details_(new PartnerDetailsPanel),
      dialogs_(std::make_unique<OwnDialogs>(*this)) {
    ConnectList();
    ConnectActions();
    // The splitter is made without a parent; the layout set on this page adopts it below, and the
    // splitter in turn becomes the parent of the details panel.
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(&tree_.View());
    splitter->addWidget(details_);
    // Only the list has a stretch factor, so extra height from a larger window goes to it and the
    // details keep theirs.
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({360, kDetailsHeight});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
}

TfrAdressManager::~TfrAdressManager() = default;

void TfrAdressManager::ConnectList() {
    TreeListView& view = tree_.View();
    // Mouse events of an item view arrive at its viewport, not at the view itself, so the filter
    // must sit there for dragging to work.
    view.viewport()->installEventFilter(this);
    connect(view.header(), &QHeaderView::sectionClicked, this, [this](int column) { SortByColumn(column); });
    connect(&view, &QAbstractItemView::doubleClicked, this, [this] { Edit(false); });
    connect(&view, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const ManagedPartnerRow* partner = SelectedPartner();
        // For a scroll area such as this view the requested position is in viewport coordinates,
        // so the viewport does the mapping. Mapping from the view would shift the menu by the
        // height of the header.
        actions_.ShowContextMenu(tree_.View().viewport()->mapToGlobal(at),
                                 partner && partner->info.features.contains(TPartnerFeature::pfAutoCert));
    });
}

void TfrAdressManager::ConnectActions() {
    // The array is local, but connect stores its own copy of each function. The entries of
    // JobWizards() are read inside the lambdas, so when an action is triggered and not when the
    // page is built.
    const std::pair<QAction*, std::function<void()>> commands[] = {
        {&actions_.Add(), [this] { Add(); }},
        {&actions_.Edit(), [this] { Edit(false); }},
        {&actions_.Copy(), [this] { Edit(true); }},
        {&actions_.Remove(), [this] { Remove(); }},
        {&actions_.AddGroup(), [this] { AddPartnerGroup(); }},
        {&actions_.SendTestFile(), [this] { SendTestFile(); }},
        {&actions_.SendPDX(), [this] { SendPDX(); }},
        {&actions_.CertDeliver(), [this] { CertJob(JobWizards().executeCertDeliver); }},
        {&actions_.CertRequest(), [this] { CertJob(JobWizards().executeCertRequest); }},
        {&actions_.CertJob(),
         [this] {
             // This action needs no selected partner, unlike the other two certificate actions
             // that go through CertJob. An entry that is not set, or one that gives no job, leaves
             // the job list as it was.
             if (!JobWizards().executeCertJob)
                 return;
             if (JobPtr job = JobWizards().executeCertJob(this))
                 JobList().InsertJob(std::move(job));
         }},
    };
    for (const auto& [action, command] : commands)
        connect(action, &QAction::triggered, this, command);
}

void TfrAdressManager::InitFrame() {
    tree_.Init();
    DoUpdateList();
    // The connection belongs to the selection model the view has now. Qt makes a new one when a
    // view gets another model, so this has to come after the tree is set up, and a later change of
    // model would silence it.
    connect(tree_.View().selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SelectionChanged(); });
    // The callback captures this page, so the registration is kept in hook_. As the last member
    // declared, hook_ is destroyed first, while the tree that the callback refills still exists.
    hook_ = SysWatch().RegisterHookHandle("*", {TSWMessageType::smtEvent}, [this](const TSWMessageData& message) {
        if (message.msgText == "UpdatePartnerList")
            DoUpdateList();
    });
}

void TfrAdressManager::Retranslate() {
    actions_.Retranslate();
    details_->Retranslate();
    tree_.Retranslate();
    UpdateDetails(); // the captions that follow the selection
}

void TfrAdressManager::DoUpdateList() {
    tree_.Fill();
    UpdateDetails();
}

void TfrAdressManager::SortByColumn(int column) {
    tree_.SortByColumn(column);
}

void TfrAdressManager::SelectKey(const std::string& key) {
    tree_.SelectKey(key);
}

std::string TfrAdressManager::SelectedKey() const {
    return tree_.SelectedKey();
}

// False for a partner, for the disabled header and when nothing is selected.
bool TfrAdressManager::SelectedIsGroup() const {
    const TreeRow* row = tree_.SelectedRow();
    return row && row->Data<ManagedGroupRow>();
}

const ManagedPartnerRow* TfrAdressManager::SelectedPartner() const {
    const TreeRow* row = tree_.SelectedRow();
    return row ? row->Data<ManagedPartnerRow>() : nullptr;
}

void TfrAdressManager::SelectionChanged() {
    UpdateDetails();
}

// At most one of partner and group is set. With neither, as for the disabled header, the panel
// shows nothing and the edit and remove actions are off.
void TfrAdressManager::UpdateDetails() {
    const TreeRow* row = tree_.SelectedRow();
    const ManagedPartnerRow* partner = SelectedPartner();
    const ManagedGroupRow* group = row ? row->Data<ManagedGroupRow>() : nullptr;
    actions_.Apply(PartnerManagerRules::ActionStates(partner ? &partner->info : nullptr, group));
    if (partner)
        details_->ShowPartner(partner->info);
    else if (group)
        details_->ShowGroup(group->key);
    else
        details_->ShowNothing();
}

bool TfrAdressManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched != tree_.View().viewport())
        return QWidget::eventFilter(watched, event);
    // Null for events that are not mouse events. The cases below use it only for press, move and
    // release, where it is set.
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const TreeRow* row = tree_.Model().RowAt(tree_.View().indexAt(mouse->position().toPoint()));
        const ManagedPartnerRow* partner = row ? row->Data<ManagedPartnerRow>() : nullptr;
        // Only a left press on a partner arms a drag. Any other press stores an empty key, which
        // the move case reads as nothing to drag. The press still goes on to the view, so the row
        // gets selected as usual.
        draggedItem_ = mouse->button() == Qt::LeftButton && partner ? partner->info.keyCode : std::string();
        dragStart_ = mouse->position().toPoint();
        dragging_ = false;
        break;
    }
    case QEvent::MouseMove:
        // The distance is the sum of both axes: a move of 3 across and 2 down makes 5 and starts
        // the drag, 2 and 2 does not. This keeps a slightly shaky click from counting as a drop.
        if (!draggedItem_.empty() && (mouse->position().toPoint() - dragStart_).manhattanLength() >= 5) {
            dragging_ = true;
            const TreeRow* row = tree_.Model().RowAt(tree_.View().indexAt(mouse->position().toPoint()));
            tree_.View().viewport()->setCursor(row && DropTarget(draggedItem_, *row) ? Qt::DragMoveCursor
                                                                                     : Qt::ForbiddenCursor);
            // The view does not get the moves of a drag, so it cannot extend its own selection
            // meanwhile.
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: {
        // The drag state is cleared before the drop, because DropOnGroup may open a message box
        // and further mouse events can arrive while it is up.
        const std::string dragged = std::exchange(draggedItem_, {});
        tree_.View().viewport()->unsetCursor();
        // A plain click ends here and goes on to the view. After a real drag the release is
        // swallowed, even where the row takes no drop.
        if (!std::exchange(dragging_, false))
            break;
        const TreeRow* row = tree_.Model().RowAt(tree_.View().indexAt(mouse->position().toPoint()));
        if (const std::optional<std::string> group = row ? DropTarget(dragged, *row) : std::nullopt)
            DropOnGroup(dragged, *group);
        return true;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// Keys get here when the focused child leaves them unhandled. Both the main Enter key and the one
// on the keypad open the editor.
void TfrAdressManager::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        Edit(false);
    else if (event->key() == Qt::Key_Delete)
        Remove();
    else
        QWidget::keyPressEvent(event);
}

} // namespace qx5
