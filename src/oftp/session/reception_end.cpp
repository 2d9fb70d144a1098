#include "oftp/session/reception_end.h"

#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "oftp/protocol/reason_codes.h"
#include "oftp/session/error_specifiers.h"
#include "platform/files.h"
#include "platform/format.h"

#include <utility>

namespace qx5 {

using oftp::AnswerReason;

void ReceptionEnd::Answer(IOftpSpecialFiles* specialFiles) {
    const std::int64_t received = incoming_.Received();
    const std::int64_t announced = file_.end.unitCount;
    file_.answer.accepted = false;
    if (!incoming_.Finish()) {
        Unwritten();
    } else if (received != announced) {
        incoming_.Discard();
        OdetteInterface().ExternalError(
            Conn(), Format(Tr("Wrong file size ( received bytes: %d / expected bytes: %d )"), received, announced),
            AbortReason::fileWrongSize, 0, oftp::kRetry);
        Refused(AnswerReason::InvalidByteCount, Format("Bytes received = %d; Bytes in EFID = %d", received, announced));
    } else if (file_.special && specialFiles) {
        Special(*specialFiles);
    } else {
        Ordinary();
    }
}

void ReceptionEnd::Unwritten() {
    // A file that is not on disk whole must not be acknowledged.
    incoming_.Discard();
    OdetteInterface().InternalError(Conn(), place_.File().string(), ErrorClass::Error, InternalErrors::FileAccessError,
                                    0, place_.gpid);
    // RFC 5024, 5.3.6: a file that finds no room is too big; the partner may send it again later.
    if (incoming_.NoRoom())
        Refused(AnswerReason::FileTooBig, "Not enough disk space.");
    else
        Refused(AnswerReason::AccessMethodFailure, "File cannot be written");
}

void ReceptionEnd::Refused(AnswerReason reason, std::string description) {
    auto& answer = file_.answer;
    answer.accepted = false;
    answer.refusal.reasonCode = reason;
    answer.refusal.description = std::move(description);
    OdetteInterface().EndReceivingFile(Conn(), false, answer.refusal.description, incoming_.Received(),
                                       Code(answer.refusal.reasonCode));
}

void ReceptionEnd::Accepted() {
    file_.answer.accepted = true;
    file_.answer.refusal.description.clear();
    OdetteInterface().EndReceivingFile(Conn(), true, {}, incoming_.Received(), 0);
}

void ReceptionEnd::Special(IOftpSpecialFiles& specialFiles) {
    if (!incoming_.MakeDurable())
        return Unwritten();
    try {
        MoveFileReplacing(incoming_.Data(), place_.File());
        specialFiles.Received(place_.File(), file_.offer, place_.memberKey);
        file_.answer.accepted = true;
        OdetteInterface().EndReceivingFile(Conn(), true, {}, incoming_.Received(), 0);
    } catch (const std::exception& error) {
        incoming_.Discard();
        OdetteInterface().InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::CertExchange);
        Refused(AnswerReason::AccessMethodFailure, "File cannot be stored");
    }
}

void ReceptionEnd::Ordinary() {
    using Taken = FileBooking::Taken;
    const Taken taken = booking_.TakenBefore(incoming_.Data(), incoming_.Hash());
    if (taken == Taken::AcknowledgedAgain || taken == Taken::Completed) {
        if (taken == Taken::Completed)
            booking_.HandToEdi();
        Accepted();
    } else if (taken != Taken::No || !booking_.Name(incoming_.Data())) {
        Refused(AnswerReason::AccessMethodFailure, "File cannot be stored");
    } else if (!incoming_.MakeDurable()) {
        // The record names a file that never got its name, which counts as none.
        Unwritten();
    } else if (booking_.Publish(incoming_.Data(), incoming_.Hash())) {
        booking_.HandToEdi();
        Accepted();
    } else {
        Refused(AnswerReason::AccessMethodFailure, "File cannot be stored");
    }
}

} // namespace qx5
