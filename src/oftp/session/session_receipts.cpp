#include "oftp/session/session_receipts.h"
#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "jobs/eerp/received_files.h"
#include "jobs/files/file_line.h"
#include "oftp/session/held_files.h"
#include "oftp/session/special_files.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {

namespace {

DateTime ReceiptDateTime(const TEERPInfo& info) {
    if (auto time = StrToDateTimeFmt("YYYYMMDDhhmmss", info.date + info.time))
        return *time;
    try {
        if (const auto file = StatFile(info.inDir / info.physFileName))
            return DateTime::FromSystem(file->modified);
    } catch (const std::exception&) {
        // Only the receipt's date is at stake: a file that cannot be looked at is dated now.
    }
    return Now();
}

} // namespace

SessionReceipts::Sent SessionReceipts::SendNext(const Parts& parts, const AnsiString& ownId) {
    using What = Sent::What;
    const Receipts which = parts.machine.Agreed().level >= oftp::kLevel14 ? Receipts::All : Receipts::EERPOnly;
    sending_ = group_.GetNextEERPToSend(which);
    if (!sending_) {
        Settle();
        return {What::NoneOwed};
    }
    const TEERPInfo& info = sending_->Info();
    auto& receipt = receipt_;
    receipt = {};
    receipt.fileName = ToAnsi(info.virtFileName);
    receipt.date = ToAnsi(info.date);
    receipt.time = ToAnsi(info.time);
    receipt.timeCount = info.timeExt;
    receipt.dest = ToAnsi(info.sfid);
    receipt.orig = ToAnsi(info.ownSFID);
    receipt.creator = ownId;
    receipt.fileHash = FromHex(info.fileHash).value_or(Bytes());
    if (parts.security)
        parts.security->SetEERPKeyCode(info.keyCode);
    auto& events = OdetteInterface();
    if (info.eerpType == TEERPType::NERP) {
        receipt.negative = true;
        receipt.reasonCode = static_cast<oftp::NerpReason>(info.errNum);
        receipt.description = info.errText;
    }
    try {
        // Once the partner has its receipt, only the record can tell a file offered again from a new one.
        ReceivedFiles::WriteOutstanding();
    } catch (const std::exception& error) {
        events.InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::FileAccessError, 0,
                             info.gpid);
    }
    const oftp::Indication out = parts.machine.Handle(oftp::ReceiptRequest{receipt, info.signEERP});
    // The receipt confirmed before leaves the queue while this one travels and the partner answers.
    Release();
    const ReceiptInfo shown{info.physFileName, info.gpid,   ReceiptDateTime(info), info.fileSize,
                            info.virtFileName, info.errNum, info.errText};
    if (receipt.negative)
        events.SendingNERP(Conn(), shown);
    else
        events.SendingEERP(Conn(), shown);
    ReportUnsigned(out, parts);
    if (const auto* abort = std::get_if<oftp::AbortIndication>(&out)) {
        // The receipt stays owed: it goes again in the next session.
        sending_.reset();
        Settle();
        return {What::Failed, abort->end};
    }
    return {What::AwaitingRTR};
}

SessionReceipts::~SessionReceipts() {
    try {
        Release();
    } catch (const std::exception&) {
        // Its claim ends with it, unconfirmed: the receipt stays owed and goes again in the next session.
    }
}

void SessionReceipts::Release() {
    if (confirmed_)
        leaving_.Confirmed(*std::move(confirmed_));
    confirmed_.reset();
}

void SessionReceipts::Settle() {
    try {
        Release();
    } catch (const std::exception& error) {
        // The receipt stays owed and goes again in the next session; the session's end goes on.
        OdetteInterface().InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::EERPStore);
    }
    leaving_.Settle();
}

void SessionReceipts::ReportUnsigned(const oftp::Indication& out, const Parts& parts) {
    const auto* sent = std::get_if<oftp::ReceiptSent>(&out);
    if (!sent || !sent->signingFailed)
        return;
    parts.reportEnd({.reason = AbortReason::xERPSigningError});
}

