/*
 * Hosts the status tree and ties its feeds to one set of rows. The constructor only wires the
 * view. The first start-up stage builds the top nodes and starts the live rows and the operation
 * log; the second starts the protocol and the one-second timer. The live, protocol and log views
 * share the rows, so these must exist before a feed starts and are cleared only after every feed
 * has stopped. `closing_` tells whether the frame is built, and `RemoveFrame` undoes both stages
 * at once.
 */
#include "gui/status/status_frame.h"

#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "gui/widgets/qt_text.h"
#include "platform/clock.h"
#include "transferlog/protocol_cache.h"

#include <QHeaderView>
#include <QVBoxLayout>

namespace qx5 {

using enum TZazadiZAInitState;

StatusFrame::StatusFrame(QWidget* parent) : QWidget(parent), view_(new TreeListView(model_, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    model_.SetHeaders({Tr("Info"), Tr("Details")});
    view_->setHeaderHidden(true);
    view_->header()->setMinimumSectionSize(100);
    view_->header()->resizeSection(0, 260);
    view_->header()->resizeSection(2, 170);
    view_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    view_->setAccessibleName(Q(Tr("Status")));
    view_->setExpandsOnDoubleClick(true); // a double click opens or closes a row
    live_.deletePrReference = [this](TGPID job) { protocol_.DeletePrReference(job); };
    // The hook is tested when the call comes, so the owner may set it after construction.
    oplog_.onShowUpdate = [this] {
        if (onShowUpdate)
            onShowUpdate();
    };
    // A replay builds the rows over several turns of the main loop, in one reset of the model; until it ends the
    // view must neither draw nor take input from mouse or keyboard, as the rows that it has cached may be gone.
    connect(&model_, &QAbstractItemModel::modelAboutToBeReset, view_, [this] {
        // Read before the view is disabled, because Qt takes the focus from a disabled widget.
        viewHadFocus_ = view_->hasFocus();
        view_->setUpdatesEnabled(false);
        view_->setEnabled(false);
    });
    connect(&model_, &QAbstractItemModel::modelReset, view_, [this] {
        // Enabled first, since a disabled widget cannot take the focus back.
        view_->setEnabled(true);
        view_->setUpdatesEnabled(true);
        if (viewHadFocus_)
            view_->setFocus();
    });
    cleanUp_.setInterval(1000);
    connect(&cleanUp_, &QTimer::timeout, this, [this] { CleanUp(); });
}

// Does nothing if the frame was never built or is already removed, as `closing_` is then true.
StatusFrame::~StatusFrame() {
    RemoveFrame();
}

void StatusFrame::RegisterStartup() {
    // The lambdas hold `this` and a weak pointer to `lifetime_`; once the frame is destroyed the
    // pointer has expired and they return before touching `this`.
    const std::weak_ptr<int> alive = lifetime_;
    OdetteInit().RegisterInitProc("STATUSGUI_LIVE", oisBeforeRegLoaded,
                                  StartAndStop(
                                      [this, alive] {
                                          if (alive.expired())
                                              return;
                                          InitFrame();
                                          InitLive();
                                      },
                                      [this, alive] {
                                          if (!alive.expired())
                                              RemoveFrame();
                                      }),
                                  {}, oisCloseMain);
    // Names the live stage as its dependency because the protocol needs the rows built there. It
    // has no stop call of its own: that of the live stage removes both.
    OdetteInit().RegisterInitProc("STATUSGUI", oisShowMain, StartAndStop([this, alive] {
                                      if (!alive.expired())
                                          InitProtocol();
                                  }),
                                  {"STATUSGUI_LIVE"});
}

void StatusFrame::InitFrame() {
    today_ = Now().Date();
    closing_ = false;
    rows_.InitFrame();
    view_->Expand(rows_.LiveConnect());
}

void StatusFrame::InitLive() {
    oplog_.Start();
    live_.Start();
}

void StatusFrame::InitProtocol() {
    if (onStartProgress)
        onStartProgress(Tr("Reading protocol..."));
    // The log messages of the replay come to the same hook as the live ones.
    if (TProtocolCache* cache = ProtCache())
        cache->SetMessageWindow([this](const TSWMessageData& message) {
            if (!closing_)
                oplog_.SysWatchHook(message);
        });
    // Started after the hook is set, so that no log message of the replay is missed.
    protocol_.Start();
    cleanUp_.start();
}

void StatusFrame::RemoveFrame() {
    // The stop stage and the destructor both come here; the second call returns at once.
    if (std::exchange(closing_, true))
        return;
    cleanUp_.stop();
    oplog_.Stop();
    live_.Stop();
    if (TProtocolCache* cache = ProtCache())
        cache->SetMessageWindow({});
    protocol_.Stop();
    rows_.Clear();
}

void StatusFrame::Retranslate() {
    rows_.Retranslate();
}

void StatusFrame::CleanUp() {
    live_.CleanUp();
    // A clock set back does not trigger the purge; only a later date does.
    if (Now().Date() > today_) {
        PurgeOldMessages();
        today_ = Now().Date();
    }
}

void StatusFrame::PurgeOldMessages() {
    const DateTime limit = Now() - std::chrono::days(Settings().Get(kStatusCleanUp));
    for (TreeRow* node : {&rows_.General(), &rows_.EDIMsgs()}) {
        // Collected first, as removing a row changes the child list being walked. With a setting
        // of 7, a purge on the 10th at 00:00:01 takes rows up to the 3rd at 00:00:01.
        std::vector<RowRef> old;
        for (const RowRef& row : node->Children())
            if (const auto* data = row->Data<RowData>(); data && data->time <= limit)
                old.push_back(row);
        for (const RowRef& row : old)
            model_.Remove(*row);
    }
}

} // namespace qx5
