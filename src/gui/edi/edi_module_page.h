#pragma once

#include "gui/edi/archive_branch.h"
#include "gui/edi/archive_month_reader.h"
#include "gui/edi/edi_module_rules.h"
#include "gui/edi/edi_msg_actions.h"
#include "gui/edi/msg_filter_bar.h"
#include "gui/edi/msg_list_follower.h"
#include "gui/edi/msg_list_model.h"
#include "gui/edi/msg_row_filter.h"
#include "gui/edi/user_operation_results.h"

#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QStackedWidget;
class QTreeView;

namespace qx5 {

/// The page "EDI messages": the inbox and outbox of the EDI processing as one list, the archive by month, the details
/// of the chosen message and the actions on it. The rows follow the lists through their change queue, a batch at a
/// time; a month of the archive is read by a thread of its own while the operator goes on working.
class TfrEDIModule final : public QWidget, private EDIMsgActionHost {
public:
    explicit TfrEDIModule(QWidget* parent = nullptr);
    ~TfrEDIModule() override;

    /// Whether the EDI processing runs, so that the page follows its lists.
    bool ProcessingRuns() const { return initialized_; }
    /// Starts following the lists; nothing when the EDI processing does not run.
    void InitFrame();
    void FreeFrame();
    /// The main window's node "edi", "ediinbox", "edioutbox" or "ediarchives" was chosen.
    void SelectNode(const std::string& nodeId);
    /// Grows the archives, years and months below the main tree's node "Archives".
    void UpdateBackupDBList(QTreeWidgetItem& archives);
    /// A node of the archive branch was chosen.
    void SelectArchiveNode(const QTreeWidgetItem& node);
    /// Stops reading an archive month and waits until the reader has ended.
    void StopArchiveThread();
    void UpdateUI() override;
    void Retranslate();

    std::vector<QAction*> ToolActions() const { return actions_.ToolActions(); }
    /// "Import EDI message", which the File menu offers on every page.
    std::vector<QAction*> FileActions() const { return actions_.FileActions(); }
    /// Told the count of new messages that a node shows: "edi", "ediinbox" or "edioutbox".
    std::function<void(const std::string& nodeId, int count)> onCountChange;

    TEDIViewMode ViewMode() const override { return viewMode_; }
    int InNewCount() const { return counts_.In(); }
    int OutNewCount() const { return counts_.Out(); }
    QTreeView& Messages() { return *elvMsgs_; }
    QTreeView& ArchiveMessages() { return *elvArchiveMsgs_; }
    MsgListModel& Model() { return model_; }
    MsgListModel& ArchiveModel() { return archiveModel_; }
    ArchiveBranch& Branch() { return branch_; }
    /// Whether a month of the archive is being read.
    bool ArchiveLoading() const { return reader_.Busy(); }
    MsgListProxy& Proxy() { return *proxy_; }
    QListWidget& Details() { return *lbxMsgDetails_; }
    /// What the page tells while its boxes are filled after the start; empty once they are.
    std::string LoadingText() const;
    MsgFilterBar& FilterBar() { return *filterBar_; }
    EDIMsgActions& Actions() { return actions_; }
    QAction& DeleteEntry() { return actions_.DeleteEntry(); }
    QAction& EditMsg() { return actions_.EditMsg(); }
    QAction& PrintMsg() { return actions_.PrintMsg(); }
    QAction& SendMsg() { return actions_.SendMsg(); }
    QAction& ExportMsg() { return actions_.ExportMsg(); }
    QAction& ImportMessage() { return actions_.ImportMessage(); }
    QAction& DataView() { return actions_.DataView(); }
    QAction& ViewMsgLog() { return actions_.ViewMsgLog(); }
    QAction& MoveEntryToInbox() { return actions_.MoveEntryToInbox(); }
    QAction& MoveEntryToOutbox() { return actions_.MoveEntryToOutbox(); }
    TextViewer* Viewer() const { return actions_.Viewer(); }
    /// Runs the search of a content filter aside, with Cancel; tests run it themselves.
    MsgRowFilter::Background runInBackground;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void SetUpView(QTreeView& view, const char* name, MsgListProxy* proxy);
    void ShowLoading(const std::string& text);
    void LoadEnded(TMessageListType list);
    /// Shows a new message of the current archive in the month being looked at, and makes the nodes of its month.
    void NewInCurrentArchive(const MsgSnapshot& entry);
    void SetSelectedBackupDB(int dbIndex, int year, int month);
    void ChangeCurrectDB(int newDBIdx);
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
    void ShowDetails(const MsgSnapshot* entry);
    QWidget& Widget() override { return *this; }
    bool Following() const override { return initialized_; }
    std::vector<QModelIndex> SelectedRows() const override;
    std::optional<MsgSnapshot> SelectedEntry() const override;
    bool RemoveRow(const MsgRowKey& key) override;
    void ForgetResults() override;
    void RowActivated(const QModelIndex& index);

    TEDIViewMode viewMode_ = TEDIViewMode::evmInbox;
    NewMessageCounts counts_;
    bool initialized_ = false;
    bool columnsSized_ = false;
    MsgListModel model_;
    MsgListProxy* proxy_;
    MsgListModel archiveModel_;
    MsgListProxy* archiveProxy_;
    ArchiveBranch branch_;
    /// The archive month that the archive view shows.
    ShownArchiveMonth month_;
    BoxReplay replay_;
    UserOperationResults results_;

    MsgFilterBar* filterBar_;
    QStackedWidget* pageControl_;
    QTreeView* elvMsgs_;
    QTreeView* elvArchiveMsgs_;
    QWidget* tshBlank_;
    QLabel* errorText_;
    QListWidget* lbxMsgDetails_;
    /// Tells while the inbox and outbox are replayed after the start.
    QLabel* lblLoading_;
    EDIMsgActions actions_;
    MsgRowFilter rowFilter_;
    MsgListFollower follower_;
    // Last, so that it stops before what it reads into goes.
    ArchiveMonthReader reader_;
};

} // namespace qx5
