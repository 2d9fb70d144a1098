/*
 * Reads a protocol file on a background thread, builds jobs in the shared job list from its lines
 * and reports what changed. The thread feeds elements to a builder, which holds the list's write
 * lock for a batch of lines, treats a line as an engine event or an operation-log line, and
 * creates, changes or merges jobs accordingly. Notices collect meanwhile, and go out once the
 * batch has ended and the lock is released. Transfers and their acknowledgements may come in
 * either order and in different jobs, so a shared receipt table matches them by file id. The last
 * batch is flushed before the closing callback.
 */
#include "transferlog/analysis/log_reader.h"

#include "common/oplog/message_data.h"
#include "common/oplog/sys_watch.h"
#include "common/transfer/transport.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/error.h"
#include "platform/format.h"

namespace qx5::analysis {
namespace {

using Code = TLoadNotice::Code;

/// Some milliseconds of reading: the window waits no longer for the jobs, and the lock changes hands seldom.
constexpr int kLinesPerBatch = 1000;

constexpr int Type(TSWMessageType type) {
    return static_cast<int>(type);
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Any transport that is not listed counts as ISDN, so `ctUnknown` remains only on a job that has
// had no 'A' event with at least three fields. ApplyTransferEnd depends on that difference.
TChannelType ChannelOf(std::string_view transport) {
    switch (StringToL3Type(transport)) {
    case TL3Type::l3tTCPIP: return TChannelType::ctOFTP_TCP;
    case TL3Type::l3tTLS: return TChannelType::ctOFTP2;
    case TL3Type::l3tSFTP: return TChannelType::ctSFTP;
    case TL3Type::l3tAS2: return TChannelType::ctAS2;
    case TL3Type::l3tFTP: return TChannelType::ctFTP;
    default: return TChannelType::ctOFTP_ISDN;
    }
}

bool IsOftpChannel(TChannelType channel) {
    return channel == TChannelType::ctOFTP_ISDN || channel == TChannelType::ctOFTP_TCP ||
           channel == TChannelType::ctOFTP2;
}

/// The words with which the first field of an error event begins: a plain failure or one of a file.
bool IsErrorEvent(std::string_view text) {
    // The bar belongs to each word, so that only a complete first field matches: "Error|x" does,
    // "Errors|x" does not.
    for (const std::string_view word : {"Error|", "FileError|", "FileRejected|", "FileSizeError|"})
        if (StartsWithText(text, word))
            return true;
    return false;
}

// Blanks around the digits are allowed; text that is no number gives 0 instead of an exception, so
// callers see an id or a size of 0.
std::int64_t Number(std::string_view text) {
    return StrToInt64Def(Trim(std::string(text)), 0);
}

} // namespace

// An entry holds either the job that transferred the file or a receipt that came before the
// transfer was known. If a receipt logged in job 20 waits for file 7, AddFile(7, 12) hands it out
// and leaves job 12 in its place. A file that already has a job keeps that first one, and nothing
// is returned.
std::optional<TFileXERPList::Receipt> TFileXERPList::AddFile(TGPID file, TGPID job) {
    const auto [place, isNew] = files_.try_emplace(file, job);
    if (isNew || std::holds_alternative<TGPID>(place->second))
        return std::nullopt;
    // Copied before the entry is overwritten: assigning the job id destroys the receipt held in
    // the same variant.
    const Receipt receipt = std::get<Receipt>(place->second);
    place->second = job;
    return receipt;
}

// Changes nothing when the file has an entry: the first waiting receipt stays, and so does a known
// job.
void TFileXERPList::AddxERP(TGPID file, const Receipt& receipt) {
    files_.try_emplace(file, receipt);
}

// A file for which only a receipt waits counts as unknown here, just like one without an entry.
std::optional<TGPID> TFileXERPList::GetFile(TGPID file) const {
    const auto found = files_.find(file);
    if (found == files_.end() || !std::holds_alternative<TGPID>(found->second))
        return std::nullopt;
    return std::get<TGPID>(found->second);
}

// The fields are views into `text`, so they are valid only while the line lives and until the next
// Split. There is one field more than there are bars: "a|b|" gives "a", "b" and "", and an empty
// text gives one empty field.
void TJobBuilder::Split(std::string_view text) {
    fields_.clear();
    for (std::size_t start = 0;;) {
        const std::size_t bar = text.find('|', start);
        fields_.push_back(text.substr(start, bar == text.npos ? text.npos : bar - start));
        if (bar == text.npos)
            return;
        start = bar + 1;
    }
}

// The callback refers to the batch's Writer and must not outlive it. It renames through the lock
// already held; asking the list for a second Writer on this thread would block on the first.
TProtocolPartnerList::Rekey TJobBuilder::Rekey(TJobList::Writer& jobs) {
    return [&jobs](const std::string& old, const std::string& now) { jobs.ChangePartnerID(old, now); };
}

void TJobBuilder::Add(const ProtocolElement& line) {
    // The first line of a batch takes the write lock, and Flush gives it back; all lines between
    // share it.
    if (!batch_)
        batch_.emplace(p_.jobs.Write());
    Result result;
    TGPID jobId = 0;
    try {
        if (line.nodeType == TProtocolNodeType::pnJobEvent)
            AddJobEvent(*batch_, line, result, jobId);
        else
            AddSWEvent(*batch_, line, result, jobId);
        if (result.code)
            Notify({.code = *result.code, .flags = result.flags, .job = jobId});
    } catch (const std::exception&) {
        // A line that throws does not end the load. What it changed before the throw stays in the
        // jobs, this notice replaces its own, and it still counts towards the batch.
        Notify({.code = Code::ErrorText, .text = Format(Tr("Error opening \"%s\""), fileName_)});
    }
    if (++batchLines_ >= kLinesPerBatch)
        Flush();
}

// Folds the notices of a batch so that the window handles few for one job. Two JobChanged notices
// for job 5 become one with both sets of flags, and anything after its NewJob is dropped. Error
// texts are not folded, and a removal keeps its place in the order.
void TJobBuilder::Notify(TLoadNotice notice) {
    if (notice.code == Code::ErrorText) {
        pending_.push_back(std::move(notice));
        return;
    }
    if (notice.code == Code::RemoveJob) {
        pendingOfJob_.erase(notice.job); // a job of that id that comes later is another one
        pending_.push_back(std::move(notice));
        return;
    }
    const auto [at, first] = pendingOfJob_.try_emplace(notice.job, pending_.size());
    if (!first) {
        // The window reads the job when it handles the notice, after the batch: the earlier notice shows it all.
        TLoadNotice& earlier = pending_[at->second];
        if (earlier.code == Code::NewJob)
            return;
        if (notice.code == Code::JobChanged) {
            earlier.flags |= notice.flags;
            return;
        }
        // A NewJob that follows a JobChanged is appended rather than folded, and from here on
        // later notices are compared with it.
        at->second = pending_.size();
    }
    pending_.push_back(std::move(notice));
}

void TJobBuilder::Flush() {
    // The lock goes first, since the receiver of a notice reads the job through a Reader and would
    // otherwise wait for this batch.
    batch_.reset();
    batchLines_ = 0;
    // The map holds positions in `pending_`, so both must be emptied together; a position left
    // over would point into the next batch's notices.
    pendingOfJob_.clear();
    for (TLoadNotice& notice : std::exchange(pending_, {}))
        notify_(std::move(notice));
}

bool TJobBuilder::Merge(TJobList::Writer& jobs, TGPID into, TGPID merged, bool prepend) {
    if (into == merged)
        return false; // a job named as its own partner in a join stays as it is
    TJobItem* target = jobs.GetJob(into);
    TJobItem* source = jobs.GetJob(merged);
    if (!target || !source)
        return false;
    target->LinkJob(*source, prepend);
    // The window hears of the removal only if it was told of the job before. The source must live
    // until LinkJob has taken its messages, hence the deletion comes last.
    if (source->Added())
        Notify({.code = Code::RemoveJob, .job = merged});
    jobs.DeleteJob(merged);
    return true;
}

void TJobBuilder::AddJobEvent(TJobList::Writer& jobs, const ProtocolElement& line, Result& result, TGPID& jobId) {
    const char letter = static_cast<char>(line.eventType);
    if (letter == 'R') {
        Split(line.text);
        if (fields_.size() >= 3 && !line.idChain.empty())
            p_.sources.AddGPIDSource(line.idChain.front(), std::string(fields_[2]));
    }
    if (letter == 'J') {
        // The surviving job's id is the last field, or the whole text without a bar: "x|4711"
        // gives 4711. After a successful merge the line itself is not stored and gives no further
        // notice; otherwise it goes on as an ordinary event of its job.
        const std::size_t bar = line.text.rfind('|');
        const TGPID survivor = Number(bar == std::string::npos ? line.text : line.text.substr(bar + 1));
        if (Merge(jobs, survivor, line.GetJobID(), false))
            return;
    }
    // A line without a job id goes to the collecting job of its day, found by its time.
    jobId = line.GetJobID() != 0 ? line.GetJobID() : p_.spans.GetMiscJobID(line.dateTime);
    TJobItem* job = jobs.GetJob(jobId);
    if (job) {
        const bool newIds = jobs.Job_AddMsg(*job, line.text, letter, line.idChain, line.dateTime, line.partner);
        // An operation-log line may have created the job as another kind; its first engine event
        // settles it.
        job->SetJobType(TJobType::jtOdetteJob);
        result.flags = ApplyOdetteEvent(jobs, *job, line);
        // A closed connection adds little more to its job; a protocol holds some hundred thousand of them.
        if (letter == 'Y' || letter == 'Z')
            job->Compact();
        if (job->Added() && result.flags != 0)
            result.code = Code::JobChanged;
        if (newIds && !job->Added()) {
            result = {Code::NewJob, 0};
            job->SetAdded();
        }
        return;
    }
    job = &jobs.Add(std::make_unique<TJobItem>(TJobType::jtOdetteJob, line.dateTime, jobId, line.partner));
    jobs.Job_AddMsg(*job, line.text, letter, line.idChain, line.dateTime, line.partner);
    // The returned flags are not needed: NewJob makes the window read the whole job.
    ApplyOdetteEvent(jobs, *job, line);
    result = {Code::NewJob, 0};
    job->SetAdded();
}

void TJobBuilder::AddSWEvent(TJobList::Writer& jobs, const ProtocolElement& line, Result& result, TGPID& jobId) {
    if (StartsWithText(line.swOp, "OdetteJob|"))
        return; // the same events stand in the engine's own lines
    const int type = line.swMsgType;
    const bool isJobStart = StartsWithText(line.text, "JOB|");
    const bool isSendJob = StartsWithText(line.text, "EPSSENDJOB|");
    // Texts that begin with one of these three words describe a job, so they are not recorded as
    // the source of an id.
    if (type == Type(TSWMessageType::smtNewGPID) && !isJobStart && !isSendJob && !StartsWithText(line.text, "SJOB|") &&
        !line.idChain.empty())
        p_.sources.AddGPIDSource(line.idChain.front(), line.text);
    // Here the whole text is the surviving job's id, and the merged messages go in front, whereas
    // a 'J' event adds them behind.
    if (type == Type(TSWMessageType::smtNewLinkedGPID) && Merge(jobs, Number(line.text), line.GetJobID(), true))
        return;
    if (type == Type(TSWMessageType::smtAction) && !line.partner.empty() && StartsWithText(line.text, "partner=")) {
        const auto change = p_.partners.AddPartner(line.partner, line.text.substr(8), Rekey(jobs));
        if (change != TProtocolPartnerList::Change::None) {
            result.flags |= change == TProtocolPartnerList::Change::Added ? jcPartner : jcRenamed;
            result.code = Code::JobChanged;
        }
    }
    jobId = line.GetJobID() != 0 ? line.GetJobID() : p_.spans.GetMiscJobID(line.dateTime);
    TJobItem* job = jobs.GetJob(jobId);
    if (job) {
        if (jobs.Job_AddSWMsg(*job, line.text, type, line.idChain, line.dateTime, line.swOp) && !job->Added()) {
            result = {Code::NewJob, 0};
            job->SetAdded();
        }
    } else {
        // The order of the tests decides. An operation with "PrepareJob" makes an OFTP job even if
        // "|EPSSEND|" also occurs in it. For a job start the text names the partner in place of
        // the line: "JOB|x|P1" gives P1 and an outgoing session, "EPSSENDJOB|P1" gives P1 for an
        // EPS sending.
        TJobType kind = TJobType::jtSWEvent;
        std::string partner = line.partner;
        bool outgoing = false;
        if (Contains(line.swOp, "PrepareJob") || Contains(line.swOp, "PREPROC")) {
            kind = TJobType::jtOdetteJob;
        } else if (type == Type(TSWMessageType::smtNewGPID) && isJobStart) {
            Split(line.text);
            kind = TJobType::jtOdetteJob;
            partner = fields_.size() >= 3 ? std::string(fields_[2]) : "";
            outgoing = true;
        } else if (type == Type(TSWMessageType::smtNewGPID) && isSendJob) {
            Split(line.text);
            kind = TJobType::jtEPSSend;
            partner = fields_.size() >= 2 ? std::string(fields_[1]) : "";
        } else if (Contains(line.swOp, "|EPSSEND|")) {
            kind = TJobType::jtEPSSend;
        } else if (Contains(line.swOp, "|EPSTIMER|") || Contains(line.swOp, "_EPSTIMER|")) {
            kind = TJobType::jtEPSTimer;
        }
        job = &jobs.Add(std::make_unique<TJobItem>(kind, line.dateTime, jobId, partner));
        if (outgoing)
            job->OdetteJob().ojt = TOJType::ojtOutgoing;
        jobs.Job_AddSWMsg(*job, line.text, type, line.idChain, line.dateTime, line.swOp);
        result = {Code::NewJob, 0};
        job->SetAdded();
    }
    if (job->PartnerID().empty() && (Contains(line.swOp, "|EvalIn|") || Contains(line.swOp, "|EvalOut|")) &&
        line.text.starts_with("Partner: ")) {
        job->SetPartnerID(p_.partners.PartnerToID(line.text.substr(9)));
        result = {Code::JobChanged, jcPartner};
    }
    // The marks are set whatever else the line did: a job whose first line is an error shows it.
    const bool isError = type == Type(TSWMessageType::smtError);
    // SetMark stands before the test of `result.code` on purpose: the other way round, a line that
    // already has a notice would leave the job unmarked.
    if ((isError || type == Type(TSWMessageType::smtWarning)) &&
        job->SetMark(isError ? TMsgTypeClass::mtcError : TMsgTypeClass::mtcWarning) && !result.code)
        result = {Code::JobChanged, jcFirstMark};
}

// Applies what the event's letter means to the job and returns flags for what the window must
// redraw; 0 means that nothing visible changed. Marks give a flag only the first time each is set.
int TJobBuilder::ApplyOdetteEvent(TJobList::Writer& jobs, TJobItem& job, const ProtocolElement& line) {
    const auto mark = [&](TMsgTypeClass which) { return job.SetMark(which) ? jcFirstMark : 0; };
    auto& odette = job.OdetteJob();
    switch (static_cast<char>(line.eventType)) {
    case 'A':
        Split(line.text);
        if (fields_.size() >= 3)
            job.SetChannelType(ChannelOf(fields_[2]));
        if (fields_.empty())
            return 0;
        odette.ojt = fields_[0] == "Out" ? TOJType::ojtOutgoing : TOJType::ojtIncoming;
        return jcDirection;
    case 'B': {
        if (job.PartnerID().empty())
            job.SetPartnerID(line.partner);
        const auto change = p_.partners.AddPartner(job.PartnerID(), line.text, Rekey(jobs));
        return change == TProtocolPartnerList::Change::Added     ? jcPartner
               : change == TProtocolPartnerList::Change::Renamed ? jcRenamed
                                                                 : 0;
    }
    case 'C': return ApplyReceipt(jobs, job, line, false, true);
    case 'M': return ApplyReceipt(jobs, job, line, true, true);
    case 'D': return mark(TMsgTypeClass::mtcError) | ApplyReceipt(jobs, job, line, false, false);
    case 'N': return ApplyReceipt(jobs, job, line, true, false);
    case 'E':
    case 'I':
        if (IsErrorEvent(line.text))
            return mark(TMsgTypeClass::mtcError);
        if (StartsWithText(line.text, "Warning|"))
            return mark(TMsgTypeClass::mtcWarning);
        return 0;
    // Reached only when AddJobEvent could not merge the job, for example because the survivor is
    // not in the list. The job then stays and is shown as a link.
    case 'J': odette.ojt = TOJType::ojtLink; return jcDirection;
    case 'L':
        // The number of fields is tested first: "Warning|a|b|c|d" is a warning, but "Warning|a" is
        // too short and counts as an error.
        Split(line.text);
        if (fields_.size() < 5 || SameText(fields_[0], "Error"))
            return mark(TMsgTypeClass::mtcError);
        return SameText(fields_[0], "Warning") ? mark(TMsgTypeClass::mtcWarning) : 0;
    case 'O':
    case 'P': return ApplyTransferEnd(job, line);
    case 'R':
    case 'S': {
        const bool receiving = line.eventType == JobEvent::JOBEV_StartReceive;
        Split(line.text);
        if (fields_.size() < 3)
            return 0;
        TFileItem& file = odette.AddFile(std::string(fields_[2]),
                                         receiving ? TFileDirection::fdIncoming : TFileDirection::fdOutgoing);
        file.SetVirtualName(fields_[1]);
        file.status = TFileStatus::fsError; // until the transfer ends
        file.gpid = line.idChain.empty() ? 0 : line.idChain.front();
        // The later fields are optional, so each is tested by itself; a shorter line leaves the
        // file without them.
        if (fields_.size() > 5)
            file.SetSfidOrig(fields_[5]);
        if (fields_.size() > 6)
            file.SetSfidDest(fields_[6]);
        if (receiving && fields_.size() > 7)
            file.SetDesc(fields_[7]);
        if (receiving && line.partner != job.PartnerID() &&
            p_.partners.AddPartner(line.partner, {}, Rekey(jobs)) == TProtocolPartnerList::Change::Added)
            return jcFiles | jcNewKeyCode;
        return jcFiles;
    }
    default: return 0;
    }
}

// Looks for the file in this job first, then in the job that the receipt table names as its
// transferrer. `eerp` tells a positive acknowledgement from a negative one; `sent` decides whether
// a receipt without a known file is kept until ApplyTransferEnd asks for it.
int TJobBuilder::ApplyReceipt(TJobList::Writer& jobs, TJobItem& job, const ProtocolElement& line, bool eerp,
                              bool sent) {
    // The chain begins with the file's id and ends with the job's; a single id names no file apart
    // from the job.
    if (line.idChain.size() < 2)
        return 0;
    const TGPID fileId = line.idChain.front();
    TFileItem* file = job.OdetteJob().GetFileByGPID(fileId);
    const bool own = file != nullptr;
    if (!file)
        if (const auto transferred = p_.receipts.GetFile(fileId))
            if (TJobItem* other = jobs.GetJob(*transferred))
                file = other->OdetteJob().GetFileByGPID(fileId);
    if (!file) {
        if (sent)
            p_.receipts.AddxERP(fileId, {line.dateTime, job.ID(), eerp});
        return 0;
    }
    file->eerpSuccess = eerp;
    file->eerpDate = line.dateTime;
    if (!own)
        file->eerpJob = job.ID();
    p_.receipts.RemoveFile(fileId);
    return own ? jcFiles : 0;
}

int TJobBuilder::ApplyTransferEnd(TJobItem& job, const ProtocolElement& line) {
    const bool receiving = line.eventType == JobEvent::JOBEV_EndReceive;
    Split(line.text);
    const bool failed = receiving ? line.text.starts_with("Error") : StartsWithText(line.text, "Error|");
    // A failed sending puts its reason before the names: Error|reason|virtual|local|date.
    const std::size_t nameField = !receiving && failed ? 3 : 2;
    // The local name is the key under which the 'R' or 'S' event added the file. An end whose
    // start was not seen finds nothing and changes nothing.
    TFileItem* file = fields_.size() > nameField ? job.OdetteJob().GetFile(std::string(fields_[nameField])) : nullptr;
    if (!file)
        return 0;
    // A last field of "0" marks an empty transfer as failed, for receiving on any channel but for
    // sending only over OFTP. A sending over SFTP that ends in "|0" therefore still succeeds.
    const bool empty = !fields_.empty() && fields_.back() == "0" && (receiving || IsOftpChannel(job.ChannelType()));
    if (failed || empty) {
        file->status = TFileStatus::fsError;
        job.SetMark(TMsgTypeClass::mtcError);
        return jcFiles | jcFirstMark;
    }
    file->status = TFileStatus::fsSuccess;
    if (fields_.size() > 4)
        file->size = Number(fields_[4]);
    // Only a successful transfer is entered in the receipt table. From then on a receipt in
    // another job finds the file, and one that came earlier is applied now.
    if (!line.idChain.empty())
        if (const auto receipt = p_.receipts.AddFile(line.idChain.front(), job.ID())) {
            file->eerpSuccess = receipt->success;
            file->eerpDate = receipt->date;
            file->eerpJob = receipt->job;
        }
    return jcFiles;
}

// The thread may run before this constructor returns, so `thread_` has to be declared after
// `setup_` and every other member that Execute uses.
TLogReader::TLogReader(Setup setup)
    : setup_(std::move(setup)), thread_([this](std::stop_token stop) { Execute(std::move(stop)); }) {}

// Only asks for the end. Execute notices it before the next element, then still flushes the last
// batch and calls `finished` with `complete` false.
TLogReader::~TLogReader() {
    thread_.request_stop();
}

void TLogReader::Execute(std::stop_token stop) {
    TJobBuilder builder(*setup_.protocol, setup_.notify, setup_.file.string());
    TProtocolSAXReader reader(
        [&](const ProtocolElement& element) {
            if (stop.stop_requested())
                return false;
            builder.Add(element);
            return true;
        },
        false);
    reader.SetOnDamage([&](std::int64_t offset) {
        builder.Flush(); // told in the order of the lines
        if (!stop.stop_requested())
            setup_.notify({.code = TLoadNotice::Code::ErrorText,
                           .text = Format(Tr("Unreadable protocol line at byte %d of \"%s\" skipped"), offset,
                                          setup_.file.string())});
    });
    // The protocol reader tells its progress in the operation log, below this load's own operation.
    const auto operation = SysWatch().BeginOperation("PROTLOAD");
    std::int64_t steps = 0;
    // Declared after `steps` and `operation`, so it is destroyed before them and the hook cannot
    // touch a counter that is gone.
    const Subscription progress = SysWatch().RegisterHookProc(
        operation.Get(),
        {TSWMessageType::smtProgressInit, TSWMessageType::smtProgressTo, TSWMessageType::smtProgressMax},
        [&](const TSWMessageData& message) {
            if (!setup_.progress || stop.stop_requested())
                return;
            const auto* value = std::get_if<std::int64_t>(&message.extraData);
            if (message.messageType == TSWMessageType::smtProgressInit)
                steps = value ? std::max<std::int64_t>(*value, 0) : 0;
            // With an Init of 200, the calls are (0, 200) for Init, (50, 200) for a To of 50 and
            // (200, 200) for Max. A To of 250 is cut to 200, and a To without a number reports 0.
            const std::int64_t position = message.messageType == TSWMessageType::smtProgressTo && value ? *value
                                          : message.messageType == TSWMessageType::smtProgressMax       ? steps
                                                                                                        : 0;
            setup_.progress(std::min(position, steps), steps);
        });
    bool complete = false;
    // If loading throws, this stays the offset at which the load began, so `finished` reports no
    // progress in the file.
    std::int64_t next = setup_.offset;
    try {
        reader.Load(setup_.file, setup_.offset);
        // A stop request makes the load incomplete even if it came after the last line was read.
        complete = !stop.stop_requested();
        next = reader.StreamSize();
    } catch (const std::exception& error) {
        if (!stop.stop_requested())
            setup_.notify({.code = TLoadNotice::Code::ErrorText,
                           .text = Format(Tr("Error opening \"%s\":\r\n%s"), setup_.file.string(), error.what())});
    }
    // Hands out the notices of the last, partly filled batch and releases the write lock, so that
    // `finished` comes after all of them and may read the jobs.
    builder.Flush();
    if (setup_.finished)
        setup_.finished(next, complete);
}

} // namespace qx5::analysis
