/*
 * Turns the end of a session into a text, a status and a number, and passes them to the event
 * interface through WriteError. ErrorOut first stores the end in reported_, because WriteError and
 * several of the Report methods read the reason, code or description from there, and then chooses
 * the report by the reason. Connection faults are told apart by the type of line and its
 * lastError, while protocol faults get their text from OFTPErrorToString. A reason without a case
 * writes nothing. Progress of a transfer goes to the same interface, limited in rate.
 */
#include "common/errors/network_errors.h"
#include "common/errors/oftp_errors.h"
#include "common/errors/report_parts.h"
#include "common/errors/security_errors.h"
#include "common/events/odette_interface.h"
#include "oftp/session/error_specifiers.h"
#include "oftp/session/odette_session.h"
#include "platform/format.h"

// How a session ended, as one report for people, the protocol and the error mails.

namespace qx5 {

namespace {

using oftp::kConnectionBroke;
using oftp::kLocalError;
using oftp::kSessionEnded;

// A level without a version here is shown as it came: '3' gives "ID3".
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

// The reason comes from reported_, not from a parameter, so ErrorOut has to set it before a report
// is written.
void OdetteSession::WriteError(const std::string& text, const std::string& status, int number) {
    OdetteInterface().ExternalError(Conn(), text, reported_.reason, number, status);
}

// A call that comes sooner than kProgressInterval after the last one passed on is dropped, except
// a final one, so that the closing byte count gets through. A dropped call leaves
// progressReported_ as it was; if it moved the time on, a fast run of calls would put off the next
// report again and again.
void OdetteSession::ReportProgress(std::int64_t bytes, bool final) {
    const SteadyTime now = SteadyNow();
    if (!final && now - progressReported_ < kProgressInterval)
        return;
    progressReported_ = now;
    OdetteInterface().TransmissionStatus(Conn(), bytes);
}

void OdetteSession::ErrorOut(bool isIdleListener) {
    ErrorOut(isIdleListener, od_->Ending());
}

void OdetteSession::ErrorOut(bool isIdleListener, const oftp::SessionEnd& end) {
    reported_ = end;
    const AbortReason reason = end.reason;
    // With lastError 0 there is no TCP/IP or TLS error to quote, so an idle listener gets a text
    // about the dropped connection. ISDN lines are left out, since they carry their own cause in
    // discReason.
    if (isIdleListener && line_.GetL3Type() != TL3Type::l3tISDN && reason == AbortReason::disconnectedData &&
        line_.lastError == 0)
        return ReportDroppedWhenIdle();
    const int code = end.reasonCode;
    const std::string& description = end.description;
    switch (reason) {
    case AbortReason::netError:
    case AbortReason::disconnected:
    case AbortReason::disconnectedData:
        if (line_.GetL3Type() == TL3Type::l3tISDN)
            return ReportIsdnError(reason);
        return ReportNetworkError();
    case AbortReason::noConnection: WriteError(Format(Tr("Canceled: %s"), Tr("No connection")), kLocalError, 0); return;
    case AbortReason::xERPSigningError: return ReportReceiptSigningError();
    case AbortReason::secureAuthError:
    case AbortReason::secureAuthError_Decrypt: return ReportAuthenticationError(reason);
    case AbortReason::releaseInd:
        WriteError(OFTPErrorToString(reason, code, description), code != 0 ? kSessionEnded : "", code);
        return;
    case AbortReason::falseSSIDParams: return ReportLevelMismatch();
    case AbortReason::authentExpected:
        WriteError(OFTPErrorToString(AbortReason::authentNotExpected, code), kSessionEnded, code);
        return;
    case AbortReason::authentNotExpected:
        WriteError(OFTPErrorToString(AbortReason::authentExpected, code), kSessionEnded, code);
        return;
    case AbortReason::falseSSIDParams_WrongSSID:
    case AbortReason::falseSSIDParams_WrongPsw:
        WriteError(OFTPErrorToString(reason, code, end.errorText), kSessionEnded, code);
        return;
    case AbortReason::timeout:
        // The flag lets one timeout through and keeps further ones silent, so that a session which
        // runs into several timeouts while it closes does not report each.
        if (timeOutErrOut_)
            return;
        timeOutErrOut_ = true;
        WriteError(OFTPErrorToString(reason, code, description), kSessionEnded, code);
        return;
    case AbortReason::noOdetteReady:
    case AbortReason::wrongDataBlock:
    case AbortReason::noRestartAvail:
    case AbortReason::noSendingAllowed:
    case AbortReason::wrongRestart:
        // The description has precedence, and errorText fills in when it is empty.
        WriteError(OFTPErrorToString(reason, code, description.empty() ? end.errorText : description), kSessionEnded,
                   code);
        return;
    default: return;
    }
}

// The number tells both cases apart for whoever handles the event: -1 when no outgoing file is
// left to process, 0 when some are.
void OdetteSession::ReportDroppedWhenIdle() {
    std::string text = Tr("Possible protocol violation: Connection terminated in a non protocol compliant way. "
                          "Most likely the partners OFTP software uses a faulty protocol implementation.");
    const bool allDone = listOut_->AllFilesProcessed();
    if (allDone)
        text += " " + Tr("All outgoing files have been processed.");
    WriteError(text, kConnectionBroke, allDone ? -1 : 0);
}

// For netError, a fatal error is shown in hexadecimal, so 4106 reads "$100A", and another one by
// its ISDN text. With neither a fatal error nor a positive lastError nothing is written.
void OdetteSession::ReportIsdnError(AbortReason reason) {
    if (reason == AbortReason::netError) {
        if (line_.fatalError)
            WriteError(Format(Tr("CAPI error: %s"), Format("$%04X", line_.lastError)), kLocalError, line_.lastError);
        else if (line_.lastError > 0)
            WriteError(Format(Tr("ISDN error: %s"), ISDNErrorToString(line_.lastError)), kConnectionBroke,
                       line_.lastError);
        return;
    }
    const int code = reported_.reasonCode;
    // The protocol's reason code counts only when it is 0x3400; with any other value the cause is
    // what the line gave in discReason.
    const int cause = code == 0x3400 ? code : static_cast<int>(line_.discReason);
    WriteError(Format(Tr("Canceled: %s"), ISDNErrorToString(cause)), kConnectionBroke, cause);
}

// A lastError of -1 stands for a TLS fault, with its details in errorRec. Other values, 0
// included, are translated as TCP/IP errors.
void OdetteSession::ReportNetworkError() {
    if (line_.lastError == -1) {
        const TErrorInfo& error = line_.errorRec;
        // A text that came with the error is preferred; otherwise one is made from the number and
        // the side that raised it.
        const std::string detail =
            error.errorStr.empty() ? TLSErrorToText(error.errorNum, error.remoteError) : error.errorStr;
        WriteError(Format(Tr("TLS error (%s): %s"), error.remoteError ? Tr("Remote") : Tr("Local"), detail),
                   kConnectionBroke, error.errorNum);
        return;
    }
    WriteError(Format(Tr("TCP/IP error: %s"), TCPIPErrorToString(line_.lastError)), kConnectionBroke, line_.lastError);
}

// Without a security object there is neither a number nor a text to quote, so the report stays
// general and carries the number 0.
void OdetteSession::ReportReceiptSigningError() {
    if (!security_) {
        WriteError(Tr("An unkown error occurred while signing EERP/NERP"), kLocalError, 0);
        return;
    }
    WriteError(
        Format(Tr("An error occurred while signing EERP/NERP: %s"),
               SecurityErrorToText(security_->ErrorNumber(), SecurityMode::EncryptOrSign, security_->ErrorText())),
        kConnectionBroke, security_->ErrorNumber());
}

void OdetteSession::ReportAuthenticationError(AbortReason reason) {
    if (!security_) {
        WriteError(Tr("Unknown error during OFTP2 secure authentication"), kLocalError, 0);
        return;
    }
    // The context lets SecurityErrorToText word an error of the decryption step apart from other
    // authentication errors.
    const TSecurityContext context = reason == AbortReason::secureAuthError_Decrypt
                                         ? TSecurityContext::scAuthenticationDecrypt
                                         : TSecurityContext::scNone;
    WriteError(Format(Tr("Error during OFTP2 secure authentication: %s"),
                      SecurityErrorToText(security_->ErrorNumber(), SecurityMode::DecryptOrVerify,
                                          security_->ErrorText(), context)),
               kConnectionBroke, security_->ErrorNumber());
}

// Levels are compared as characters. With own '4' and theirs '5' the text names 2.0 and 1.4, the
// partner's first, in variant 0; with own '5', theirs '4' and no negotiation it is variant 1. If
// the levels are equal, or the partner's is lower but negotiation was allowed, the version is not
// to blame, and the general text with the description is used.
void OdetteSession::ReportLevelMismatch() {
    const int code = reported_.reasonCode;
    const char own = od_->Terms().level, theirs = od_->Agreed().level;
    const std::string versions = ReportParts{ProtCharToVersion(theirs), ProtCharToVersion(own)}.Joined();
    if (own < theirs)
        WriteError(OFTPErrorToString(AbortReason::falseSSIDParams_WrongProt, 0, versions), kSessionEnded, code);
    else if (od_->Terms().negotiable || theirs >= own)
        WriteError(OFTPErrorToString(AbortReason::falseSSIDParams, code, reported_.description), kSessionEnded, code);
    else
        WriteError(OFTPErrorToString(AbortReason::falseSSIDParams_WrongProt, 1, versions), kSessionEnded, code);
}

} // namespace qx5
