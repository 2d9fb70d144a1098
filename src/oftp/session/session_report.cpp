/*
 * Turns the reason a session ended into one translated text, a status and a number, and passes
 * them to the event interface. `Ended` is the way in: it stores the end in `told_`, picks a branch
 * by reason, and its helpers fetch what is still needed from the line's outcome, the security
 * object or the machine. Storing comes first because `Write` adds the reason from `told_` to the
 * report. Progress and the watchdog's report go to the event interface directly and leave `told_`
 * alone.
 */
#include "oftp/session/session_report.h"
#include "common/errors/network_errors.h"
#include "common/errors/oftp_errors.h"
#include "common/errors/report_parts.h"
#include "common/errors/security_errors.h"
#include "common/events/event_data.h"
#include "common/events/odette_interface.h"
#include "jobs/files/file_list.h"
#include "oftp/session/error_specifiers.h"
#include "platform/format.h"

// How a session ended, as one report for people, the protocol and the error mails.

namespace qx5 {

namespace {

using oftp::kConnectionBroke;
using oftp::kLocalError;
using oftp::kSessionEnded;

/// The cause of an ISDN call cleared without one, which the end of the session may carry in place of the line's.
constexpr int kIsdnClearedWithoutCause = 0x3400;

// Level '5' gives "2.0"; a level without a case, such as '3', gives "ID3", so the report still
// shows which one it was.
std::string ProtCharToVersion(char level) {
    switch (level) {
    case '1': return "1.2";
    case '2': return "1.3";
    case '4': return "1.4";
    case '5': return "2.0";
    default: return std::string("ID") + level;
    }
}

} // namespace

// Takes the reason from `told_`, so a call made outside `Ended` would carry the reason of an
// earlier end.
void SessionReport::Write(const std::string& text, const std::string& status, int number) {
    OdetteInterface().ExternalError(Conn(), text, told_.reason, number, status);
}

void SessionReport::Progress(std::int64_t bytes, bool final) {
    // Asked for on every block: the kernel's last tick is close enough for a pace of a tenth of a second.
    const SteadyTime now = CoarseSteadyNow();
    // A dropped call leaves `progressTold_` as it is, so the interval runs from the last report
    // and not from the last call: after a report at 0 ms, calls at 40 and 90 ms are dropped and
    // one at 100 ms goes out. `final` skips the test so that the last count is not lost.
    if (!final && now - progressTold_ < kProgressInterval)
        return;
    progressTold_ = now;
    OdetteInterface().TransmissionStatus(Conn(), bytes);
}

void SessionReport::Ended(const oftp::SessionEnd& end, const Circumstances& how) {
    told_ = end;
    const AbortReason reason = end.reason;
    // Tested ahead of the switch, which would report the same reason as a network error. A line
    // that recorded a failure is left to the switch, since it has a code worth showing.
    if (how.idleListener && line_.GetL3Type() != TL3Type::l3tISDN && reason == AbortReason::disconnectedData &&
        !line_.Outcome().Failed())
        return DroppedWhenIdle(how.outgoing);
    const int code = oftp::Code(end.reasonCode);
    const std::string& description = end.description;
    switch (reason) {
    case AbortReason::netError:
    case AbortReason::disconnected:
    case AbortReason::disconnectedData:
        if (line_.GetL3Type() == TL3Type::l3tISDN)
            return IsdnError(reason);
        return NetworkError();
    case AbortReason::noConnection: Write(Format(Tr("Canceled: %s"), Tr("No connection")), kLocalError, 0); return;
    case AbortReason::xERPSigningError: return ReceiptSigningError(how.security);
    case AbortReason::secureAuthError:
    case AbortReason::secureAuthError_Decrypt: return AuthenticationError(reason, how.security);
    // A release with code 0 is reported with an empty status, one with another code as
    // `kSessionEnded`.
    case AbortReason::releaseInd:
        Write(OFTPErrorToString(reason, code, description), code != 0 ? kSessionEnded : "", code);
        return;
    case AbortReason::falseSSIDParams: return LevelMismatch(how.machine);
    case AbortReason::authentExpected:
        Write(OFTPErrorToString(AbortReason::authentNotExpected, code), kSessionEnded, code);
        return;
    case AbortReason::authentNotExpected:
        Write(OFTPErrorToString(AbortReason::authentExpected, code), kSessionEnded, code);
        return;
    case AbortReason::falseSSIDParams_WrongSSID:
    case AbortReason::falseSSIDParams_WrongPsw:
        Write(OFTPErrorToString(reason, code, end.errorText), kSessionEnded, code);
        return;
    // The flag is not cleared again, so one report object tells a single time-out. A second one
    // still replaces `told_` but writes nothing.
    case AbortReason::timeout:
        if (timeOutTold_)
            return;
        timeOutTold_ = true;
        Write(OFTPErrorToString(reason, code, description), kSessionEnded, code);
        return;
    case AbortReason::noOdetteReady:
    case AbortReason::wrongDataBlock:
    case AbortReason::noRestartAvail:
    case AbortReason::noSendingAllowed:
    case AbortReason::wrongRestart:
        Write(OFTPErrorToString(reason, code, description.empty() ? end.errorText : ReportParts(description)),
              kSessionEnded, code);
        return;
    // Reasons without a case end silently; a new `AbortReason` needs one here to be reported.
    default: return;
    }
}

// Goes around `Write`, which reads `told_`: the line thread may be storing that member in `Ended`
// at the same moment.
void SessionReport::GivenUp(TTimeoutError reason) const {
    auto& events = OdetteInterface();
    switch (reason) {
    case TTimeoutError::ThreadTerminated:
        events.InternalError(Conn(), Tr("Transmission thread terminated."), ErrorClass::Error,
                             InternalErrors::LineThreadExcept);
        break;
    case TTimeoutError::ThreadHangs:
        events.InternalError(Conn(), Tr("Transmission thread hangs."), ErrorClass::Error, InternalErrors::TimeoutError);
        break;
    // Shares its error number with a hanging thread, so only the text tells the two apart.
    default:
        events.InternalError(Conn(), Tr("Transmission thread waits too long."), ErrorClass::Error,
                             InternalErrors::TimeoutError);
        break;
    }
}

void SessionReport::DroppedWhenIdle(const TFileList& outgoing) {
    std::string text = Tr("Possible protocol violation: Connection terminated in a non protocol compliant way. "
                          "Most likely the partners OFTP software uses a faulty protocol implementation.");
    const bool allDone = outgoing.AllFilesProcessed();
    if (allDone)
        text += " " + Tr("All outgoing files have been processed.");
    Write(text, kConnectionBroke, allDone ? kDisconnectWarning : 0);
}

void SessionReport::IsdnError(AbortReason reason) {
    const LineOutcome& line = line_.Outcome();
    if (reason == AbortReason::netError) {
        // The controller's code is shown in hexadecimal with four digits, 0x2001 as "$2001".
        // Without a controller fault only a positive code is reported; zero writes nothing.
        if (line.Fault() == LineFault::controller)
            Write(Format(Tr("CAPI error: %s"), Format("$%04X", line.Code())), kLocalError, line.Code());
        else if (line.Code() > 0)
            Write(Format(Tr("ISDN error: %s"), ISDNErrorToString(line.Code())), kConnectionBroke, line.Code());
        return;
    }
    const int code = oftp::Code(told_.reasonCode);
    // The code of the session's end wins only when it is exactly `kIsdnClearedWithoutCause`; with
    // any other value the cause that the line recorded is reported.
    const int cause = code == kIsdnClearedWithoutCause ? code : static_cast<int>(line.DisconnectCause());
    Write(Format(Tr("Canceled: %s"), ISDNErrorToString(cause)), kConnectionBroke, cause);
}

void SessionReport::NetworkError() {
    const LineOutcome& line = line_.Outcome();
    // TLS faults keep number, side and text in an object of their own, so they are told apart
    // before `line.Code()` is used.
    if (line.Fault() == LineFault::tls) {
        const TErrorInfo& error = line.Tls();
        // The text that came with the error is preferred; only an empty one is replaced by a text
        // looked up from the number and the side.
        const std::string detail =
            error.errorStr.empty() ? TLSErrorToText(error.errorNum, error.remoteError) : error.errorStr;
        Write(Format(Tr("TLS error (%s): %s"), error.remoteError ? Tr("Remote") : Tr("Local"), detail),
              kConnectionBroke, error.errorNum);
        return;
    }
    Write(Format(Tr("TCP/IP error: %s"), TCPIPErrorToString(line.Code())), kConnectionBroke, line.Code());
}

void SessionReport::ReceiptSigningError(const IOftpSecurity* security) {
    // Without a security object there is no error number to look up, so a general text goes out
    // with number 0.
    if (!security) {
        Write(Tr("An unkown error occurred while signing EERP/NERP"), kLocalError, 0);
        return;
    }
    Write(Format(Tr("An error occurred while signing EERP/NERP: %s"),
                 SecurityErrorToText(security->ErrorNumber(), SecurityMode::EncryptOrSign, security->ErrorText())),
          kConnectionBroke, security->ErrorNumber());
}

void SessionReport::AuthenticationError(AbortReason reason, const IOftpSecurity* security) {
    if (!security) {
        Write(Tr("Unknown error during OFTP2 secure authentication"), kLocalError, 0);
        return;
    }
    // Only the decryption reason passes a context of its own to the text lookup; the number and
    // the status are the same for both reasons.
    const TSecurityContext context = reason == AbortReason::secureAuthError_Decrypt
                                         ? TSecurityContext::scAuthenticationDecrypt
                                         : TSecurityContext::scNone;
    Write(Format(Tr("Error during OFTP2 secure authentication: %s"),
                 SecurityErrorToText(security->ErrorNumber(), SecurityMode::DecryptOrVerify, security->ErrorText(),
                                     context)),
          kConnectionBroke, security->ErrorNumber());
}

void SessionReport::LevelMismatch(const OdetteObj& machine) {
    const int code = oftp::Code(told_.reasonCode);
    const char own = machine.Terms().level, theirs = machine.Agreed().level;
    const report::Versions versions{ProtCharToVersion(theirs), ProtCharToVersion(own)};
    // Levels are characters and compare like their digits. Own '4' against '5' takes the first
    // branch, with variant 0 and the versions "2.0" and "1.4", the partner's first. Own '5'
    // against '2' takes the last one with variant 1, unless our level was negotiable. Past the
    // first test, `theirs >= own` can only mean equal levels, which get the general text.
    if (own < theirs)
        Write(OFTPErrorToString(AbortReason::falseSSIDParams_WrongProt, 0, versions), kSessionEnded, code);
    else if (machine.Terms().negotiable || theirs >= own)
        Write(OFTPErrorToString(AbortReason::falseSSIDParams, code, told_.description), kSessionEnded, code);
    else
        Write(OFTPErrorToString(AbortReason::falseSSIDParams_WrongProt, 1, versions), kSessionEnded, code);
}

} // namespace qx5
