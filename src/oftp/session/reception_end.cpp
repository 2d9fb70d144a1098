/*
 * Decides whether a file whose data has ended is acknowledged. The data is finished and its byte
 * count compared first; then the file takes the path for reserved or for ordinary files. Each path
 * ends in `Accepted` or `Refused`, which post the end of the reception as well as form the
 * verdict, so a new path must end there too. An empty verdict means that the file is taken.
 */
#include "oftp/session/reception_end.h"

#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "oftp/protocol/reason_codes.h"
#include "oftp/session/error_specifiers.h"
#include "oftp/session/no_room_report.h"
#include "platform/files.h"
#include "platform/format.h"

#include <utility>

namespace qx5 {

using oftp::AnswerReason;

std::optional<oftp::FileRefusal> ReceptionEnd::Answer(const oftp::FileEnd& end, IOftpSpecialFiles* specialFiles) {
    const std::int64_t received = incoming_.Received();
    const std::int64_t announced = end.unitCount;
    // Finishing comes before the comparison, so that a failed write is answered as such and not as
    // a wrong size.
    if (!incoming_.Finish())
        return Unwritten();
    // Too many bytes are refused like too few: 1000 received against 1200 announced drops the data
    // and answers `InvalidByteCount`.
    if (received != announced) {
        incoming_.Discard();
        OdetteInterface().ExternalError(
            Conn(), Format(Tr("Wrong file size ( received bytes: %d / expected bytes: %d )"), received, announced),
            AbortReason::fileWrongSize, 0, oftp::kRetry);
        return Refused(AnswerReason::InvalidByteCount,
                       Format("Bytes received = %d; Bytes in EFID = %d", received, announced));
    }
    // Without `specialFiles`, a reserved file is booked like an ordinary one.
    if (file_.Special() && specialFiles)
        return Special(*specialFiles);
    return Ordinary();
}

ReceptionEnd::Verdict ReceptionEnd::Unwritten() {
    // A file that is not on disk whole must not be acknowledged.
    incoming_.Discard();
    // RFC 5024, 5.3.6: a file that finds no room is too big; the partner may send it again later.
    if (incoming_.NoRoom()) {
        ReportNoRoom(Conn(), {.file = ToUtf8(file_.Offer().fileName),
                              .folder = place_.folder,
                              .keyCode = place_.memberKey,
                              .jobId = line_.GetJobID()});
        return Refused(AnswerReason::FileTooBig, "Not enough disk space.");
    }
    OdetteInterface().InternalError(Conn(), place_.File().string(), ErrorClass::Error, InternalErrors::FileAccessError,
                                    0, place_.gpid);
    return Refused(AnswerReason::AccessMethodFailure, "File cannot be written");
}

ReceptionEnd::Verdict ReceptionEnd::Refused(AnswerReason reason, std::string description) {
    oftp::FileRefusal refusal{.reasonCode = reason, .description = std::move(description)};
    // The text is read from `refusal`, because `description` has been moved from by now.
    OdetteInterface().EndReceivingFile(Conn(), false, refusal.description, incoming_.Received(),
                                       Code(refusal.reasonCode));
    return refusal;
}

ReceptionEnd::Verdict ReceptionEnd::Accepted() {
    OdetteInterface().EndReceivingFile(Conn(), true, {}, incoming_.Received(), 0);
    return std::nullopt;
}

ReceptionEnd::Verdict ReceptionEnd::Special(IOftpSpecialFiles& specialFiles) {
    // The data must be on disk before the move replaces the earlier file of that name; otherwise a
    // crash could leave the name with incomplete content.
    if (!incoming_.MakeDurable())
        return Unwritten();
    try {
        MoveFileReplacing(incoming_.Data(), place_.File());
        // Processing runs before the file is accepted, so an exception from it refuses the file
        // just as a failed move does.
        specialFiles.Received(place_.File(), file_.Offer(), place_.memberKey);
        return Accepted();
    } catch (const std::exception& error) {
        incoming_.Discard();
        OdetteInterface().InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::CertExchange);
        return Refused(AnswerReason::AccessMethodFailure, "File cannot be stored");
    }
}

ReceptionEnd::Verdict ReceptionEnd::Ordinary() {
    using Taken = FileBooking::Taken;
    // The hash and the data decide whether this is a copy of a file received before; a copy is
    // settled here and never named or published again.
    const Taken taken = booking_.TakenBefore(incoming_.Data(), incoming_.Hash());
    if (taken == Taken::AcknowledgedAgain || taken == Taken::Completed) {
        // Only a copy that completes an earlier reception is still handed on; one that is merely
        // acknowledged again is not.
        if (taken == Taken::Completed)
            booking_.HandToEdi();
        return Accepted();
    }
    // `Name` runs only for a new file; every other result left here means that the earlier copy
    // could not be settled.
    if (taken != Taken::No || !booking_.Name(incoming_.Data()))
        return Refused(AnswerReason::AccessMethodFailure, "File cannot be stored");
    if (!incoming_.MakeDurable()) {
        // The record names a file that never got its name, which counts as none.
        return Unwritten();
    }
    // Publishing follows `MakeDurable`, so the final name never stands for data that is not on
    // disk, and the file is handed on only once it is published.
    if (booking_.Publish(incoming_.Data(), incoming_.Hash())) {
        booking_.HandToEdi();
        return Accepted();
    }
    return Refused(AnswerReason::AccessMethodFailure, "File cannot be stored");
}

} // namespace qx5
