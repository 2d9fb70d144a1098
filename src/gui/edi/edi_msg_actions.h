#pragma once

#include "gui/edi/msg_list_model.h"
#include "gui/edi/msg_snapshot.h"
#include "gui/widgets/text_viewer.h"
#include "platform/system/process.h"

#include <QModelIndex>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace qx5 {

class Stream;
class TfmEDIExportMsgWizard;
class TfmEDIImportMsgWizard;
class TMsgDataViewer;

/// What the message actions need of the page that shows the rows.
class EDIMsgActionHost {
public:
    virtual QWidget& Widget() = 0;
    /// Whether the page follows the lists of the EDI processing.
    virtual bool Following() const = 0;
    virtual TEDIViewMode ViewMode() const = 0;
    /// The rows chosen in the current view, as source indexes; their first is "the selected row".
    virtual std::vector<QModelIndex> SelectedRows() const = 0;
    /// The entry of the selected row, copied from its list; none when it has left the list.
    virtual std::optional<MsgSnapshot> SelectedEntry() const = 0;
    virtual const MsgListModel& CurrentModel() const = 0;
    /// Drops the inbox or outbox row of an entry that was removed from its list; whether there was one.
    virtual bool RemoveRow(const MsgRowKey& key) = 0;
    virtual void ChangeNewCount(TEDIViewMode box, int by) = 0;
    virtual void UpdateUI() = 0;
    /// What was logged so far in the running action was seen already and goes in no result box.
    virtual void ForgetResults() = 0;

protected:
    ~EDIMsgActionHost() = default;
};

/// The actions on the messages of the EDI page: view, edit, print, send, export, import, delete, copy an archived
/// message into the inbox or outbox, and open its protocol. Each runs as one user operation, whose result box shows
/// what it logged. The actions work on copies of the list entries and find an entry again before they change it, so
/// that no list stays locked while the archive is read or a dialog is open.
class EDIMsgActions {
public:
    explicit EDIMsgActions(EDIMsgActionHost& host);

    void Retranslate();
    /// "Create entry in inbox" and "Create entry in outbox" show only below "Archives".
    void ShowArchiveActions(bool visible);
    /// Closes the text window of "Edit item".
    void CloseViewer();

    std::vector<QAction*> ToolActions() const;
    /// "Import EDI message", which the File menu offers on every page.
    std::vector<QAction*> FileActions() const;
    QMenu& PopupMenu() { return *popupMenu_; }

    QAction& DeleteEntry() { return *actDeleteEntry_; }
    QAction& EditMsg() { return *actEditMsg_; }
    QAction& PrintMsg() { return *actPrintMsg_; }
    QAction& SendMsg() { return *actSendMsg_; }
    QAction& ExportMsg() { return *actExportMsg_; }
    QAction& ImportMessage() { return *actImportMessage_; }
    QAction& DataView() { return *actDataView_; }
    QAction& ViewMsgLog() { return *actViewMsgLog_; }
    QAction& MoveEntryToInbox() { return *actMoveEntryToInbox_; }
    QAction& MoveEntryToOutbox() { return *actMoveEntryToOutbox_; }
    TextViewer* Viewer() const { return viewer_; }

    /// Asks for a line of text: the local name of a file to send. Tests answer it themselves.
    std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt,
                                             const std::string& value)>
        inputQuery;
    /// Starts a companion program; tests look at the command themselves.
    std::function<void(const CommandLine& command)> startProgram;
    /// Shows a message in the data viewer; tests look at it themselves.
    std::function<void(TMsgDataViewer& viewer, const Path& msgFile, Stream& data)> showDataViewer;
    /// Shows the import wizard; tests fill it themselves.
    std::function<bool(TfmEDIImportMsgWizard& wizard)> showImportWizard;
    /// Shows the export wizard; tests fill it themselves.
    std::function<bool(TfmEDIExportMsgWizard& wizard)> showExportWizard;

private:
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

    EDIMsgActionHost& host_;
    QPointer<TextViewer> viewer_;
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
