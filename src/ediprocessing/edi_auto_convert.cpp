#include "ediprocessing/edi_auto_convert.h"

#include "automation/automation_manager.h"
#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/protocol_patterns.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "edi/convert/prefilter.h"
#include "edi/flatfile/flatfile_header.h"
#include "edi/model/msg_class_list.h"
#include "edi/xml/proc_instr.h"
#include "ediprocessing/arrival_checks.h"
#include "ediprocessing/edi_settings.h"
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
    for (auto check : {&FFCheckAndAddHeader, &XMLCheckAndAddProcInstrs}) {
        data->Seek(0);
        if (auto marked = check(keyCode, name, *data))
            data = std::make_unique<MemoryStream>(std::move(*marked));
        data->Seek(0);
    }
    return data;
}

} // namespace

struct TEDIAutoConvert::Batch {
    int budget = MAXPROC;
    std::set<std::pair<Path, TGPID>> retried; ///< entries put back in this batch, which end it when they come round
    std::unique_ptr<TPartnerDB> partner;
};

TEDIAutoConvert::TEDIAutoConvert(Queue queue)
    : queue_(std::move(queue)), ediOp_(SysWatch().BeginParallelOp(SysWatch().BaseOperation(), "EDI")) {
    DeclareSettings();
    ediOp_->SetOnVarChanged([this](const std::string& name) { SWOpVarsChanged(name); });
    if (auto* protocol = FindService<IProtocolPatterns>())
        for (const std::string_view pattern : {"*|EDI|*", "BASE|EDIUser|*"}) {
            protocol->AddPattern(pattern);
            protocolPatterns_.emplace_back(pattern);
        }
    SetActionLog(Settings().Get(kEdiActionLog));
    if (TAutomationManager* automation = AutoManager())
        automation->SetOnChange([this] { PostToSelf([this] { AutoRulesChanged(); }); });
}

TEDIAutoConvert::~TEDIAutoConvert() {
    ediOp_->SetOnVarChanged({});
    if (TAutomationManager* automation = AutoManager())
        automation->SetOnChange({});
    EnableImportTimer(false);
    subscriptions_.clear();
    actionLog_.reset();
    if (auto* protocol = FindService<IProtocolPatterns>())
        for (const std::string& pattern : protocolPatterns_)
            protocol->RemovePattern(pattern);
}

void TEDIAutoConvert::DeclareSettings() {
    const std::string path = ediOp_->GetIDPath();
    Settings().DefSetting(kEdiActionLog, path + ".ActionLog");
    Settings().DefSetting(kEdiAlwaysSplitMsgs);
    Settings().DefSetting(kEdiAutoConv, path + ".AutoConv");
    Settings().DefSetting(kEdiImportTimerIntervall, path + ".ImportTimerIntervall");
    for (const auto& setting : {kEdiEdifactUNA, kEdiPrinterFallback, kEdiDeleteMsgs})
        Settings().DefSetting(setting);
    for (const auto& setting : {kEdiDeleteAfter, kEdiMaxDBSize, kEdiMaxEntries})
        Settings().DefSetting(setting);
    ediOp_->AddVar("ActionLog", Settings().Get(kEdiActionLog));
    ediOp_->AddVar("AutoConv", Settings().Get(kEdiAutoConv));
    ediOp_->AddVar("ImportTimerIntervall", Settings().Get(kEdiImportTimerIntervall));
}

void TEDIAutoConvert::SWOpVarsChanged(const std::string& name) {
    // Variables change on whatever thread wrote the setting; the module is the main thread's.
    PostToSelf([this, name] {
        if (name == "ActionLog")
            SetActionLog(Settings().Get(kEdiActionLog));
        else if (name == "AutoConv" || name == "ImportTimerIntervall")
            RestoreImportTimer();
    });
}

