#pragma once

#include "automation/auto_rule.h"
#include "automation/automation_manager.h"
#include "common/oplog/sys_watch.h"
#include "ediprocessing/action_log.h"
#include "ediprocessing/edi_arrivals.h"
#include "ediprocessing/edi_queue.h"
#include "ediprocessing/message_list.h"
#include "filterengine/poller/inaccessible_files.h"
#include "platform/main_loop.h"

#include <map>
#include <set>

namespace qx5 {

class TAutoRule;
struct TPrintRule;
class TPartnerDB;

/// The EDI module: received files are identified, archived, listed, printed and exported; files from the import
/// folders become outgoing messages that are archived and sent. It runs on the main thread, except for the archive and
/// the lists, which filters use from their workers too.
class TEDIAutoConvert final : private EdiArrivalsHost {
public:
    enum class TImportStreamResult { isrSuccess, isrError, isrIgnore };

    using Queue = EdiQueueAccess;
    /// Declares the settings and opens the lists and the action log.
    explicit TEDIAutoConvert(Queue queue);
    ~TEDIAutoConvert();
    TEDIAutoConvert(const TEDIAutoConvert&) = delete;
    TEDIAutoConvert& operator=(const TEDIAutoConvert&) = delete;

    /// Makes the archive tables, loads the lists and registers the backups. Throws when the lists cannot be read.
    void DoInit();

    // The incoming side.

    /// Takes up to ten entries, one at a time with the engine's events in between, and goes on at once while more wait.
    void CheckEDIQueue();
    /// A queue check or an import tick is under way.
    bool Busy() const { return bImportTimerProcActive_; }
    /// Prints one message with one of its type's classes, when that is due. `item` gets the print state.
    bool Print(IMessageType& msg, Stream& stream, TMsgListItem* item, TProcessingOptions procOpts, bool incoming,
               const EdiPartner& partner) {
        return printing_.Print(msg, stream, item, procOpts, incoming, partner);
    }

    // The archive.

    /// Archives the data from the stream's position on and gives the new entry of the list of `viewMode`.
    TMsgListItem* AddToDatabase(Stream& stream, std::string_view partnerID, TEDIViewMode viewMode,
                                TMessageContainer* container = nullptr, const TQueryDBOverwrite& queryOverwrite = {}) {
        return store_.Add(stream, partnerID, viewMode, container, queryOverwrite);
    }
    /// The whole stored file for an entry, or its one message when it is a child.
    bool GetMessageFromDB(const TMsgListItem& item, Stream& stream) { return store_.GetMessage(item, stream); }
    TMessageArchive& Archive() { return store_.Archive(); }
    TMessageList& MsgList_In() { return store_.Inbox(); }
    TMessageList& MsgList_Out() { return store_.Outbox(); }
    /// The entries of the archive month that a screen shows; kept in no file.
    TMessageList& MsgList_Archive() { return store_.ArchiveMonth(); }
    void SetOnArchiveIndexChange(std::function<void(int)> handler) {
        store_.SetOnArchiveIndexChange(std::move(handler));
    }
    void SetMsgListChangeQueue(const MsgListChangeQueue& queue) { store_.SetChangeQueue(queue); }
    /// The hourly expiry check of the two lists.
    void CheckExpired() { store_.CheckExpired(); }

    // The outgoing side.

    void ImportTimerOnTimer();
    // With the rules locked, which these save when a counter moves.
    bool AutoImport(const TAutomationManager::LockedRules& rules, std::unique_ptr<Stream>& stream, const Path& fileName,
                    TAutoRule& rule, TGPID fileGPID);
    TImportStreamResult AutoImportStream(const TAutomationManager::LockedRules& rules, Stream& stream,
                                         const Path& fileName, TAutoRule& rule, TGPID fileGPID);
    TMsgListItem* EvaluateOutgoingMessage(Stream& stream, const EdiPartner& partner, bool linkParallelOp,
                                          TGPID fileGPID, TProcessingOptions procOpts, const std::string& fileName);
    /// Writes the message into the partner's outgoing folder and starts a job. True when a job was started. The second
    /// form is for an entry that the caller found under the lists' lock.
    bool SendMessage(Stream& stream, TMsgListItem& item, TGPID fileGPID, const std::string& fileName);
    bool SendMessage(const ArchiveLockHeld& held, Stream& stream, TMsgListItem& item, TGPID fileGPID,
                     const std::string& fileName);
    void FileSent(std::string_view virtualName, bool success, TGPID fileGPID);
    void EerpReceived(TGPID fileGPID);
    void PreprocError(DateTime time, TGPID fileGPID);
    /// The rules have changed: rejected files are offered again.
    void AutoRulesChanged();
    void ClearRejectedFiles();
    const std::set<Path>& RejectedFiles() const { return rejectedFiles_; }
    /// The files of the import folders that could not be opened.
    std::vector<TInaccessibleFile> GetInaccessibleFiles() const { return inaccessFiles_.GetFiles(); }

    const OperationPtr& EDISysWatchOp() const { return ediOp_.Get(); }

private:
    /// Runs `task` on the main loop later, unless the module has stopped by then.
    template <typename Task>
    void PostToSelf(Task task) {
        MainThread().Post([alive = std::weak_ptr<bool>(alive_), task = std::move(task)] {
            if (alive.lock())
                task();
        });
    }
    void DeclareSettings();
    void SWOpVarsChanged(const std::string& name);
    void SetActionLog(bool on);
    void EnableImportTimer(bool on);
    void RestoreImportTimer();
    void PauseImports() override;
    void ResumeImports() override;
    void Post(std::function<void()> task) override;
    void BatchDone(bool moreWait) override;
    /// Sets the send states through `set`, which knows whether the lock is held.
    using SetSendAction = std::function<void(TActionKind kind, int state, DateTime when)>;
    bool SendMessageWith(const SetSendAction& set, Stream& stream, const TMsgListItem& item, TGPID fileGPID,
                         const std::string& fileName);
    std::vector<Path> CollectImportFiles(const TAutomationManager::LockedRules& rules,
                                         std::vector<TAutoRule*>& importRules);
    void ImportFile(const TAutomationManager::LockedRules& rules, const Path& file,
                    const std::vector<TAutoRule*>& importRules, std::unique_ptr<Stream> stream);

    bool bImportTimerProcActive_ = false;
    EdiAutoPrint printing_;
    EdiAutoExport export_;
    OperationScope ediOp_;
    EdiMessageStore store_;
    EdiArrivals arrivals_;
    std::unique_ptr<TSysWatchActionLog> actionLog_;
    std::optional<MainLoop::TimerId> importTimer_;
    std::set<Path> rejectedFiles_;
    TInaccessibleFilesList inaccessFiles_;
    std::vector<Subscription> subscriptions_;
    std::vector<std::string> protocolPatterns_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// Null while the EDI processing does not run. For the main thread, where it starts and stops.
TEDIAutoConvert* EDIAutoProc();
/// Runs `use` on the module from any thread, which keeps it from stopping meanwhile; false when it does not run.
bool WithEDIAutoProc(const std::function<void(TEDIAutoConvert&)>& use);
/// Why it does not run, when its start failed.
const std::string& EDIAutoProcError();

} // namespace qx5
