/*
 * Keeps the rows of open connections current from the engine's callbacks. Each connection has a
 * TLifeReference, owned by rows_.lifeReferences and also stored as the connection's user object,
 * through which later callbacks find it again. Transfer progress goes to two places: the
 * connection's own bar and, by job ID, the bar of the job's protocol row. Closing only marks the
 * record; CleanUp later removes the row and the record together.
 */
#include "gui/status/live_view.h"

#include "common/errors/oftp_errors.h"
#include "foundation/dates.h"
#include "foundation/numbers.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace qx5 {

std::string LiveTimePrefix() {
    return "[" + DateTimeToStrFmt("hh:mm", Now()) + "] ";
}

LiveView::LiveView(StatusRows& rows) : rows_(rows) {}

void LiveView::Start() {
    module_ = OdetteInterface().RegisterModule(Handlers());
}

// The callbacks capture this, so the view has to stay at its address while the module is
// registered.
TRegisterModule LiveView::Handlers() {
    return {
        .name = "Life status display",
        .OnBeginConnection = [this](const ConnectionBegin& begin) { LfBeginConnect(begin); },
        .OnEndConnection = [this] { LfEndConnect(); },
        .OnBeginSession = [this] { LfBeginTransmit(); },
        .OnInternalError = [this](const InternalErrorInfo& error) { LfInternalError(error); },
        .OnExternalError = [this](const ExternalErrorInfo& error) { LfExternalError(error); },
        .OnStartSendingFile = [this](const FileStart& file) { LfStartFile(file, false); },
        .OnSendingStarted = [this](bool success, int) { CbTransferStarted(success); },
        .OnStartReceivingFile = [this](const FileStart& file) { LfStartFile(file, true); },
        .OnReceivingStarted = [this](bool success, int) { CbTransferStarted(success); },
        .OnEndReceivingFile = [this](bool, int) { LfFileTransferFinished(); },
        .OnTransmission = [this](std::int64_t bytes) { LfFileProgress(bytes); },
        .OnJobChanged =
            [this](const TJobInfo& job, TJobListAction action) {
                // The hook is optional and is skipped while nobody has set it.
                if (action == TJobListAction::jlaJobRemoved && deletePrReference)
                    deletePrReference(job.jobID);
            },
    };
}

// Gives the current connection's record, or null when it has none or its record was already
// removed. The stored pointer is only compared with the held addresses, not followed, since it may
// point to a deleted record.
TLifeReference* LiveView::GetLifeReference() {
    TLifeReference** live = OdetteInterface().GetUserObject<TLifeReference*>();
    if (!live)
        return nullptr;
    // The connection's record may outlive the row, which the clean-up removes after a while.
    for (const auto& held : rows_.lifeReferences)
        if (held.get() == *live)
            return *live;
    return nullptr;
}

void LiveView::ShowBar(TLifeReference& live) {
    // The record holds its row weakly, so a row that has gone from the model is skipped here and
    // in the other methods.
    if (const RowRef row = live.item.lock())
        rows_.Model().Update(*row, [&](RowContent& content) { content.progress[2] = live.bar.Cell(); });
}

void LiveView::SetInfo(TLifeReference& live, const std::string& text) {
    if (const RowRef row = live.item.lock())
        rows_.Model().Update(*row, [&](RowContent& content) { content.texts[0] = LiveTimePrefix() + text; });
}

// Puts the bar into its final state. With multiLine the connection counts as failed, and that
// sticks: when LfEndConnect later calls this without multiLine, the bar still stays hidden.
void LiveView::ToEnd(TLifeReference& live, bool multiLine) {
    live.bar.SetProgressToMax();
    if (multiLine)
        live.failed = true;
    if (const RowRef row = live.item.lock())
        rows_.Model().Update(*row, [&](RowContent& content) {
            if (multiLine)
                content.painter = RowPainter::multiLine;
            // A full bar would read as done: a connection that failed shows its reason alone.
            content.progress[2] = live.failed ? std::nullopt : std::optional(live.bar.Cell());
        });
}

void LiveView::LfBeginConnect(const ConnectionBegin& begin) {
    TOdetteInterface& engine = OdetteInterface();
    auto live = std::make_unique<TLifeReference>();
    live->connection = static_cast<int>(engine.GetInternalID());
    const std::string caption = begin.incoming
                                    ? Tr("Connection from:")
                                    : StatusRows::KeycodeToPartner(engine.GetKeyCode(), L3TypeToString(begin.l3Type));
    live->item = rows_.Model().Add(rows_.LiveConnect(), {.caption = caption,
                                                         .texts = {LiveTimePrefix() + begin.partnerNum, ""},
                                                         .image = begin.incoming ? Ico::incoming : Ico::outgoing,
                                                         .progress = {std::nullopt, std::nullopt, live->bar.Cell()}});
    rows_.Model().SetExpanded(rows_.LiveConnect(), true);
    // Moving the unique_ptr on the next line leaves the record at the same address, so the pointer
    // given to the engine stays valid until CleanUp erases the record.
    engine.SetUserObject(live.get());
    rows_.lifeReferences.push_back(std::move(live));
}

void LiveView::LfBeginTransmit() {
    TLifeReference* live = GetLifeReference();
    if (const RowRef row = live ? live->item.lock() : nullptr)
        rows_.Model().Update(*row, [](RowContent& content) {
            // An incoming connection starts out as "Connection from:"; from the session's start
            // its caption is made from the key code instead.
            content.caption = StatusRows::KeycodeToPartner(OdetteInterface().GetKeyCode());
        });
}

