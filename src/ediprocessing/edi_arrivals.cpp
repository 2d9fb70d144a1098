/*
 * Works through the queue of received EDI files in batches of posted steps. Each step takes the
 * oldest entry, finds its partner and settings, and has the file evaluated: read into memory,
 * converted, filtered, marked, checked, stored, and then printed and exported message by message.
 * The result of the evaluation decides whether the entry is queued again and whether its file is
 * moved. The steps of a batch share one Batch object, which holds the remaining budget, the
 * entries already put back and the partner last used. The host hears of the end of a batch once,
 * through BatchDone.
 */
#include "ediprocessing/edi_arrivals.h"

#include "common/errors/fault_report.h"
#include "common/partners/partners.h"
#include "edi/convert/prefilter.h"
#include "edi/flatfile/flatfile_header.h"
#include "edi/model/msg_class_list.h"
#include "edi/xml/proc_instr.h"
#include "ediprocessing/arrival_checks.h"
#include "filterengine/filters/ebcdic.h"
#include "platform/clock.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "platform/text_match.h"

namespace qx5 {
namespace {

constexpr int MAXPROC = 10;

std::string PartnerAndFile(std::string_view partner, const Path& file) {
    return Format("%s / %s", partner, file.filename().native());
}

/// The data in ANSI: converted when it is EBCDIC (1), or when detection (2) finds it so.
std::unique_ptr<Stream> WithoutEbcdic(std::unique_ptr<Stream> data, int ebcdic) {
    // On this path the stream comes back wherever detection left it, so the caller has to rewind
    // it.
    if (ebcdic != 1 && !(ebcdic == 2 && IsEbcDic(*data)))
        return data;
    data->Seek(0);
    auto converted = std::make_unique<MemoryStream>();
    GermanEbcdicToAnsiStream(*data, *converted, false);
    return converted;
}

/// The data behind the header of the first flat-file type, or with the processing instruction of the first XML
/// type, whose settings name the partner, so that its message type can be identified; at its start.
std::unique_ptr<Stream> WithTypeMarks(std::unique_ptr<Stream> data, const std::string& keyCode,
                                      const std::string& name) {
    // The checks run one after the other on the same data: the XML check sees what the flat-file
    // check returned. A check that returns nothing leaves the data as it was.
    for (auto check : {&FFCheckAndAddHeader, &XMLCheckAndAddProcInstrs}) {
        data->Seek(0);
        if (auto marked = check(keyCode, name, *data))
            data = std::make_unique<MemoryStream>(std::move(*marked));
        data->Seek(0);
    }
    return data;
}

} // namespace

// Owned by the posted tasks through a shared pointer, so it lives from TakeBatch until the last
// step of the batch has run.
struct EdiArrivals::Batch {
    int budget = MAXPROC;
    std::set<std::pair<Path, TGPID>> retried; ///< entries put back in this batch, which end it when they come round
    std::unique_ptr<TPartnerDB> partner;
};

EdiArrivals::EdiArrivals(EdiQueueAccess queue, const OperationPtr& operation, EdiMessageStore& store,
                         EdiAutoPrint& printing, EdiAutoExport& exports, EdiArrivalsHost& module)
    : queue_(std::move(queue)), operation_(operation), store_(store), printing_(printing), export_(exports),
      module_(module) {}

void EdiArrivals::TakeBatch() {
    ProcessQueueStep(std::make_shared<Batch>());
}

/// One entry per call, and the next one posted, so that the engine's events are served in between.
void EdiArrivals::ProcessQueueStep(const std::shared_ptr<Batch>& batch) {
    // Stays false when the queue is empty or its oldest entry was already put back in this batch;
    // either ends the batch.
    bool more = false;
    try {
        const OperationScope linked = SysWatch().LinkParallelOp(operation_);
        const auto entry = queue_.peek();
        // With A and B queued and A not readable, A goes behind B, B is processed, and then A
        // comes round and ends the batch instead of being tried again at once. The key leaves out
        // `tries`, which differs between the two copies of A.
        if (entry && !batch->retried.contains({entry->fileName, entry->fileGPID})) {
            // Charged before the attempt, so entries that fail use up the budget too.
            --batch->budget;
            more = true;
            try {
                ProcessEntry(*batch, *entry);
            } catch (const std::exception& error) {
                // An entry that fails this way must not block the queue: it goes behind the others, ten times.
                const bool again = entry->tries < 10;
                LogFault(error, Format("%s %s", Format(Tr("Fatal error: [%s] %s"), GradeTag(error), error.what()),
                                       again ? Tr("The message is processed again after the others.")
                                             : Tr("The message is not processed again automatically.")));
                // ProcessEntry removes the entry as its last step, so one that threw before that
                // is still the oldest here. `entry` is a copy and stays usable after the removal.
                // Counting from 0, an entry gets its first run and ten repeats; the run with
                // `tries` at 10 is the last.
                queue_.removeOldest();
                if (again) {
                    TEDIItemData retry = *entry;
                    ++retry.tries;
                    queue_.put(retry);
                    batch->retried.insert({entry->fileName, entry->fileGPID});
                }
            }
        }
    } catch (const std::exception& error) {
        LogFault(error, Format("%s %s", Format(Tr("Fatal error: [%s] %s"), GradeTag(error), error.what()),
                               Tr("The queue is processed again at its next turn.")));
        // Reached when the queue itself or the handling above fails. Going on would post step
        // after step against the same failure, so the batch ends and reports nothing waiting.
        more = false;
    }
    // The batch is still open here, so BatchDone must not be called yet. With twelve entries that
    // all go through, the tenth step finds the budget at 0 and reports that more wait.
    if (more && batch->budget > 0) {
        module_.Post([this, batch] { ProcessQueueStep(batch); });
        return;
    }
    // After a failure `more` is false and the queue is not asked again.
    module_.BatchDone(more && queue_.peek());
}

void EdiArrivals::ProcessEntry(Batch& batch, const TEDIItemData& entry) {
    const OperationScope queueOp = SysWatch().BeginOperation("QUEUE", entry.keyCode, entry.jobID);
    // The entry leaves the queue only when its file has been dealt with: a crash processes it again.
    const auto done = [this] { queue_.removeOldest(); };
    if (!FileExists(entry.fileName)) {
        const OperationScope evalOp = SysWatch().BeginOperation("EvalIn", {}, entry.fileGPID);
        SysWatch().Error(Format(Tr("File \"%s\" not found. The file might have been moved or deleted by a third party "
                                   "application. File processing aborted."),
                                entry.fileName.native()));
        done();
        return;
    }
    // The partner object is handed on from entry to entry through the batch.
    if (!Partners().UpdatePartnerInstance(batch.partner, entry.keyCode)) {
        SysWatch().Error(Format(Tr("Partner ID \"%s\" not found"), entry.keyCode));
        done();
        return;
    }
    TPartnerDB& partner = *batch.partner;
    // `retry` uses the same limit of ten as ProcessQueueStep. Once it is false, Evaluate no longer
    // asks for another try and the entry leaves the queue.
    ReceivedEdiFile file{.fileName = entry.fileName,
                         .partner = {partner.GetKeyCode(), partner.GetName()},
                         .fileGPID = entry.fileGPID,
                         .retry = entry.tries < 10,
                         .fromFolderRule = entry.partnerType != TEDIPartnerType::eptOdette};
    // These entries bring their own EBCDIC flag, filter and processing options, so detection (2)
    // is not used for them and the mask stays "*". The other types take the partner's settings and
    // keep default processing options; if the partner's EDI is inactive, the entry is dropped and
    // its file left untouched.
    if (entry.partnerType == TEDIPartnerType::eptExternalEDI) {
        file.ebcdic = entry.ebcdic ? 1 : 0;
        file.filterName = entry.filter;
        file.procOpts = entry.procOpts;
    } else {
        const TPartnerEDISettings settings = partner.GetEDISettings();
        if (!settings.ediActive) {
            done();
            return;
        }
        file.ebcdic = static_cast<int>(settings.ebcdic);
        file.filterName = settings.filter;
        file.mask = settings.fileMask.empty() ? "*" : settings.fileMask;
    }
    // The inner block ends the EvalIn operation before the entry is queued again or its file is
    // moved.
    TEvalInResult result = TEvalInResult::eirError;
    {
        const OperationScope evalOp = SysWatch().BeginOperation("EvalIn", {}, entry.fileGPID);
        result = Evaluate(file);
    }
    if (result == TEvalInResult::eirFileOpenError) {
        TEDIItemData retry = entry;
        ++retry.tries;
        // Put back before `done` removes the original, so the entry is in the queue at every
        // moment, for a short while twice.
        queue_.put(retry); // behind the others: tried again at the next check
        batch.retried.insert({entry.fileName, entry.fileGPID});
    } else if (result == TEvalInResult::eirSuccess && entry.partnerType == TEDIPartnerType::eptEPS) {
        // Success also covers a file that the mask excludes, so that one is moved as well. After
        // eirError nothing is moved here: Evaluate has either moved the file itself or left it in
        // place.
        MoveFileToBackup(entry.fileName, "EPS_Received");
    } else if (result == TEvalInResult::eirSuccess && entry.partnerType == TEDIPartnerType::eptExternalEDI) {
        MoveFileToBackup(entry.fileName, "Backup");
    }
    done();
}

// The result tells the caller what to do with the entry and its file, not whether a message was
// stored: eirFileOpenError asks for another try, eirSuccess ends the matter, and eirError ends it
// without a move by the caller.
TEvalInResult EdiArrivals::Evaluate(const ReceivedEdiFile& file) {
    if (!MatchesMask(file.fileName.filename().native(), file.mask))
        return TEvalInResult::eirSuccess;
    module_.PauseImports();
    // Each guard is set up right after the step it undoes, so every return below and any exception
    // restores the state. They run in reverse order: the status line, EndUpdate, then
    // ResumeImports.
    const ScopeExit restoreTimer([this] { module_.ResumeImports(); });
    store_.Inbox().BeginUpdate();
    const ScopeExit endUpdate([this] { store_.Inbox().EndUpdate(); });
    const ScopeExit finished([] { SysWatch().Status(Tr("Automatic EDI processing finished")); });
    export_.NewFile();

    std::unique_ptr<Stream> data;
    std::string openError;
    try {
        auto opened = std::make_unique<TFileStreamEx>(file.fileName, FileMode::Read);
        // The whole file is read and closed within this block. Everything after works on the copy
        // in memory, so the file can be moved while its data is still in use.
        data = std::make_unique<MemoryStream>(ReadRest(*opened));
    } catch (const std::exception& error) {
        openError =
            Format(Tr("Error opening file \"%s\": [%s] %s"), file.fileName.native(), GradeTag(error), error.what());
        if (file.retry) {
            SysWatch().Error(openError, 1);
            return TEvalInResult::eirFileOpenError;
        }
    }
    SysWatch().Status(Tr("Automatic EDI processing (incoming)"));
    SysWatch().Status(Format(Tr("File: %s"), file.fileName.native()));
    SysWatch().Status(Format(Tr("Partner: %s"), file.partner.name));
    // Only a file without retries left gets here without data. The result is eirSuccess so that
    // the entry is not queued again.
    if (!data) {
        SysWatch().Error(openError);
        return TEvalInResult::eirSuccess;
    }
    const std::string name = file.fileName.filename().native();
    const ArrivalChecks checks({name, PartnerAndFile(file.partner.name, file.fileName)});
    if (!checks.ReportEmpty(*data)) {
        // Kept, but out of the way of every scan of its folder.
        MoveFileToBackup(file.fileName, kErrorFolder);
        return TEvalInResult::eirError;
    }
    // The order matters: the filter script gets data already converted from EBCDIC, and the type
    // marks are added to what the script returns, before the container identifies it.
    data = WithoutEbcdic(std::move(data), file.ebcdic);
    data->Seek(0);
    FilterOutcome outcome = TFilter::DoFilter(
        {.filterName = file.filterName, .sourceName = file.fileName.native(), .partner = file.partner.name}, *data);
    // An abort leaves the file where it is; another outcome that does not pass counts as success,
    // so the caller may move the file as a processed one.
    if (!outcome.Passes())
        return outcome.result == TScriptFilterResult::fiAbort ? TEvalInResult::eirError : TEvalInResult::eirSuccess;
    if (outcome.output)
        data = std::move(outcome.output);

    data = WithTypeMarks(std::move(data), file.partner.keyCode, name);
    TMessageContainer container;
    container.LoadFromStream(*data);
    if (!checks.Check(container, *data)) {
        if (!file.fromFolderRule)
            return TEvalInResult::eirSuccess; // told; the received file stays where it arrived
        // Data that cannot be read is kept where failed files go, not among the processed ones.
        MoveFileToBackup(file.fileName, kErrorFolder);
        return TEvalInResult::eirError;
    }
    SysWatch().Status(Format(Tr("Data identified as %s / %s"),
                             container.MessageClass() + (container.IsXML() ? " (XML)" : ""), container.MessageType()),
                      1);
    SysWatch().Status(Tr("Adding message to archive and inbox"), 1);
    // What is stored is the data after conversion, filter and type marks, not the bytes of the
    // file.
    TMsgListItem* entry = store_.Add(*data, file.partner.keyCode, TEDIViewMode::evmInbox, &container);
    if (!entry) {
        SysWatch().Error(Tr("Adding message reference to inbox failed"));
        // A full disk or a damaged table must not cost the file: it is tried again, as one that could not be opened.
        return store_.Archive().LastStoreFailedLocally() && file.retry ? TEvalInResult::eirFileOpenError
                                                                       : TEvalInResult::eirSuccess;
    }
    entry->SetActionExtra(TActionKind::source, name);
    data->Seek(0);
    // A memory stream is viewed in place; other streams are read into `copied`. Both outlive the
    // call below, which keeps the view valid.
    const auto* memory = dynamic_cast<const MemoryStream*>(data.get());
    const Bytes copied = memory ? Bytes() : data->ReadAll();
    EvaluateMessages(container, *entry, file, memory ? BytesView(memory->Data()) : BytesView(copied));
    return TEvalInResult::eirSuccess;
}

void EdiArrivals::EvaluateMessages(TMessageContainer& container, TMsgListItem& entry, const ReceivedEdiFile& file,
                                   BytesView received) {
    const std::string extra = PartnerAndFile(file.partner.name, file.fileName);
    const bool readsStructure = ChecksReceivedStructure(container.MessageClass()) && !container.IsXML();
    // Declared outside the loop so that a type without structure file is named once per file, not
    // once per message.
    std::set<std::string> unchecked;
    for (int j = 0; j < container.GetCount(); ++j) {
        // Selects the message that the container's type, origin and stream calls below refer to,
        // so it has to come first.
        container.SetMsgPointer(j);
        const std::string type = container.MessageType();
        if (container.GetCount() > 1)
            SysWatch().Status(
                Format(Tr("Processing message %d of %d (message type \"%s\")"), j + 1, container.GetCount(), type));
        // A child's index is its message's place in the file; a message without a child record counts for the file.
        TMsgListItem* item = &entry;
        for (int child = 0; child < entry.GetChildCount(); ++child)
            if (entry.GetMsgs(child).index == j)
                item = &entry.GetMsgs(child);
        if (type.empty()) {
            ReportUnidentified(container.TypeHint(), extra);
            continue;
        }
        const auto classes = MsgTypList().GetClasses(type);
        if (classes.empty()) {
            // An unidentified message is skipped, but a type without a class ends the evaluation
            // of the messages after it as well.
            SysWatch().Error(Format(Tr("Fatal error: No message class found for identified type (%s)"), type), 0,
                             extra);
            return;
        }
        // Its structure is reported once, by the first reader, or else read for that alone.
        std::optional<StructureReportScope> structure;
        // Opened before printing and exporting, whose readers may report the structure, and held
        // until the end of this pass, because HasRead and ReadStructure below depend on it.
        if (readsStructure)
            structure.emplace(file.fileName.filename().native(), received, container.MsgOrigin(), extra);
        // Printing happens once per class of the type, while the export below runs once per
        // message.
        for (const MessageTypeClass& msgClass : classes)
            if (auto instance = TMessageTypeList::CreateInstanceOf(type, msgClass))
                printing_.Print(*instance, *container.GetMsgStream(), item, file.procOpts, true, file.partner);
        try {
            export_.Export(*container.GetMsgStream(), file.partner, item, type, container.EdifactUNG(),
                           file.fileName.filename().native());
        } catch (const std::exception& error) {
            // A failed export is recorded on the message's own entry, and the loop goes on with
            // the next message.
            item->SetAction(TActionKind::exportState, EXPORTSTATE_FAILED, Now());
            SysWatch().Error(Tr("Error: ") + error.what(), 0, extra);
        }
        if (structure && !structure->HasRead())
            ArrivalChecks::ReadStructure(container, unchecked);
    }
}

bool MoveFileToBackup(const Path& fileName, std::string_view subFolder) {
    const Path folder = fileName.parent_path() / subFolder;
    try {
        ForceDirectories(folder);
    } catch (const EOSError& error) {
        // Reported, not thrown: the caller goes on with the next file and keeps this one from being taken again.
        SysWatch().Error(Format("Error creating directory \"%s\": %s", folder.native(), error.what()));
        return false;
    }
    try {
        Path moved = folder / fileName.filename();
        // The suffix is put on the original name each time: if "a.edi" is taken, "a.edi~0" is
        // tried, then "a.edi~1". Other failures leave the loop as an EOSError.
        for (int n = 0; !MoveFileNoReplace(fileName, moved); ++n)
            moved = Path(folder / fileName.filename()).native() + "~" + std::to_string(n);
        SysWatch().Status(Format(Tr("File \"%s\" moved to \"%s\""), fileName.native(), moved.native()));
        return true;
    } catch (const EOSError& error) {
        SysWatch().Error(Format(Tr("Error moving file \"%s\" to backup: %s"), fileName.native(), error.what()));
        return false;
    }
}

} // namespace qx5
