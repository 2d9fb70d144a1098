#pragma once

#include "automation/auto_rule.h"
#include "common/oplog/sys_watch.h"
#include "ediprocessing/arrival_checks.h"
#include "ediprocessing/edi_auto_export.h"
#include "ediprocessing/edi_auto_print.h"
#include "ediprocessing/edi_message_store.h"
#include "ediprocessing/edi_queue.h"

#include <functional>
#include <memory>
#include <optional>

namespace qx5 {

class TMessageContainer;

enum class TEvalInResult { eirSuccess, eirFileOpenError, eirError };

/// What is known about a received file while its messages are evaluated.
struct ReceivedEdiFile {
    Path fileName;
    std::string mask = "*";
    EdiPartner partner;
    int ebcdic = 0; ///< 0 ASCII, 1 EBCDIC, 2 detect
    TGPID fileGPID = 0;
    std::string filterName;
    TProcessingOptions procOpts;
    bool retry = false; ///< an open error may be retried
    /// Taken from a folder by a rule, which moves it away once evaluated; a partner's received file stays in its
    /// incoming folder, which is where the operator looks for it, whatever it holds.
    bool fromFolderRule = false;
};

/// The EDI queue as the module sees it: `peek` gives its oldest entry and `removeOldest` removes it; `put` queues an
/// entry again, behind the others.
struct EdiQueueAccess {
    std::function<std::optional<TEDIItemData>()> peek;
    std::function<void()> removeOldest;
    std::function<void(TEDIItemData)> put;
};

/// What the evaluation of received files asks of the EDI module.
class EdiArrivalsHost {
public:
    /// The import timer rests while a received file is evaluated, and runs again after it.
    virtual void PauseImports() = 0;
    virtual void ResumeImports() = 0;
    /// Runs `task` on the main loop later, unless the module has stopped by then.
    virtual void Post(std::function<void()> task) = 0;
    /// A batch has ended; `moreWait` when entries are left that it did not take.
    virtual void BatchDone(bool moreWait) = 0;

protected:
    ~EdiArrivalsHost() = default;
};

/// Moves a processed file into a sub-folder of its folder; a name that is taken there gets "~n".
bool MoveFileToBackup(const Path& fileName, std::string_view subFolder);

/// The incoming side of the EDI module: takes the queue's entries, up to ten a batch and one at a time with the
/// engine's events in between, and evaluates each received file: identified, checked, archived, listed in the inbox,
/// printed and exported. An entry leaves the queue only once its file is dealt with.
class EdiArrivals {
public:
    EdiArrivals(EdiQueueAccess queue, const OperationPtr& operation, EdiMessageStore& store, EdiAutoPrint& printing,
                EdiAutoExport& exports, EdiArrivalsHost& module);

    /// Starts a batch; the module's `BatchDone` hears of its end.
    void TakeBatch();
    TEvalInResult Evaluate(const ReceivedEdiFile& file);

private:
    struct Batch;

    void ProcessQueueStep(const std::shared_ptr<Batch>& batch);
    void ProcessEntry(Batch& batch, const TEDIItemData& entry);
    void EvaluateMessages(TMessageContainer& container, TMsgListItem& entry, const ReceivedEdiFile& file,
                          BytesView received);

    EdiQueueAccess queue_;
    const OperationPtr& operation_;
    EdiMessageStore& store_;
    EdiAutoPrint& printing_;
    EdiAutoExport& export_;
    EdiArrivalsHost& module_;
};

} // namespace qx5