void LiveView::LfStartFile(const FileStart& file, bool receiving) {
    TLifeReference* live = GetLifeReference();
    if (!live)
        return;
    // When receiving, a size of 0 means that it is unknown, so it is left out of the text.
    if (receiving)
        SetInfo(*live, Tr("Receiving:") + " " + file.virtName +
                           (file.size > 0 ? ", " + FileSizeToString(file.size) : std::string()));
    else
        SetInfo(*live, Tr("Sending:") + " " + file.virtName + ", " + FileSizeToString(file.size));
    live->bar = FileProgress(file.size);
    // Has to follow the assignment above, because a new FileProgress starts with the moving bar
    // off.
    live->bar.SetMarquee(file.size == 0);
    ShowBar(*live);
}

// Gives the job's protocol row a bar of its own once the transfer has really started. Until then
// fileBar is empty, and the progress and end callbacks leave the job alone.
void LiveView::CbTransferStarted(bool success) {
    auto found = rows_.protReferences.find(OdetteInterface().GetJobID());
    if (!success || found == rows_.protReferences.end())
        return;
    TProtReference& job = found->second;
    const std::int64_t size = OdetteInterface().GetCurrentSize();
    job.fileBar = FileProgress(size);
    job.fileBar->SetMarquee(size == 0);
    // The row below the time row is a clone: one bar shows in both.
    if (const RowRef row = job.currentFile_P.lock()) {
        rows_.Model().Update(*row, [&](RowContent& content) { content.progress[2] = job.fileBar->Cell(); });
        job.itemControlCount += 2;
    }
}

void LiveView::LfFileProgress(std::int64_t bytes) {
    // The row is updated only when the bar's step or text has changed, which spares the model most
    // reports. For a 1000-byte file, going from 500 to 503 bytes stays on step 100, so only a
    // different text would cause an update.
    if (TLifeReference* live = GetLifeReference(); live && live->bar.SetFileProgress(bytes))
        ShowBar(*live);
    auto found = rows_.protReferences.find(OdetteInterface().GetJobID());
    if (found == rows_.protReferences.end() || !found->second.fileBar)
        return;
    TProtReference& job = found->second;
    // The row is checked first: without one the bar does not advance, so no change is used up
    // unseen.
    if (const RowRef row = job.currentFile_P.lock(); row && job.fileBar->SetFileProgress(bytes))
        rows_.Model().Update(*row, [&](RowContent& content) { content.progress[2] = job.fileBar->Cell(); });
}

void LiveView::LfFileTransferFinished() {
    if (TLifeReference* live = GetLifeReference()) {
        live->bar.SetProgressToMax();
        ShowBar(*live);
    }
    auto found = rows_.protReferences.find(OdetteInterface().GetJobID());
    if (found == rows_.protReferences.end() || !found->second.fileBar)
        return;
    TProtReference& job = found->second;
    job.fileBar->SetProgressToMax();
    if (const RowRef row = job.currentFile_P.lock())
        rows_.Model().Update(*row, [&](RowContent& content) {
            // A row that no longer shows a bar does not get one back.
            if (content.progress[2])
                content.progress[2] = job.fileBar->Cell();
        });
}

void LiveView::LfEndConnect() {
    TLifeReference* live = GetLifeReference();
    if (!live)
        return;
    // The error callbacks only store their text; it reaches the row here, when the connection
    // ends.
    SetInfo(*live, live->errorTxt.empty() ? Tr("Connection closed") : live->errorTxt);
    ToEnd(*live, false);
    live->closed = true;
}

// Notes why the connection ends. A normal end stores just the text, while an error also marks the
// connection as failed. Of the warnings only noFreeChannelAvailable is treated like an error;
// others leave the row as it is.
void LiveView::LfInternalError(const InternalErrorInfo& error) {
    TLifeReference* live = GetLifeReference();
    if (!live)
        return;
    if (error.code == InternalErrors::EndNoError) {
        live->errorTxt = Tr("Connection closed");
    } else if (error.errorClass == ErrorClass::Error ||
               (error.errorClass == ErrorClass::Warning && error.code == InternalErrors::noFreeChannelAvailable)) {
        live->errorTxt = InternalErrorToString(error.errorClass, error.code, error.parts, true, error.number);
        ToEnd(*live, true);
    }
}

void LiveView::LfExternalError(const ExternalErrorInfo& error) {
    using enum AbortReason;
    TLifeReference* live = GetLifeReference();
    // Only network errors and the two kinds of disconnection are taken over; other reasons do not
    // touch the row.
    if (!live || (error.reason != netError && error.reason != disconnected && error.reason != disconnectedData))
        return;
    live->errorTxt = error.text;
    ToEnd(*live, true);
}

void LiveView::CleanUp() {
    auto& live = rows_.lifeReferences;
    for (auto it = live.begin(); it != live.end();) {
        TLifeReference& reference = **it;
        // The countdown runs for closed connections only, as the && skips it for open ones. A
        // count of 3 goes to 2, 1 and 0, so the third call removes the row.
        if (reference.closed && --reference.count <= 0) {
            if (const RowRef row = reference.item.lock())
                rows_.Model().Remove(*row);
            // The row is removed first, while the record that leads to it still exists; erase then
            // frees the record and gives the next position, so the loop must not advance again.
            it = live.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace qx5