void TEDIAutoConvert::SetActionLog(bool on) {
    if (on && !actionLog_)
        actionLog_ = std::make_unique<TSysWatchActionLog>(DirMan().Decode("$LOG$\\action.log"));
    else if (!on)
        actionLog_.reset();
}

void TEDIAutoConvert::EnableImportTimer(bool on) {
    if (importTimer_ && !on) {
        MainThread().StopTimer(*importTimer_);
        importTimer_.reset();
    } else if (on && !importTimer_) {
        const auto interval = std::chrono::seconds(std::max(1, Settings().Get(kEdiImportTimerIntervall)));
        importTimer_ = MainThread().StartTimer(interval, [this] { ImportTimerOnTimer(); });
    }
}

void TEDIAutoConvert::RestoreImportTimer() {
    EnableImportTimer(false);
    EnableImportTimer(Settings().Get(kEdiAutoConv));
}

void TEDIAutoConvert::DoInit() {
    store_.Open();
    RestoreImportTimer();
}

// The queue.

void TEDIAutoConvert::CheckEDIQueue() {
    if (bImportTimerProcActive_)
        return;
    bImportTimerProcActive_ = true;
    ProcessQueueStep(std::make_shared<Batch>());
}

/// One entry per call, and the next one posted, so that the engine's events are served in between.
void TEDIAutoConvert::ProcessQueueStep(const std::shared_ptr<Batch>& batch) {
    bool more = false;
    try {
        const OperationScope linked = SysWatch().LinkParallelOp(ediOp_.Get());
        const auto entry = queue_.peek();
        if (entry && !batch->retried.contains({entry->fileName, entry->fileGPID})) {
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
        more = false;
    }
    if (more && batch->budget > 0) {
        PostToSelf([this, batch] { ProcessQueueStep(batch); });
        return;
    }
    bImportTimerProcActive_ = false;
    if (more && queue_.peek()) // a batch is followed at once by the next while work remains
        PostToSelf([this] { CheckEDIQueue(); });
}

void TEDIAutoConvert::ProcessEntry(Batch& batch, const TEDIItemData& entry) {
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
    if (!Partners().UpdatePartnerInstance(batch.partner, entry.keyCode)) {
        SysWatch().Error(Format(Tr("Partner ID \"%s\" not found"), entry.keyCode));
        done();
        return;
    }
    TPartnerDB& partner = *batch.partner;
    ReceivedEdiFile file{.fileName = entry.fileName,
                         .partner = {partner.GetKeyCode(), partner.GetName()},
                         .fileGPID = entry.fileGPID,
                         .retry = entry.tries < 10};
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
    TEvalInResult result = TEvalInResult::eirError;
    {
        const OperationScope evalOp = SysWatch().BeginOperation("EvalIn", {}, entry.fileGPID);
        result = EvaluateIncomingMessage(file);
    }
    if (result == TEvalInResult::eirFileOpenError) {
        TEDIItemData retry = entry;
        ++retry.tries;
        queue_.put(retry); // behind the others: tried again at the next check
        batch.retried.insert({entry.fileName, entry.fileGPID});
    } else if (result == TEvalInResult::eirSuccess && entry.partnerType == TEDIPartnerType::eptEPS) {
        MoveFileToBackup(entry.fileName, "EPS_Received");
    } else if (result == TEvalInResult::eirSuccess && entry.partnerType == TEDIPartnerType::eptExternalEDI) {
        MoveFileToBackup(entry.fileName, "Backup");
    }
    done();
}

TEvalInResult TEDIAutoConvert::EvaluateIncomingMessage(const ReceivedEdiFile& file) {
    if (!MatchesMask(file.fileName.filename().native(), file.mask))
        return TEvalInResult::eirSuccess;
    EnableImportTimer(false);
    const ScopeExit restoreTimer([this] { RestoreImportTimer(); });
    store_.Inbox().BeginUpdate();
    const ScopeExit endUpdate([this] { store_.Inbox().EndUpdate(); });
    const ScopeExit finished([] { SysWatch().Status(Tr("Automatic EDI processing finished")); });
    exportedNames_.clear();

    std::unique_ptr<Stream> data;
    std::string openError;
    try {
        auto opened = std::make_unique<TFileStreamEx>(file.fileName, FileMode::Read);
        data = std::make_unique<MemoryStream>(opened->ReadAll());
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
    data = WithoutEbcdic(std::move(data), file.ebcdic);
    data->Seek(0);
    FilterOutcome outcome = TFilter::DoFilter(
        {.filterName = file.filterName, .sourceName = file.fileName.native(), .partner = file.partner.name}, *data);
    if (!outcome.Passes())
        return outcome.result == TScriptFilterResult::fiAbort ? TEvalInResult::eirError : TEvalInResult::eirSuccess;
    if (outcome.output)
        data = std::move(outcome.output);

    data = WithTypeMarks(std::move(data), file.partner.keyCode, name);
    TMessageContainer container;
    container.LoadFromStream(*data);
    if (!checks.Check(container, *data))
        return TEvalInResult::eirSuccess;
    SysWatch().Status(Format(Tr("Data identified as %s / %s"),
                             container.MessageClass() + (container.IsXML() ? " (XML)" : ""), container.MessageType()),
                      1);
    SysWatch().Status(Tr("Adding message to archive and inbox"), 1);
    TMsgListItem* entry = AddToDatabase(*data, file.partner.keyCode, TEDIViewMode::evmInbox, &container);
    if (!entry) {
        SysWatch().Error(Tr("Adding message reference to inbox failed"));
        // A full disk or a damaged table must not cost the file: it is tried again, as one that could not be opened.
        return store_.Archive().LastStoreFailedLocally() && file.retry ? TEvalInResult::eirFileOpenError
                                                                       : TEvalInResult::eirSuccess;
    }
    entry->SetActionExtra(TActionKind::source, name);
    data->Seek(0);
    const auto* memory = dynamic_cast<const MemoryStream*>(data.get());
    const Bytes copied = memory ? Bytes() : data->ReadAll();
    EvaluateMessages(container, *entry, file, memory ? BytesView(memory->Data()) : BytesView(copied));
    return TEvalInResult::eirSuccess;
}

void TEDIAutoConvert::EvaluateMessages(TMessageContainer& container, TMsgListItem& entry, const ReceivedEdiFile& file,
                                       BytesView received) {
    const std::string extra = PartnerAndFile(file.partner.name, file.fileName);
    const bool readsStructure = ChecksReceivedStructure(container.MessageClass()) && !container.IsXML();
    std::set<std::string> unchecked;
    for (int j = 0; j < container.GetCount(); ++j) {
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
            SysWatch().Error(Format(Tr("Fatal error: No message class found for identified type (%s)"), type), 0,
                             extra);
            return;
        }
        // Its structure is reported once, by the first reader, or else read for that alone.
        std::optional<StructureReportScope> structure;
        if (readsStructure)
            structure.emplace(file.fileName.filename().native(), received, container.MsgOrigin(), extra);
        for (const MessageTypeClass& msgClass : classes)
            if (auto instance = TMessageTypeList::CreateInstanceOf(type, msgClass))
                Print(*instance, *container.GetMsgStream(), item, file.procOpts, true, file.partner);
        try {
            ExportMessage(*container.GetMsgStream(), file.partner, item, type, container.EdifactUNG(),
                          file.fileName.filename().native());
        } catch (const std::exception& error) {
            item->SetAction(TActionKind::exportState, EXPORTSTATE_FAILED, Now());
            SysWatch().Error(Tr("Error: ") + error.what(), 0, extra);
        }
        if (structure && !structure->HasRead())
            ArrivalChecks::ReadStructure(container, unchecked);
    }
}

bool TEDIAutoConvert::MoveFileToBackup(const Path& fileName, std::string_view subFolder) {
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
