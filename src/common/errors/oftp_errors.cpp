/*
 * Words the numbers of the OFTP protocol: reasons for ending a session, for refusing a file and
 * for a negative receipt, and the program's own abort reasons. OFTPErrorToString settles the
 * normal end itself and leaves the rest to AbortText, which goes to OFTPEndOfSession when the
 * partner ended the session and otherwise uses kAbortReasons. FileError and NERPError stand on
 * their own and share only ReasonText, the lookup that gives an unknown number a text as well.
 * Nothing is stored between calls.
 */
#include "common/errors/oftp_errors.h"

#include "common/errors/code_text.h"
#include "common/errors/report_parts.h"

namespace qx5 {
namespace {

// Named because FileError adds the destination to this reason. It belongs to kFileReasons; in
// kNerpReasons the same reason is 12.
constexpr int kInvalidDestination = 2;
// Shared by the three tables of protocol reasons. OFTPEndOfSession also tests for it, since only
// here does the partner's description say more than the table.
constexpr int kUnspecified = 99;

// Has no row for 0, the normal end, which OFTPErrorToString answers before it looks here. Asked
// for 0 directly, OFTPEndOfSession would call it an unknown error number.
constexpr CodeText kEndOfSession[] = {
    {1, TrCommonNoop("Command not recognised")},
    {2, TrCommonNoop("Protocol violation")},
    {3, TrCommonNoop("SSID unknown")},
    {4, TrCommonNoop("Invalid password")},
    {5, TrCommonNoop("Local Site Emergency Closedown")},
    {6, TrCommonNoop("Command contained invalid data")},
    {7, TrCommonNoop("NSDU size error")},
    {8, TrCommonNoop("Resources not available")},
    {9, TrCommonNoop("Timeout")},
    {10, TrCommonNoop("Mode or capabilities not compatible")},
    {11, TrCommonNoop("Invalid challenge response")},
    {12, TrCommonNoop("Secure authentication requirements incompatible")},
    {kUnspecified, TrCommonNoop("Unspecified reason")},
};

// Not interchangeable with kNerpReasons, although many texts are the same: 13 is a duplicate file
// here and an invalid origin there.
constexpr CodeText kFileReasons[] = {
    {1, TrCommonNoop("Invalid filename")},
    {kInvalidDestination, TrCommonNoop("Invalid destination")},
    {3, TrCommonNoop("Invalid origin")},
    {4, TrCommonNoop("Storage record format not supported")},
    {5, TrCommonNoop("Maximum record length not supported")},
    {6, TrCommonNoop("File size is too big")},
    {10, TrCommonNoop("Invalid record count")},
    {11, TrCommonNoop("Invalid byte count")},
    {12, TrCommonNoop("Access method failure")},
    {13, TrCommonNoop("Duplicate file")},
    {14, TrCommonNoop("File direction refused")},
    {15, TrCommonNoop("Cipher suite not supported")},
    {16, TrCommonNoop("Encrypted file not allowed")},
    {17, TrCommonNoop("Unencrypted file not allowed")},
    {18, TrCommonNoop("Compression not allowed")},
    {19, TrCommonNoop("Signed file not allowed")},
    {20, TrCommonNoop("Unsigned file not allowed")},
    {21, TrCommonNoop("Invalid file signature")},
    {22, TrCommonNoop("File decryption failure")},
    {23, TrCommonNoop("File decompression failure")},
    {kUnspecified, TrCommonNoop("Unspecified reason")},
};

// Many numbers are those of kFileReasons plus 10, such as 23 for the duplicate file, which is 13
// there. The rule does not hold throughout, so do not compute one from the other: 22 is a failed
// decryption in kFileReasons, but 32 is a failed decompression here and 33 the decryption.
constexpr CodeText kNerpReasons[] = {
    {3, TrCommonNoop("The next station does not know the user code")},
    {4, TrCommonNoop("The next station refused the password")},
    {9, TrCommonNoop("The next station ended the session for an unspecified reason")},
    {11, TrCommonNoop("Invalid filename")},
    {12, TrCommonNoop("Invalid destination")},
    {13, TrCommonNoop("Invalid origin")},
    {14, TrCommonNoop("Storage record format not supported")},
    {15, TrCommonNoop("Maximum record length not supported")},
    {16, TrCommonNoop("File size is too big")},
    {20, TrCommonNoop("Invalid record count")},
    {21, TrCommonNoop("Invalid byte count")},
    {22, TrCommonNoop("Access method failure")},
    {23, TrCommonNoop("Duplicate file")},
    {24, TrCommonNoop("File direction refused")},
    {25, TrCommonNoop("Cipher suite not supported")},
    {26, TrCommonNoop("Encrypted file not allowed")},
    {27, TrCommonNoop("Unencrypted file not allowed")},
    {28, TrCommonNoop("Compression not allowed")},
    {29, TrCommonNoop("Signed file not allowed")},
    {30, TrCommonNoop("Unsigned file not allowed")},
    {31, TrCommonNoop("File signature not valid")},
    {32, TrCommonNoop("File decompression failed")},
    {33, TrCommonNoop("File decryption failed")},
    {34, TrCommonNoop("File processing failed")},
    {35, TrCommonNoop("Not delivered to recipient")},
    {36, TrCommonNoop("Not acknowledged by recipient")},
    {50, TrCommonNoop("Transmission stopped by the operator")},
    {90, TrCommonNoop("File size incompatible with recipient's protocol version")},
    {kUnspecified, TrCommonNoop("Unspecified reason")},
};

// The tables are keyed by int, and a scoped enum does not convert by itself. AbortText casts in
// the same way for its search, so the rows follow the enum if its values change.
constexpr CodeText Row(AbortReason reason, const char* text) {
    return {static_cast<int>(reason), text};
}

using enum AbortReason;

// Two reasons are missing on purpose of the flow in AbortText: releaseInd and
// falseSSIDParams_WrongProt return before this table is searched. Another reason without a row
// reads "Unspecified reason".
constexpr CodeText kAbortReasons[] = {
    Row(noAbort, TrCommonNoop("No error")),
    Row(netError, TrCommonNoop("The network connection failed.")),
    Row(illegalParameter, TrCommonNoop("A connection parameter is not valid.")),
    Row(incomingCall, TrCommonNoop("The line is taken by an incoming call.")),
    Row(noConnection, TrCommonNoop("No connection")),
    Row(disconnected, TrCommonNoop("The connection was closed.")),
    Row(timeout, TrCommonNoop("The partner did not answer in time.")),
    Row(noOdetteReady, TrCommonNoop("The partner did not send the OFTP ready message. Check its address and port.")),
    Row(falseSSIDParams, TrCommonNoop("The partner's session parameters are not acceptable.")),
    Row(falseSSIDParams_WrongSSID, TrCommonNoop("The partner answered with another Odette ID than the expected one.")),
    Row(falseSSIDParams_WrongPsw, TrCommonNoop("The partner answered with a wrong password.")),
    Row(wrongDataBlock, TrCommonNoop("The partner sent an invalid or unexpected command.")),
    Row(noRestartAvail, TrCommonNoop("A restart was asked for, but is not agreed for this session.")),
    Row(noSendingAllowed, TrCommonNoop("Sending files is not allowed in this session.")),
    Row(wrongRestart, TrCommonNoop("The partner named an invalid restart position.")),
    Row(disconnectedData, TrCommonNoop("The connection was closed during the session.")),
    Row(fileTransferFailed, TrCommonNoop("The transfer of the file failed.")),
    Row(fileRejected, TrCommonNoop("The file was rejected.")),
    Row(fileWrongSize, TrCommonNoop("The size of the file differs from the announced one.")),
    Row(capiError, TrCommonNoop("The ISDN interface (CAPI) reported an error.")),
    Row(capiUnexpectedMsg, TrCommonNoop("The ISDN interface (CAPI) sent an unexpected message.")),
    Row(capiResetL3, TrCommonNoop("The ISDN data connection was reset.")),
    Row(secureAuthError, TrCommonNoop("Secure authentication failed.")),
    Row(secureAuthError_Decrypt, TrCommonNoop("The partner's authentication challenge could not be decrypted.")),
    Row(xERPSigningError, TrCommonNoop("The EERP or NERP could not be signed.")),
    Row(authentExpected,
        TrCommonNoop(
            "Secure authentication not enabled for this partner, but the partner requires secure authentication.")),
    Row(authentNotExpected,
        TrCommonNoop(
            "Secure authentication enabled for this partner, but the partner does not support secure authentication.")),
};

std::string ReasonText(std::span<const CodeText> table, int code) {
    // Unknown numbers are shown with three digits, so 42 gives "Unknown OFTP error number 042".
    return FindText(table, code).value_or(Format(TrCommon("Unknown OFTP error number %s"), Format("%03d", code)));
}

// The meaning of `code` depends on `reason`: for releaseInd it is the partner's end-of-session
// reason, for falseSSIDParams_WrongProt it chooses between two sentences, and for the others it is
// not used.
std::string AbortText(AbortReason reason, int code, const ReportParts& parts) {
    const std::string description = parts.Joined();
    if (reason == releaseInd)
        return OFTPEndOfSession(code, description);
    if (reason == falseSSIDParams_WrongProt) {
        const auto versions = parts.As<report::Versions>();
        // Both sentences take the partner's version first and the own one second, so a translation
        // has to keep that order.
        return Format(
            code == 0
                ? TrCommon("The partner requires OFTP version %s, but version %s is set for it.")
                : TrCommon(
                      "The partner uses OFTP version %s, and the version %s that is set for it is not negotiable."),
            versions.theirs, versions.own);
    }

    const std::string text = FindText(kAbortReasons, static_cast<int>(reason)).value_or(TrCommon("Unspecified reason"));
    if (reason == falseSSIDParams_WrongSSID) {
        const auto ids = parts.As<report::OtherId>();
        // Without an expected ID the pair would be half empty, so the code goes on and shows the
        // joined description like other reasons do.
        if (!ids.expected.empty())
            return Format("%s (%s / %s)", text, ids.received, ids.expected);
    }
    // Whatever comes with a wrong password stays out of the text.
    if (reason == falseSSIDParams_WrongPsw || description.empty())
        return text;
    return Format("%s (%s)", text, description);
}

} // namespace

std::string OFTPEndOfSession(int errorCode, std::string_view description) {
    const std::string text = ReasonText(kEndOfSession, errorCode);
    // For 99 the description leads and the reason follows: "Maintenance" gives "Maintenance
    // (Unspecified reason)". For another number the description is dropped, so 9 gives "Timeout"
    // whatever came with it.
    return errorCode == kUnspecified && !description.empty() ? Format("%s (%s)", description, text) : text;
}

std::string OFTPErrorToString(AbortReason reason, int code, const ReportParts& description) {
    // Must come first, as AbortText has no text for a normal end, and the prefix "OFTP error"
    // would turn it into a failure.
    if (reason == releaseInd && code == 0)
        return TrCommon("Session ended normally by the partner");
    return Format(TrCommon("OFTP error: %s"), AbortText(reason, code, description));
}

// The destination counts only for reason 2. With the destination "X" and the description "closed",
// that reason gives: Invalid destination "X" (closed). Reason 13 with the same arguments gives
// "Duplicate file (closed)".
std::string FileError(int reasonCode, std::string_view description, std::string_view destination) {
    // Other transports than OFTP have no reason codes.
    if (reasonCode <= 0)
        return description.empty() ? TrCommon("The transfer of the file failed.") : std::string(description);
    // Not const, because the destination may be appended before the description is put in brackets
    // behind it.
    std::string text = ReasonText(kFileReasons, reasonCode);
    if (reasonCode == kInvalidDestination && !destination.empty())
        text += Format(" \"%s\"", destination);
    return description.empty() ? text : Format("%s (%s)", text, description);
}

// Needs the number of a negative receipt. The reason of a refused file belongs to FileError, as
// the same number often means something else there.
std::string NERPError(int reason) {
    return ReasonText(kNerpReasons, reason);
}

} // namespace qx5