SessionReceipts::Answered SessionReceipts::AwaitRTR(const Parts& parts) {
    using What = Answered::What;
    const oftp::Indication out = parts.machine.Handle(oftp::Poll{});
    // A receipt asked for while the partner's CD was due has gone now.
    ReportUnsigned(out, parts);
    if (const auto* abort = std::get_if<oftp::AbortIndication>(&out)) {
        sending_.reset();
        Settle();
        return {.what = What::Failed, .end = abort->end};
    }
    if (!oftp::Is<oftp::Ready>(out))
        return {What::Waiting};
    if (!sending_)
        return {What::Confirmed};
    Release();
    confirmed_ = std::move(sending_);
    sending_.reset();
    const oftp::Receipt& taken = receipt_;
    if (parts.specialFiles && !taken.negative) {
        // The partner may have asked for certificates, which go out before the turn does.
        auto files = parts.specialFiles->AfterReceipt(taken);
        if (!files.empty()) {
            Settle();
            return {What::FilesToSend, std::move(files)};
        }
    }
    return {What::Confirmed};
}

void SessionReceipts::Evaluate(const oftp::Receipt& received, const Parts& parts, const Path& outDir) {
    auto& events = OdetteInterface();
    receipt_ = received;
    const auto& receipt = receipt_;
    const bool negative = receipt.negative;
    TSentFileFlags wanted;
    wanted.virtualName = ToUtf8(receipt.fileName);
    wanted.fileDate = ToUtf8(receipt.date);
    wanted.fileTime = ToUtf8(receipt.time);
    wanted.fileTimeCounter = receipt.timeCount;
    DateTime when = Now();
    if (auto time = StrToDateTimeFmt("YYYYMMDDhhmmss", wanted.fileDate + wanted.fileTime))
        when = *time;
    if (Trim(wanted.virtualName) == kCommunicationSetupFile) {
        EvaluateSetup(wanted, when, parts);
        return;
    }
    auto found = negative ? group_.NegativeMoveFile(wanted) : group_.MoveFile(wanted);
    Path heldIn;
    bool inFlight = false;
    if (const auto held = found ? std::nullopt : group_.FindHeld(wanted); held && held->inFlight) {
        // Another session has the file in hand: the partner, calling across, acknowledges it before that session has
        // registered it as sent. The receipt waits for the registration, which books the file.
        found = group_.KeepForFileInFlight(wanted);
        if (!found) {
            TFileLine line(held->file);
            found = held_files::Describe(line);
            heldIn = held->outDir;
            inFlight = true;
        }
    } else if (held) {
        // The session that sent it ended before the partner confirmed its end, or the program stopped meanwhile.
        TFileLine line(held->file);
        if ((found = held_files::BookDelivered(Conn(), held->outDir, line))) {
            heldIn = held->outDir;
            group_.NoteBookedHeld(heldIn, wanted, found->fileName);
        }
    }
    // The partner forgets the receipt once it has our answer, which follows this: what it booked is on disk before.
    if (found)
        group_.SaveBookings();
    ReceiptInfo shown{found ? found->fileName : std::string(),
                      found ? found->fileID : 0,
                      when,
                      found ? found->fileSize : 0,
                      wanted.virtualName,
                      negative ? Code(receipt.reasonCode) : 0,
                      negative ? receipt.description : std::string()};
    // A partner that lost our answer sends a receipt again in its next call: it booked its file then.
    if (!found && !inFlight) {
        if (const std::optional<TBookedReceipt> booked = group_.FindBooked(wanted)) {
            events.InternalError(Conn(),
                                 Format(Tr("The receipt for \"%s\" came again; it booked \"%s\" on %s already."),
                                        wanted.virtualName, booked->fileName, booked->bookedAt),
                                 ErrorClass::Hint, InternalErrors::NoError);
            return;
        }
    }
    const Path folder = !heldIn.empty() ? heldIn : found ? group_.OutDir() : outDir;
    if (negative)
        events.ReceivingNERP(Conn(), shown, folder);
    else
        events.ReceivingEERP(Conn(), shown, folder);
    // One that matches nothing yet is kept for the file, should it be offered again, and reported once.
    const bool firstTime = !found && !inFlight && group_.KeepReceipt(wanted);
    if (found && (found->flags & kSentSignedEERP) != 0)
        CheckSignature(found->fileName, found->fileHash, parts.security);
    else if (firstTime && !receipt.signature.empty())
        CheckSignature(wanted.virtualName, std::nullopt, parts.security);
    else if (firstTime)
        events.InternalError(Conn(), wanted.virtualName, ErrorClass::Hint, InternalErrors::FileNotFoundInSent);
}

