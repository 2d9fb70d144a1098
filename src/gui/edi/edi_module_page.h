#pragma once

#include "gui/edi/archive_view.h"
#include "gui/edi/edi_module_rules.h"
#include "gui/edi/edi_msg_actions.h"
#include "gui/edi/msg_filter_bar.h"
#include "gui/edi/msg_list_follower.h"
#include "gui/edi/msg_list_model.h"
#include "gui/edi/msg_row_filter.h"
#include "gui/edi/user_operation_results.h"

#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QStackedWidget;
class QTreeView;

namespace qx5 {

/// The page "EDI messages": the inbox and outbox of the EDI processing as one list, the archive by month, the details
/// of the chosen message and the actions on it. The rows follow the lists through their change queue, a batch at a
/// time; a month of the archive is read by a thread of its own while the operator goes on working.
/// What the page "EDI messages" needs of the window that shows it: the main tree's nodes show its counts, and a
/// content search runs behind a progress box. The page's own runs the search with Cancel and shows no count; a test
/// puts its own in its place.
class IEDIModuleHost {
public:
    virtual ~IEDIModuleHost() = default;
    /// The count of new messages that a node shows: "edi", "ediinbox" or "edioutbox".
    virtual void ShowCount(const std::string& nodeId, int count) = 0;
    /// Runs `work` aside behind a progress box that says `text`; false when it was cancelled.
    virtual bool RunInBackground(const std::string& text, const std::function<void()>& work,
                                 const std::function<void()>& cancel) = 0;
};

/// The page "EDI messages": the inbox and outbox of the EDI processing as one list, the archive by month, the details
/// of the chosen message and the actions on it. The rows follow the lists through their change queue, a batch at a
/// time; a month of the archive is read by a thread of its own while the operator goes on working.
class TfrEDIModule final : public QWidget, private EDIMsgActionHost {
public:
    explicit TfrEDIModule(QWidget* parent = nullptr);
    ~TfrEDIModule() override;

    /// Puts another host in the place of the page's own.
    void SetHost(std::unique_ptr<IEDIModuleHost> host);
    /// Whether the EDI processing runs, so that the page follows its lists.
    bool ProcessingRuns() const { return initialized_; }
    /// Starts following the lists; nothing when the EDI processing does not run.
    void InitFrame();
    void FreeFrame();
    /// The main window's node "edi", "ediinbox", "edioutbox" or "ediarchives" was chosen.
    void SelectNode(const std::string& nodeId);
    /// A node of the archive branch was chosen: a month shows its messages, an archive or a year nothing.
    void SelectArchiveNode(const QTreeWidgetItem& node);
    void UpdateUI() override;
    void Retranslate();

    TEDIViewMode ViewMode() const override { return viewMode_; }
    const NewMessageCounts& Counts() const { return counts_; }
    QTreeView& Messages() { return *elvMsgs_; }
    MsgListModel& Model() { return model_; }
    QListWidget& Details() { return *lbxMsgDetails_; }
    /// What the page tells while its boxes are filled after the start; empty once they are.
    std::string LoadingText() const;
    MsgFilterBar& FilterBar() { return *filterBar_; }
    EDIMsgActions& Actions() { return actions_; }
    ArchiveView& Archive() { return archive_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void ConnectView(QTreeView& view);
    QTreeView& CurrentView() const;
    const MsgListModel& CurrentModel() const override;
    void LoadColumnWidths();
    void SaveColumnWidths() const;
    /// Changes to a view; `always`: its rows are filtered again also where it is the view already.
    void ChangeViewMode(TEDIViewMode mode, bool always);
    /// Shows the rows of the current view that pass the filter bar; a new view first drops the selection and fills
    /// the bar's lists for it.
    void Refilter(bool viewChanged);
    void ResetFilter();
    void ApplyFilterToRows();
    void RowSelected();
    void ChangeNewCount(TEDIViewMode box, int by) override;
    void UpdateTreeNodeCaptions();
    QWidget& Widget() override { return *this; }
    bool Following() const override { return initialized_; }
    std::vector<QModelIndex> SelectedRows() const override;
    std::optional<MsgSnapshot> SelectedEntry() const override;
    bool RemoveRow(const MsgRowKey& key) override;
    void ForgetResults() override;

    std::unique_ptr<IEDIModuleHost> host_;
    TEDIViewMode viewMode_ = TEDIViewMode::evmInbox;
    NewMessageCounts counts_;
    bool initialized_ = false;
    bool columnsSized_ = false;
    MsgListModel model_;
    MsgListProxy* proxy_;
    // Before the follower, which fills its rows; the page stops its reader before anything else goes.
    ArchiveView archive_;
    BoxReplay replay_;
    UserOperationResults results_;

    MsgFilterBar* filterBar_;
    QStackedWidget* pageControl_;
    QTreeView* elvMsgs_;
    QWidget* tshBlank_;
    QLabel* errorText_;
    QListWidget* lbxMsgDetails_;
    /// Tells while the inbox and outbox are replayed after the start.
    QLabel* lblLoading_;
    EDIMsgActions actions_;
    MsgRowFilter rowFilter_;
    MsgListFollower follower_;
};

} // namespace qx5
