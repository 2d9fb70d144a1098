/*
 * Turns the callbacks of a protocol client into rows for connections, files, receipts and errors.
 * Handlers wires the callbacks up, and each handler asks the client for the current event's job,
 * connection and time. Connections with a job keep their state in rows_.protReferences, shared
 * with OpLogView, from PrBeginConnection until DeletePrReference sets the final mark and erases
 * it. Connections with job 0 use rows_.errReferences, keyed by connection, and end as one line
 * among the general messages. Texts for a job are added to its partner row and cloned to its time
 * row.
 */
#include "gui/status/protocol_view.h"

#include "common/errors/oftp_errors.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/format.h"
#include "platform/text_match.h"

namespace qx5 {
namespace {

bool IsOftp(TL3Type type) {
    return type == TL3Type::l3tISDN || type == TL3Type::l3tTCPIP || type == TL3Type::l3tTLS;
}

// The text goes in parentheses, so "timeout" gives "Connection closed (timeout)"; an empty text
// brings no parentheses.
std::string ConnectionClosed(const std::string& text) {
    return Format(Tr("Connection closed") + std::string(" %s"), text.empty() ? std::string() : "(" + text + ")");
}

} // namespace

ProtocolView::ProtocolView(StatusRows& rows) : rows_(rows), general_(rows) {}

// Destroys the client while the other members still exist, since its handlers capture this and use
// them.
ProtocolView::~ProtocolView() {
    Stop();
}

// The handlers are in place before the replay is requested, so replayed events take the same path
// as live ones.
void ProtocolView::Start() {
    client_ = std::make_unique<TProtocolClient>(Handlers());
    client_->RequestReplay();
}

// EventTime, Connection and Job dereference client_, so they must not be called after this until
// Start has run again.
void ProtocolView::Stop() {
    client_.reset();
}

TScreenEvents ProtocolView::Handlers() {
    TScreenEvents events;
    events.name = "Screen Protocol";
    events.OnBeginConnection = [this](const ConnectionBegin& begin) { PrBeginConnection(begin); };
    events.OnBeginSession = [this] { PrBeginSession(); };
    events.OnEndConnection = [this] { PrEndConnection(); };
    events.OnWriteLn = [this](const std::string& text) { PrWriteLn(text); };
    events.OnStartSendingFile = [this](const FileStart& file) { PrStartSend(file); };
    events.OnStartReceivingFile = [this](const FileStart& file) { PrStartReceive(file); };
    // Both directions share one handler, which learns the direction from currFileIncoming as set
    // when the file started. The second argument is ignored.
    events.OnEndSendingFile =
        events.OnEndReceivingFile = [this](bool success, int) { PrFileTransferFinished(success); };
    events.OnSendingEERP = [this](const ReceiptInfo& receipt) { PrReceipt(receipt, false, false); };
    events.OnReceivingEERP = [this](const ReceiptInfo& receipt) { PrReceipt(receipt, false, true); };
    events.OnSendingNERP = [this](const ReceiptInfo& receipt) { PrReceipt(receipt, true, false); };
    events.OnReceivingNERP = [this](const ReceiptInfo& receipt) { PrReceipt(receipt, true, true); };
    events.OnInternalError = [this](const InternalErrorInfo& error) { PrInternalError(error); };
    events.OnExternalError = [this](const ExternalErrorInfo& error) { PrExternalError(error); };
    events.OnListenStateChange = [this](const ListenStateInfo& listener) {
        general_.ListenStateChanged(EventTime(), listener);
    };
    events.OnJobsJoined = [this](const JobsJoinedInfo& joined) { PrJobsJoined(joined); };
    events.OnDeleteJobEntry = [this](const std::string& keyCode, TGPID job) { PrDeleteJobEntry(keyCode, job); };
    events.OnInterfaceError = [this](const InterfaceErrorInfo& error) { general_.InterfaceError(EventTime(), error); };
    // Rows of a replay are appended, and each node is put in order once at its end.
    events.OnBeginRead = [this] {
        rows_.Model().BeginUpdate();
        rows_.Model().SetSortingBlocked(true);
    };
    events.OnEndRead = [this] {
        // Undoes the steps of OnBeginRead in reverse order, with the sort in between, so that
        // sorting falls inside the same update bracket.
        rows_.Model().SetSortingBlocked(false);
        rows_.Model().SortAll();
        rows_.Model().EndUpdate();
    };
    return events;
}

DateTime ProtocolView::EventTime() const {
    return client_->TransmissionDateTime();
}

int ProtocolView::Connection() const {
    return client_->ConnectionID();
}

TGPID ProtocolView::Job() const {
    return client_->JobID();
}

// Job 0 means that no job is known and gives null, as does a job without a reference. The pointer
// leads into the map and must not be used once DeletePrReference or PrDeleteJobEntry has erased
// the entry.
TProtReference* ProtocolView::Reference() {
    const auto found = rows_.protReferences.find(Job());
    return Job() != 0 && found != rows_.protReferences.end() ? &found->second : nullptr;
}

// The partner row is the source of the clone: if it is gone, nothing is added, even if the time
// row is still there.
void ProtocolView::AddJobMessage(TProtReference& job, const std::string& caption, const std::string& info, int span,
                                 bool multiLine) {
    const RowRef partnerRow = job.jobItem_Partner.lock();
    if (!partnerRow)
        return;
    const RowRef row = rows_.AddMessage(*partnerRow, caption, info, EventTime(), span, multiLine);
    if (const RowRef timeRow = job.jobItem_Time.lock())
        rows_.Model().AddClone(*timeRow, *row);
}

void ProtocolView::MarkJobRows(TProtReference& job, Ico mark, std::size_t slot) {
    // The time row shares the partner row's content only through its data, so both are marked.
    SetMark(rows_.Model(), job.jobItem_Partner, mark, slot);
    SetMark(rows_.Model(), job.jobItem_Time, mark, slot);
}

void ProtocolView::PrBeginConnection(const ConnectionBegin& begin) {
    const std::string keyCode = client_->GetPartnerKeyCode();
    if (Job() == 0) {
        // Just the number is of use later: PrExternalError adds the error text to this entry, and
        // PrEndConnection shows both and erases it.
        TProtReference job;
        job.num = begin.partnerNum;
        job.incomingCall = begin.incoming;
        rows_.errReferences[Connection()] = std::move(job);
        return;
    }
    // A job that connects again finds its old reference and goes on with it. Its error and warning
    // flags are reset, but the file counts are not: two files sent in the first connection and one
    // in the second make three.
    const auto [found, created] = rows_.protReferences.try_emplace(Job());
    TProtReference& job = found->second;
    job.num = begin.partnerNum;
    // An empty key code does not replace one that the operation log has already supplied.
    if (!keyCode.empty())
        job.keyCode = keyCode;
    job.incomingCall = begin.incoming;
    if (!created) {
        job.error = false;
        job.warnings = false;
    }
    job.connectionRunning = true;
    job.l3Type = begin.l3Type;

    const RowRef partnerRow = rows_.GetJobItem({.id = Job(),
                                                .parent = rows_.GetPartnerItem(keyCode, rows_.Partner()),
                                                .time = EventTime(),
                                                .connection = Connection()});
    job.jobItem_Partner = partnerRow;
    // Held as a shared pointer because the time row below is given the same object.
    const std::shared_ptr<TItemData_Job> data = std::dynamic_pointer_cast<TItemData_Job>(partnerRow->Content().data);
    data->incall = begin.incoming;
    data->number = job.num;
    data->ownNumber = begin.ownNum;
    data->keyCode = keyCode;
    data->l3Type = begin.l3Type;

    // The own number is named if it is known and the setting asks for it, and this test comes
    // before the one for a known partner. The connection type is named just for an incoming call
    // without a key code.
    std::string text;
    if (!begin.incoming)
        text = Format(Tr("Outgoing to: %s"), begin.partnerNum);
    else if (!begin.ownNum.empty() && Settings().Get(kCheckAllNumbers))
        text = Format(Tr("Incoming from: %s to: %s"), begin.partnerNum, begin.ownNum);
    else if (!keyCode.empty())
        text = Format(Tr("Incoming from: %s"), begin.partnerNum);
    else
        text = Format(Tr("Incoming %s connection from: %s"), L3TypeToString(begin.l3Type), begin.partnerNum);

    const RowRef leaf = rows_.Model().Add(*partnerRow, {.caption = text, .span = 2});
    const RowRef timeRow = rows_.GetJobItem(
        {.id = Job(), .parent = rows_.Time(), .data = data, .time = EventTime(), .connection = Connection()});
    job.jobItem_Time = timeRow;
    rows_.Model().AddClone(*timeRow, *leaf);
    const Ico image = begin.incoming ? Ico::incoming : Ico::outgoing;
    for (const WeakRow& row : {job.jobItem_Partner, job.jobItem_Time})
        if (const RowRef held = row.lock())
            rows_.Model().Update(*held, [&](RowContent& content) {
                content.image = image;
                // Replaces the mark left by an earlier connection, whereas OpLogView::NewJob keeps
                // an existing one.
                content.marks[0] = Ico::active;
            });
}

// Moves a job from the unknown partner to its real one once the key code is known. If the row sits
// elsewhere or the key code is still empty, nothing happens, so it can be called for any job.
void ProtocolView::MovePartnerEntry(TProtReference& job) {
    const std::string keyCode = client_->GetPartnerKeyCode();
    const RowRef row = job.jobItem_Partner.lock();
    // This copy keeps the node alive while RemoveIfEmpty drops rows_.unknownPartner and removes
    // the node from the model.
    const RowRef unknown = rows_.unknownPartner;
    if (!row || keyCode.empty() || !unknown || row->Parent() != unknown.get())
        return;
    TreeRow& target = rows_.GetPartnerItem(keyCode, rows_.Partner());
    const TGPID id = row->Data<TItemData_Job>()->jobId;
    // The jobs maps of both nodes have to change along with the tree, or the old node would still
    // list the job.
    unknown->Data<TItemData_Jobs>()->jobs.erase(id);
    target.Data<TItemData_Jobs>()->jobs[id] = row;
    rows_.Model().Move(*row, target);
    RemoveIfEmpty(*unknown);
}

void ProtocolView::RemoveIfEmpty(TreeRow& partner) {
    if (!partner.Children().empty())
        return;
    // Cleared along with the node, so that rows_ does not go on holding a node that has left the
    // tree.
    if (rows_.unknownPartner.get() == &partner)
        rows_.unknownPartner.reset();
    rows_.Model().Remove(partner);
}

// The key code may have become known since the connection began, so the row is moved first and the
// key code stored again. sessionEstablished later decides between an ok and an error mark when no
// error or warning was recorded.
void ProtocolView::PrBeginSession() {
    TProtReference* job = Reference();
    if (!job)
        return;
    MovePartnerEntry(*job);
    job->sessionEstablished = true;
    if (const std::string keyCode = client_->GetPartnerKeyCode(); !keyCode.empty())
        job->keyCode = keyCode;
    if (const RowRef row = job->jobItem_Partner.lock()) {
        row->Data<TItemData_Job>()->keyCode = client_->GetPartnerKeyCode();
        // The data was written directly and not through Model().Update, so the model has to be
        // told.
        rows_.Model().Changed(*row);
    }
    AddJobMessage(*job, Tr("Connection established"), {}, 2, false);
}

// connectionRunning must be cleared first, because DeletePrReference leaves a running job alone.
// The counts are shown before that call as well, since it may erase the entry that job points to.
void ProtocolView::PrEndConnection() {
    if (Job() != 0) {
        if (TProtReference* job = Reference()) {
            job->connectionRunning = false;
            ShowFileCounts(*job);
            // A job that is retried keeps its reference, so that its next connection goes on in the same rows.
            if (!StatusRows::JobExists(Job()))
                DeletePrReference(Job());
        }
        return;
    }
    const auto found = rows_.errReferences.find(Connection());
    if (found == rows_.errReferences.end())
        return;
    general_.Add(EventTime(), found->second.num, found->second.errorText, 1);
    rows_.errReferences.erase(found);
}

void ProtocolView::PrWriteLn(const std::string& text) {
    if (Job() == 0)
        general_.Add(EventTime(), text, {}, 2);
    else if (TProtReference* job = Reference()) {
        AddJobMessage(*job, text, {}, 2, false);
    }
}

// The counts are written once, into the partner row's data. A time row that shares this object
// just has to be announced as changed.
void ProtocolView::ShowFileCounts(const TProtReference& job) {
    if (const RowRef row = job.jobItem_Partner.lock()) {
        auto* data = row->Data<TItemData_Job>();
        data->filesIn = job.filesIn;
        data->filesOut = job.filesOut;
        rows_.Model().Changed(*row);
    }
    if (const RowRef row = job.jobItem_Time.lock())
        rows_.Model().Changed(*row);
}

// Makes the new row the current file, which PrFileTransferFinished later relabels. The same fields
// hold the preparation bar's rows in OpLogView::Progress.
void ProtocolView::AddFileRow(TProtReference& job, TreeRow& partnerRow, const std::string& caption,
                              const std::vector<std::string>& lines) {
    const RowRef row = rows_.AddMessage(partnerRow, caption, JoinStrings(lines, "\r\n"), EventTime(), 1, true);
    job.currentFile_P = row;
    job.fileBar.reset();
    if (const RowRef timeRow = job.jobItem_Time.lock())
        job.currentFile_T = rows_.Model().AddClone(*timeRow, *row);
}

void ProtocolView::PrStartSend(const FileStart& file) {
    TProtReference* job = Reference();
    const RowRef partnerRow = job ? job->jobItem_Partner.lock() : nullptr;
    if (!partnerRow)
        return;
    // Remembered for PrFileTransferFinished, whose event does not tell the direction.
    job->currFileIncoming = false;
    std::vector<std::string> lines{Format("%s ( %s )", file.virtName, FileSizeToString(file.size))};
    if (IsOftp(client_->GetL3Type()) && !file.sfidOrig.empty()) {
        lines.push_back(Format(Tr("SFID originator: %s"), file.sfidOrig));
        lines.push_back(Format(Tr("SFID destination: %s"), file.sfidDest));
    }
    lines.push_back(Format(Tr("Local file name: %s"), file.fileName));
    AddFileRow(*job, *partnerRow, Tr("Sending file"), lines);
}

void ProtocolView::PrStartReceive(const FileStart& file) {
    TProtReference* job = Reference();
    const RowRef partnerRow = job ? job->jobItem_Partner.lock() : nullptr;
    if (!partnerRow)
        return;
    job->currFileIncoming = true;
    // A size of zero or less is left out here, while PrStartSend shows the size in any case.
    std::vector<std::string> lines{file.size > 0 ? Format("%s ( %s )", file.virtName, FileSizeToString(file.size))
                                                 : file.virtName};
    if (!SameText(file.fileName, file.virtName))
        lines.push_back(Format(Tr("Local file name: %s"), file.fileName));
    if (IsOftp(client_->GetL3Type())) {
        lines.push_back(Format(Tr("SFID originator: %s"), file.sfidOrig));
        lines.push_back(Format(Tr("SFID destination: %s"), file.sfidDest));
        const std::string account = client_->GetFileKeyCode();
        // The account is named just when the file belongs to another key code than the
        // connection's partner.
        if (!account.empty() && account != client_->GetPartnerKeyCode())
            lines.push_back(Format(Tr("Using partner account \"%s\""), StatusRows::KeycodeToPartner(account)));
        if (!file.description.empty())
            lines.push_back(file.description);
    }
    AddFileRow(*job, *partnerRow, Tr("Receiving file"), lines);
}

// Removes the bar from the current file row, counts the file if it succeeded, and rewrites the
// caption, for example from "Receiving file" to "In: Success". The counts are updated even if the
// row is gone.
void ProtocolView::PrFileTransferFinished(bool success) {
    TProtReference* job = Reference();
    if (!job)
        return;
    const RowRef file = job->currentFile_P.lock();
    if (file && file->Content().progress[2]) {
        rows_.Model().Update(*file, [](RowContent& content) { content.progress[2].reset(); });
        // A bar counts for two, its partner row and its time row, as in OpLogView::Progress.
        job->itemControlCount = std::max(0, job->itemControlCount - 2);
    }
    job->fileBar.reset();
    if (success) {
        // The conditional picks the member itself, so the increment lands in filesIn or filesOut.
        ++(job->currFileIncoming ? job->filesIn : job->filesOut);
        ShowFileCounts(*job);
    }
    if (file)
        rows_.Model().Update(*file, [&](RowContent& content) {
            content.caption = job->currFileIncoming ? (success ? Tr("In: Success") : Tr("In: Error"))
                                                    : (success ? Tr("Out: Success") : Tr("Out: Error"));
        });
}

// One handler serves four events: negative true with incoming false gives "NERP: Out". A negative
// receipt also lists its reason code, and the reason text if there is one.
void ProtocolView::PrReceipt(const ReceiptInfo& receipt, bool negative, bool incoming) {
    TProtReference* job = Reference();
    if (!job)
        return;
    std::string caption;
    std::string info;
    if (!negative) {
        caption = incoming ? Tr("EERP: In") : Tr("EERP: Out");
        info = Format(incoming ? Tr("Confirmation received for file \"%s\"") : Tr("Confirmation sent for file \"%s\""),
                      receipt.virtName);
    } else {
        caption = incoming ? Tr("NERP: In") : Tr("NERP: Out");
        info = Format(incoming ? Tr("Negative confirmation received for file \"%s\"")
                               : Tr("Negative confirmation sent for file \"%s\""),
                      receipt.virtName) +
               "\r\n" + Format(Tr("Reason code: %s"), NERPError(receipt.reason));
        if (!receipt.reasonText.empty())
            info += "\r\n" + Format(Tr("Reason text: %s"), receipt.reasonText);
    }
    AddJobMessage(*job, caption, info, 1);
}

// Records the class of the error in the job's flags and adds a line for it. EndNoError is the
// exception: it adds a closing line and leaves the flags alone, and its mark depends on whether a
// session was established.
void ProtocolView::PrInternalError(const InternalErrorInfo& error) {
    const std::string info = InternalErrorToString(error.errorClass, error.code, error.parts, true, error.number);
    if (Job() == 0) {
        general_.Add(EventTime(), ErrorClassToText(error.errorClass), info, 1,
                     error.code != InternalErrors::NoError ? Ico::error : Ico::none);
        return;
    }
    TProtReference* job = Reference();
    if (!job)
        return;
    if (error.code == InternalErrors::EndNoError) {
        const Ico mark = job->sessionEstablished ? Ico::ok : Ico::error;
        SetMark(rows_.Model(), job->jobItem_Partner, mark);
        AddJobMessage(*job, ConnectionClosed(error.parts.Joined()), {}, 2);
        SetMark(rows_.Model(), job->jobItem_Time, mark);
        return;
    }
    Ico mark = Ico::ok;
    if (error.errorClass == ErrorClass::Error) {
        job->error = true;
        mark = Ico::error;
    } else if (error.errorClass == ErrorClass::Warning) {
        job->warnings = true;
        mark = Ico::warning;
    }
    AddJobMessage(*job, ErrorClassToText(error.errorClass), info, 1);
    // While the job still exists, just the flags are kept and the mark stays as it is;
    // DeletePrReference turns the flags into the final mark.
    if (!StatusRows::JobExists(Job()))
        MarkJobRows(*job, mark);
}

// For job 0 the text is only stored, and a later one replaces it until PrEndConnection shows it.
// For a job, the reason decides whether an error line, a closing line or both are added.
void ProtocolView::PrExternalError(const ExternalErrorInfo& error) {
    using enum AbortReason;
    if (Job() == 0) {
        if (const auto found = rows_.errReferences.find(Connection()); found != rows_.errReferences.end())
            found->second.errorText = error.text;
        return;
    }
    TProtReference* job = Reference();
    if (!job)
        return;
    // Assigned on every call, so a later error with another number clears it again.
    job->disconnectWarning = error.number == kDisconnectWarning;
    if (!StatusRows::JobExists(Job()))
        MarkJobRows(*job, Ico::error);
    switch (error.reason) {
    case fileTransferFailed:
    case fileRejected:
    case fileWrongSize:
        job->error = true;
        AddJobMessage(*job, ErrorClassToText(ErrorClass::Error),
                      error.reason == fileRejected ? Format(Tr("File rejected: %s"), error.text) : error.text, 1);
        return;
    case releaseInd:
        // A release with number 0 is an ordinary end: it adds the closing line and leaves the
        // error flag alone. With another number it goes on below and gets an error line followed
        // by a closing line.
        if (error.number == 0) {
            AddJobMessage(*job, ConnectionClosed(error.text), {}, 2);
            return;
        }
        break;
    default: break;
    }
    if (error.number != kDisconnectWarning)
        job->error = true;
    AddJobMessage(*job, Tr("Error"), error.text, 1);
    if (error.reason == noAbort || error.reason == disconnected || error.reason == releaseInd ||
        error.reason == disconnectedData)
        AddJobMessage(*job, ConnectionClosed({}), {}, 2, false);
}

// Moves the lines of the old job's two rows to the new job's rows, making those if needed, and
// then deletes the old rows. Without a reference for the old id nothing is done.
void ProtocolView::PrJobsJoined(const JobsJoinedInfo& joined) {
    const auto found = rows_.protReferences.find(joined.oldId);
    if (found == rows_.protReferences.end())
        return;
    TProtReference& old = found->second;
    const auto moveChildren = [&](const WeakRow& from, TreeRow& to) {
        const RowRef row = from.lock();
        if (!row)
            return;
        // Counting up keeps the moved lines in order and puts them ahead of those already there: A
        // and B moved to a row with X give A, B, X. The front child is taken each time, because a
        // move shortens the list.
        std::size_t position = 0;
        while (!row->Children().empty())
            rows_.Model().Move(*row->Children().front(), to, position++);
        rows_.DeleteJobItem(*row);
    };
    const RowRef partnerRow = rows_.GetJobItem({.id = joined.newId,
                                                .parent = rows_.GetPartnerItem(joined.keyCode, rows_.Partner()),
                                                .time = EventTime(),
                                                .connection = Connection()});
    const auto data = std::dynamic_pointer_cast<TItemData_Job>(partnerRow->Content().data);
    if (data->keyCode.empty())
        data->keyCode = joined.keyCode;
    moveChildren(old.jobItem_Partner, *partnerRow);
    const RowRef timeRow = rows_.GetJobItem(
        {.id = joined.newId, .parent = rows_.Time(), .data = data, .time = EventTime(), .connection = Connection()});
    moveChildren(old.jobItem_Time, *timeRow);
    // The old rows are gone: what DeletePrReference would mark is no longer there.
    DeletePrReference(joined.oldId);
}

// Removes the job under the time node and under the partner, and then the partner node itself if
// that left it empty. A reference whose connection is still running stays, as PrEndConnection has
// yet to use it.
void ProtocolView::PrDeleteJobEntry(const std::string& keyCode, TGPID jobId) {
    if (jobId == 0)
        return;
    if (TreeRow* row = rows_.FindJobItem(jobId, rows_.Time()))
        rows_.DeleteJobItem(*row);
    if (TreeRow* partner = rows_.FindPartnerItem(keyCode, rows_.Partner())) {
        if (TreeRow* row = rows_.FindJobItem(jobId, *partner))
            rows_.DeleteJobItem(*row);
        RemoveIfEmpty(*partner);
    }
    // The reference would hold rows that are gone; a job that comes back starts afresh.
    if (const auto found = rows_.protReferences.find(jobId);
        found != rows_.protReferences.end() && !found->second.connectionRunning)
        rows_.protReferences.erase(found);
}

// Chooses the final mark before erasing the reference: an error outweighs warnings, and these
// outweigh the session state. A job with a session and a warning gets a warning; one with no
// session and no flags gets an error.
void ProtocolView::DeletePrReference(TGPID jobId) {
    const auto found = rows_.protReferences.find(jobId);
    if (found == rows_.protReferences.end() || found->second.connectionRunning)
        return;
    TProtReference& job = found->second;
    Ico mark = job.sessionEstablished ? Ico::ok : Ico::error;
    if (job.error)
        mark = Ico::error;
    else if (job.warnings)
        mark = Ico::warning;
    MarkJobRows(job, mark);
    // The disconnect warning goes into the second mark slot, beside the main mark, and just when
    // neither flag is set.
    if (!job.error && !job.warnings && job.disconnectWarning)
        MarkJobRows(job, Ico::warning, 1);
    // A count above zero means that a bar was not taken down, so it is cleared here while the
    // reference still leads to its row.
    if (const RowRef file = job.currentFile_P.lock(); file && job.itemControlCount > 0)
        rows_.Model().Update(*file, [](RowContent& content) { content.progress = {}; });
    rows_.protReferences.erase(found);
}

} // namespace qx5