void SessionReceipts::EvaluateSetup(const TSentFileFlags& wanted, DateTime when, const Parts& parts) {
    auto& events = OdetteInterface();
    const auto& receipt = receipt_;
    const bool negative = receipt.negative;
    // A NERP names the station that refused in its creator; an EERP answers from the station that the setup went to.
    group_.FindSFIDinGroup(negative ? receipt.creator : receipt.orig, receipt.dest);
    const std::string keyCode = group_.SelectedKeyCode();
    const ReceiptInfo shown{negative ? Tr("PDX rejected.") : Tr("PDX Setup accepted."),
                            0,
                            when,
                            1,
                            wanted.virtualName,
                            negative ? Code(receipt.reasonCode) : 0,
                            negative ? receipt.description : std::string()};
    if (negative)
        events.ReceivingNERP(Conn(), shown);
    else
        events.ReceivingEERP(Conn(), shown);
    // Only the answer to a setup that we really sent may switch a partner to our preferences.
    const auto sent = negative ? group_.NegativeMoveFile(wanted) : group_.MoveFile(wanted);
    if (sent)
        group_.SaveBookings();
    if (!sent) {
        events.InternalError(Conn(), wanted.virtualName, ErrorClass::Hint, InternalErrors::FileNotFoundInSent);
        return;
    }
    if (!parts.specialFiles || !parts.specialFiles->SetupAnswered(keyCode, !negative))
        return;
    events.InternalError(Conn(), negative ? Tr("New PDX setup rejected.") : Tr("New PDX setup activated."),
                         ErrorClass::Hint, InternalErrors::NoError);
}

void SessionReceipts::CheckSignature(const std::string& fileName, const std::optional<std::string>& expectedHash,
                                     IOftpSecurity* security) {
    auto& events = OdetteInterface();
    if (!security) {
        events.InternalError(Conn(), {}, ErrorClass::Error, InternalErrors::EncryptionNotInitialized);
        return;
    }
    const auto& receipt = receipt_;
    using oftp2::TEERPSignatureResult;
    if (receipt.signature.empty()) {
        events.InternalError(Conn(), {}, ErrorClass::Warning, InternalErrors::xERPSigNotVerified, -1);
    } else {
        switch (security->TakeVerdict()) {
        case TEERPSignatureResult::SignatureValid:
            events.InternalError(Conn(), {}, ErrorClass::Hint, InternalErrors::xERPSigIsValid);
            break;
        case TEERPSignatureResult::SignatureWrongContents:
            events.InternalError(Conn(), {}, ErrorClass::Warning, InternalErrors::xERPSigContentsWrong, -1);
            break;
        default:
            events.InternalError(Conn(), security->ErrorText(), ErrorClass::Warning, InternalErrors::xERPSigNotVerified,
                                 security->ErrorNumber());
            break;
        }
    }
    if (!expectedHash || expectedHash->empty())
        events.InternalError(Conn(), ToUtf8(receipt.fileName), ErrorClass::Hint, InternalErrors::FileNotFoundInSent,
                             -1);
    else if (FromHex(*expectedHash).value_or(Bytes()) != receipt.fileHash)
        events.InternalError(Conn(), fileName, ErrorClass::Warning, InternalErrors::xERPFileHashError, -1);
}

} // namespace qx5
