#pragma once

#include "gui/edi/archive_branch.h"
#include "gui/edi/msg_list_model.h"
#include "gui/edi/user_operation_results.h"
#include "gui/widgets/text_viewer.h"
#include "platform/system/process.h"

#include <QPointer>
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
class TfrEDIModule final : public QWidget {
public:
    explicit TfrEDIModule(QWidget* parent = nullptr);
    ~TfrEDIModule() override;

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
    void UpdateUI();
    void Retranslate();

    std::vector<QAction*> ToolActions() const;
    /// "Import EDI message", which the File menu offers on every page.
    std::vector<QAction*> FileActions() const;
    /// Told the count of new messages that a node shows: "edi", "ediinbox" or "edioutbox".
    std::function<void(const std::string& nodeId, int count)> onCountChange;

    TEDIViewMode ViewMode() const { return viewMode_; }
    int InNewCount() const { return inNewCount_; }
    int OutNewCount() const { return outNewCount_; }
    QTreeView& Messages() { return *elvMsgs_; }
    QTreeView& ArchiveMessages() { return *elvArchiveMsgs_; }
    MsgListModel& Model() { return model_; }
    MsgListModel& ArchiveModel() { return archiveModel_; }
    ArchiveBranch& Branch() { return branch_; }
    /// Whether a month of the archive is being read.
    bool ArchiveLoading() const { return readerBusy_; }
    MsgListProxy& Proxy() { return *proxy_; }
    QListWidget& Details() { return *lbxMsgDetails_; }
    QAction& DeleteEntry() { return *actDeleteEntry_; }
    QAction& EditMsg() { return *actEditMsg_; }
    QAction& PrintMsg() { return *actPrintMsg_; }
    QAction& SendMsg() { return *actSendMsg_; }
    QAction& ExportMsg() { return *actExportMsg_; }
    /// Asks for a line of text: the local name of a file to send. Tests answer it themselves.
    std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt,
                                             const std::string& value)>
        inputQuery;
    QAction& ImportMessage() { return *actImportMessage_; }
    QAction& DataView() { return *actDataView_; }
    QAction& ViewMsgLog() { return *actViewMsgLog_; }
    QAction& MoveEntryToInbox() { return *actMoveEntryToInbox_; }
    QAction& MoveEntryToOutbox() { return *actMoveEntryToOutbox_; }
    /// Starts a companion program; tests look at the command themselves.
    std::function<void(const CommandLine& command)> startProgram;
    /// Shows a message in the data viewer; tests look at it themselves.
    std::function<void(class TMsgDataViewer& viewer, const Path& msgFile, Stream& data)> showDataViewer;
    /// Shows the import wizard; tests fill it themselves.
    std::function<bool(class TfmEDIImportMsgWizard& wizard)> showImportWizard;
    /// Shows the export wizard; tests fill it themselves.
    std::function<bool(class TfmEDIExportMsgWizard& wizard)> showExportWizard;
    TextViewer* Viewer() const { return viewer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildActions();
    void BuildLayout();
    void MsgListEvent(const TMsgListEvent& event);
    void ItemAdded(const TMsgListEvent& event);
    void ItemDeleted(const TMsgListEvent& event);
    void ItemChanged(const TMsgListEvent& event);
    void ArchiveItemAdded(const TMsgListEvent& event);
    void DBIndexChanged(const TMsgListEvent& event);
    /// Shows a new message of the current archive in the month being looked at, and makes the nodes of its month.
    void NewInCurrentArchive(const MsgSnapshot& entry);
    static TEDIViewMode ModeOf(TMessageListType list);
    void SetSelectedBackupDB(int dbIndex, int year, int month);
    void ArchiveThreadTerminated(int serial);
    void ChangeCurrectDB(int newDBIdx);
    QTreeView& CurrentView() const;
    const MsgListModel& CurrentModel() const;
    void ShowArchiveActions(bool visible);
    void LoadColumnWidths();
    void SaveColumnWidths() const;
    void ViewModeChanged();
    void RowSelected();
    void ChangeNewCount(TEDIViewMode box, int by);
    void UpdateTreeNodeCaptions();
    void ShowDetails(const MsgSnapshot* entry);
    /// The rows chosen in the list, as source indexes; their first is "the selected row".
    std::vector<QModelIndex> SelectedRows() const;
    std::optional<MsgSnapshot> SelectedEntry() const;
    void RowActivated(const QModelIndex& index);

    void DeleteEntryExecute();
    void EditMsgExecute();
    void PrintMsgExecute();
    void SendMsgExecute();
    void ExportMsgExecute();
    void ImportMessageExecute();
    void DataViewExecute();
    void ViewMsgLogExecute();
    /// "Create entry in inbox" and "Create entry in outbox".
    void MoveEntryExecute(TEDIViewMode target);
    void MoveEntryToInboxExecute();
    void MoveEntryToOutboxExecute();
    /// Archives the file that the wizard chose into the inbox or outbox; the end text.
    std::string ImportFile(TfmEDIImportMsgWizard& wizard);

    TEDIViewMode viewMode_ = TEDIViewMode::evmInbox;
    int inNewCount_ = 0;
    int outNewCount_ = 0;
    bool initialized_ = false;
    bool columnsSized_ = false;
    MsgListModel model_;
    MsgListProxy* proxy_;
    MsgListModel archiveModel_;
    MsgListProxy* archiveProxy_;
    ArchiveBranch branch_;
    std::unique_ptr<TReadArchiveThread> FArchiveThread_;
    int readerSerial_ = 0;
    bool readerBusy_ = false;
    /// The archive month that the archive view shows.
    std::optional<TArchiveNodeData> shownMonth_;
    MsgListChangeQueue msgLstChanges_;
    UserOperationResults results_;
    QPointer<TextViewer> viewer_;

    QStackedWidget* pageControl_;
    QTreeView* elvMsgs_;
    QTreeView* elvArchiveMsgs_;
    QWidget* tshBlank_;
    QLabel* errorText_;
    QListWidget* lbxMsgDetails_;
    QMenu* popupMenu_;
    QAction* actDeleteEntry_;
    QAction* actEditMsg_;
    QAction* actPrintMsg_;
    QAction* actSendMsg_;
    QAction* actExportMsg_;
    QAction* actImportMessage_;
    QAction* actDataView_;
    QAction* actViewMsgLog_;
    QAction* actMoveEntryToInbox_;
    QAction* actMoveEntryToOutbox_;
};

} // namespace qx5
