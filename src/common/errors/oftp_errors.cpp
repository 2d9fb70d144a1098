#include "common/errors/oftp_errors.h"

#include "common/errors/code_text.h"

namespace qx5 {
namespace {

constexpr int kInvalidDestination = 2;
constexpr int kUnspecified = 99;

constexpr CodeText kEndOfSession[] = {
    {1, TrNoop("Command not recognised")},
    {2, TrNoop("Protocol violation")},
    {3, TrNoop("SSID unknown")},
    {4, TrNoop("Invalid password")},
    {5, TrNoop("Local Site Emergency Closedown")},
    {6, TrNoop("Command contained invalid data")},
    {7, TrNoop("NSDU size error")},
    {8, TrNoop("Resources not available")},
    {9, TrNoop("Timeout")},
    {10, TrNoop("Mode or capabilities not compatible")},
    {11, TrNoop("Invalid challenge response")},
    {12, TrNoop("Secure authentication requirements incompatible")},
    {kUnspecified, TrNoop("Unspecified reason")},
};

constexpr CodeText kFileReasons[] = {
    {1, TrNoop("Invalid filename")},
    {kInvalidDestination, TrNoop("Invalid destination")},
    {3, TrNoop("Invalid origin")},
    {4, TrNoop("Storage record format not supported")},
    {5, TrNoop("Maximum record length not supported")},
    {6, TrNoop("File size is too big")},
    {10, TrNoop("Invalid record count")},
    {11, TrNoop("Invalid byte count")},
    {12, TrNoop("Access method failure")},
    {13, TrNoop("Duplicate file")},
    {14, TrNoop("File direction refused")},
    {15, TrNoop("Cipher suite not supported")},
    {16, TrNoop("Encrypted file not allowed")},
    {17, TrNoop("Unencrypted file not allowed")},
    {18, TrNoop("Compression not allowed")},
    {19, TrNoop("Signed file not allowed")},
    {20, TrNoop("Unsigned file not allowed")},
    {21, TrNoop("Invalid file signature")},
    {22, TrNoop("File decryption failure")},
    {23, TrNoop("File decompression failure")},
    {kUnspecified, TrNoop("Unspecified reason")},
};

constexpr CodeText kNerpReasons[] = {
    {3, TrNoop("The next station does not know the user code")},
    {4, TrNoop("The next station refused the password")},
    {9, TrNoop("The next station ended the session for an unspecified reason")},
    {11, TrNoop("Invalid filename")},
    {12, TrNoop("Invalid destination")},
    {13, TrNoop("Invalid origin")},
    {14, TrNoop("Storage record format not supported")},
    {15, TrNoop("Maximum record length not supported")},
    {16, TrNoop("File size is too big")},
    {20, TrNoop("Invalid record count")},
    {21, TrNoop("Invalid byte count")},
    {22, TrNoop("Access method failure")},
    {23, TrNoop("Duplicate file")},
    {24, TrNoop("File direction refused")},
    {25, TrNoop("Cipher suite not supported")},
    {26, TrNoop("Encrypted file not allowed")},
    {27, TrNoop("Unencrypted file not allowed")},
    {28, TrNoop("Compression not allowed")},
    {29, TrNoop("Signed file not allowed")},
    {30, TrNoop("Unsigned file not allowed")},
    {31, TrNoop("File signature not valid")},
    {32, TrNoop("File decompression failed")},
    {33, TrNoop("File decryption failed")},
    {34, TrNoop("File processing failed")},
    {35, TrNoop("Not delivered to recipient")},
    {36, TrNoop("Not acknowledged by recipient")},
    {50, TrNoop("Transmission stopped by the operator")},
    {90, TrNoop("File size incompatible with recipient's protocol version")},
    {kUnspecified, TrNoop("Unspecified reason")},
};

constexpr CodeText Row(AbortReason reason, const char* text) {
    return {static_cast<int>(reason), text};
}

using enum AbortReason;

constexpr CodeText kAbortReasons[] = {
    Row(noAbort, TrNoop("No error")),
    Row(netError, TrNoop("The network connection failed.")),
    Row(illegalParameter, TrNoop("A connection parameter is not valid.")),
    Row(incomingCall, TrNoop("The line is taken by an incoming call.")),
    Row(noConnection, TrNoop("No connection")),
    Row(disconnected, TrNoop("The connection was closed.")),
    Row(timeout, TrNoop("The partner did not answer in time.")),
    Row(noOdetteReady, TrNoop("The partner did not send the OFTP ready message. Check its address and port.")),
    Row(falseSSIDParams, TrNoop("The partner's session parameters are not acceptable.")),
    Row(falseSSIDParams_WrongSSID, TrNoop("The partner answered with another Odette ID than the expected one.")),
    Row(falseSSIDParams_WrongPsw, TrNoop("The partner answered with a wrong password.")),
    Row(wrongDataBlock, TrNoop("The partner sent an invalid or unexpected command.")),
    Row(noRestartAvail, TrNoop("A restart was asked for, but is not agreed for this session.")),
    Row(noSendingAllowed, TrNoop("Sending files is not allowed in this session.")),
    Row(wrongRestart, TrNoop("The partner named an invalid restart position.")),
    Row(disconnectedData, TrNoop("The connection was closed during the session.")),
    Row(fileTransferFailed, TrNoop("The transfer of the file failed.")),
    Row(fileRejected, TrNoop("The file was rejected.")),
    Row(fileWrongSize, TrNoop("The size of the file differs from the announced one.")),
    Row(capiError, TrNoop("The ISDN interface (CAPI) reported an error.")),
    Row(capiUnexpectedMsg, TrNoop("The ISDN interface (CAPI) sent an unexpected message.")),
    Row(capiResetL3, TrNoop("The ISDN data connection was reset.")),
    Row(secureAuthError, TrNoop("Secure authentication failed.")),
    Row(secureAuthError_Decrypt, TrNoop("The partner's authentication challenge could not be decrypted.")),
    Row(xERPSigningError, TrNoop("The EERP or NERP could not be signed.")),
    Row(authentExpected,
        TrNoop("Secure authentication not enabled for this partner, but the partner requires secure authentication.")),
    Row(authentNotExpected,
        TrNoop(
            "Secure authentication enabled for this partner, but the partner does not support secure authentication.")),
};

std::string ReasonText(std::span<const CodeText> table, int code) {
    return FindText(table, code).value_or(Format(TrCommon("Unknown OFTP error number %s"), Format("%03d", code)));
}

/// The two parts of "first|second"; the second is empty without a bar.
std::pair<std::string_view, std::string_view> TwoParts(std::string_view text) {
    const std::size_t bar = text.find('|');
    return {text.substr(0, bar), bar == text.npos ? std::string_view() : text.substr(bar + 1)};
}

std::string AbortText(AbortReason reason, int code, std::string_view description) {
    const auto [first, second] = TwoParts(description);
    if (reason == releaseInd)
        return OFTPEndOfSession(code, description);
    if (reason == falseSSIDParams_WrongProt)
        return Format(
            code == 0
                ? TrCommon("The partner requires OFTP version %s, but version %s is set for it.")
                : TrCommon(
                      "The partner uses OFTP version %s, and the version %s that is set for it is not negotiable."),
            first, second);

    const std::string text = FindText(kAbortReasons, static_cast<int>(reason)).value_or(TrCommon("Unspecified reason"));
    if (reason == falseSSIDParams_WrongSSID && !second.empty())
        return Format("%s (%s / %s)", text, first, second);
    // Whatever comes with a wrong password stays out of the text.
    if (reason == falseSSIDParams_WrongPsw || first.empty())
        return text;
    return Format("%s (%s)", text, description);
}

} // namespace

std::string OFTPEndOfSession(int errorCode, std::string_view description) {
    const std::string text = ReasonText(kEndOfSession, errorCode);
    return errorCode == kUnspecified && !description.empty() ? Format("%s (%s)", description, text) : text;
}

std::string OFTPErrorToString(AbortReason reason, int code, std::string_view description) {
    if (reason == releaseInd && code == 0)
        return TrCommon("Session ended normally by the partner");
    return Format(TrCommon("OFTP error: %s"), AbortText(reason, code, description));
}

std::string FileError(int reasonCode, std::string_view description, std::string_view destination) {
    // Other transports than OFTP have no reason codes.
    if (reasonCode <= 0)
        return description.empty() ? TrCommon("The transfer of the file failed.") : std::string(description);
    std::string text = ReasonText(kFileReasons, reasonCode);
    if (reasonCode == kInvalidDestination && !destination.empty())
        text += Format(" \"%s\"", destination);
    return description.empty() ? text : Format("%s (%s)", text, description);
}

std::string NERPError(int reason) {
    return ReasonText(kNerpReasons, reason);
}

} // namespace qx5
