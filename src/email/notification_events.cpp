/*
 * Translates between the numbers, stored names, groups and displayed texts of notification events,
 * and picks the event that fits an error. The table kEvents, indexed by event number, answers
 * questions about names and groups; the descriptions come from switches and are translated when
 * they are asked for. ExternalErrorToEvent and InternalErrorToEvent turn an error into an event,
 * whose number and value then fit the other functions. Nothing here keeps state, and a number
 * outside the table gives an empty or unknown result instead of a failure.
 */
#include "email/notification_events.h"

#include "platform/format.h"

#include <array>

namespace qx5 {
namespace {

using enum TNotificationEvent;
using enum TNotificationGroup;

// A free number has an empty name; EventName and EventByName rely on that to tell it from a real
// event.
struct EventRow {
    std::string_view name;
    TNotificationGroup group;
};

// The position of a row is the event's number, so the rows must keep the order of the enum and a
// free number needs its empty row. Without the two empty rows after nfyQX5Update (27),
// nfyQX5BackupError would be found at 28 and not at its stored 30.
constexpr std::array<EventRow, kNotificationEventCount> kEvents{{
    {"nfyUndefinded", nfgUnknown},
    {"nfyOFTPLocalError", nfgProtocol},
    {"nfyOFTPExternalError", nfgProtocol},
    {"nfyOFTPListenError", nfgNetwork},
    {"nfyOFTPTimeout", nfgProtocol},
    {"nfyOFTPLocalFileError", nfgFileTransfer},
    {"nfyOFTPFileTransferError", nfgFileTransfer},
    {"nfyOFTPJobPrepError", nfgFileProcessing},
    {"nfyOFTPPostProcError", nfgFileProcessing},
    {"nfyOFTPNERPReceived", nfgProtocol},
    {"nfyOFTPMaxRetries", nfgFileTransfer},
    {"nfyCAPI10xx", nfgNetwork},
    {"nfyCAPI20xx", nfgNetwork},
    {"nfyCAPI30xx", nfgNetwork},
    {"nfyCAPI3301", nfgNetwork},
    {"nfyCAPI3302", nfgNetwork},
    {"nfyCAPI3303", nfgNetwork},
    {"nfyISDN3490", nfgNetwork},
    {"nfyISDN348x", nfgNetwork},
    {"nfyISDN349x", nfgNetwork},
    {"nfyISDN34Ax", nfgNetwork},
    {"nfyISDN34xx", nfgNetwork},
    {"nfyTCPNetworkError", nfgNetwork},
    {"nfyTCPDisconnect", nfgNetwork},
    {"nfyTCPTimeout", nfgNetwork},
    {"nfyEDIImportError", nfgFileProcessing},
    {"nfyEDIProcReceivedError", nfgFileProcessing},
    {"nfyQX5Update", nfgQX5},
    {{}, nfgUnknown},
    {{}, nfgUnknown},
    {"nfyQX5BackupError", nfgQX5},
    {"nfySFTPError", nfgProtocol},
}};

// The lookups take a plain int, which can lie outside the enum, so they ask this before indexing
// kEvents; 0 to 31 pass.
bool InRange(int event) {
    return event >= 0 && event < kNotificationEventCount;
}

// Sorts a code by upper bounds, so the order of the tests matters: 0x2005 fails the first, passes
// the second and gives nfyCAPI20xx. Zero and negative codes end at the first test as nfyCAPI10xx.
TNotificationEvent CapiOrIsdnEvent(std::int32_t code) {
    if (code < 0x2000)
        return nfyCAPI10xx;
    if (code < 0x3000)
        return nfyCAPI20xx;
    if (code < 0x3300)
        return nfyCAPI30xx;
    // The exact codes go before the ranges; 0x3490 would otherwise count as nfyISDN349x.
    switch (code) {
    case 0x3301: return nfyCAPI3301;
    case 0x3302: return nfyCAPI3302;
    case 0x3303: return nfyCAPI3303;
    case 0x3490: return nfyISDN3490;
    default: break;
    }
    // Also takes what is left from 0x3300 on, such as 0x3304. Further up, 0x3495 gives
    // nfyISDN349x, 0x34A2 gives nfyISDN34Ax, and from 0x34B0 on it is nfyISDN34xx again.
    if (code < 0x3480)
        return nfyISDN34xx;
    if (code < 0x3490)
        return nfyISDN348x;
    if (code < 0x34A0)
        return nfyISDN349x;
    return code < 0x34B0 ? nfyISDN34Ax : nfyISDN34xx;
}

} // namespace

std::string NotificationEventToDesc(TNotificationEvent event) {
    const auto capi = [](std::string_view code) { return Format(Tr("CAPI error: %s"), code); };
    const auto isdn = [](std::string_view code) { return Format(Tr("ISDN error: %s"), code); };
    switch (event) {
    case nfyOFTPLocalError: return Tr("OFTP: Local error");
    case nfyOFTPExternalError: return Tr("OFTP: External error");
    case nfyOFTPListenError: return Tr("Error in listen mode");
    case nfyOFTPTimeout: return Tr("OFTP timeout");
    case nfyOFTPLocalFileError: return Tr("Local file error");
    case nfyOFTPFileTransferError: return Tr("File transfer error");
    case nfyOFTPJobPrepError: return Tr("Error during job preparation");
    case nfyOFTPPostProcError: return Tr("Error during postprocessing");
    case nfyOFTPNERPReceived: return Tr("OFTP: NERP received");
    case nfyOFTPMaxRetries: return Tr("Maximum number of connection retries reached");
    case nfyCAPI10xx: return capi("$10xx");
    case nfyCAPI20xx: return capi("$20xx");
    case nfyCAPI30xx: return capi("$30xx");
    case nfyCAPI3301: return capi("$3301 (Hardware)");
    case nfyCAPI3302: return capi("$3302 (Layer 2)");
    case nfyCAPI3303: return capi("$3303 (Layer 3)");
    case nfyISDN3490: return Tr("ISDN: Normal disconnection $3490");
    case nfyISDN348x: return isdn("$348x");
    case nfyISDN349x: return isdn("$349x");
    case nfyISDN34Ax: return isdn("$34Ax");
    case nfyISDN34xx: return isdn("$34xx");
    case nfyTCPNetworkError: return Tr("TCP/IP: Net error");
    case nfyTCPDisconnect: return Tr("TCP/IP: Normal disconnection");
    case nfyTCPTimeout: return Tr("TCP/IP: Timeout");
    case nfyEDIImportError: return Tr("Error importing EDI message");
    case nfyEDIProcReceivedError: return Tr("Error processing received EDI message");
    case nfyQX5Update: return Tr("New update available");
    case nfyQX5BackupError: return Tr("Error during scheduled backup");
    case nfySFTPError: return Tr("SFTP error");
    // Reached by nfyUndefinded as well as by the free numbers, so a caller must be ready for an
    // empty text.
    default: return {};
    }
}

std::string NotificationGroupToDesc(TNotificationGroup group) {
    switch (group) {
    case nfgNetwork: return Tr("Network");
    case nfgFileTransfer: return Tr("File transfer");
    case nfgFileProcessing: return Tr("File processing");
    case nfgProtocol: return Tr("Protocol specific");
    case nfgQX5: return Tr("General");
    default: return Tr("Unknown");
    }
}

TNotificationGroup GroupOfEvent(int event) {
    return InRange(event) ? kEvents[event].group : nfgUnknown;
}

// The view points at a string literal of the table and stays valid for the whole run.
std::optional<std::string_view> EventName(int event) {
    if (!InRange(event) || kEvents[event].name.empty())
        return std::nullopt;
    return kEvents[event].name;
}

// Compares exactly, including case. An empty name finds nothing; without that test it would match
// the free row 28.
std::optional<int> EventByName(std::string_view name) {
    for (int event = 0; event < kNotificationEventCount; ++event)
        if (!name.empty() && kEvents[event].name == name)
            return event;
    return std::nullopt;
}

// The reason decides first; the error number counts for line failures and releaseInd, the
// transport for line failures alone.
TNotificationEvent ExternalErrorToEvent(std::int32_t errorNum, AbortReason reason, TL3Type transport) {
    switch (reason) {
    case AbortReason::netError:
    case AbortReason::disconnected:
    case AbortReason::disconnectedData:
    case AbortReason::capiError:
        // Only ISDN lines have CAPI codes; FTP goes over TCP like the others.
        if (transport != TL3Type::l3tISDN) {
            // Off ISDN, -1 and 0 mean that the connection ended without a network error.
            if (errorNum == -1 || errorNum == 0)
                return nfyTCPDisconnect;
            return errorNum == 10060 ? nfyTCPTimeout : nfyTCPNetworkError;
        }
        return CapiOrIsdnEvent(errorNum);
    case AbortReason::timeout: return nfyOFTPTimeout;
    case AbortReason::fileTransferFailed:
    case AbortReason::fileRejected:
    case AbortReason::fileWrongSize: return nfyOFTPFileTransferError;
    case AbortReason::noOdetteReady:
    case AbortReason::falseSSIDParams:
    case AbortReason::wrongDataBlock:
    case AbortReason::noRestartAvail:
    case AbortReason::noSendingAllowed:
    case AbortReason::wrongRestart: return nfyOFTPLocalError;
    // A release without a positive error number has no event of its own.
    case AbortReason::releaseInd: return errorNum > 0 ? nfyOFTPExternalError : nfyUndefinded;
    default: return nfyUndefinded;
    }
}

TNotificationEvent InternalErrorToEvent(InternalErrors error) {
    switch (error) {
    case InternalErrors::CompressionError:
    case InternalErrors::FileAccessError:
    case InternalErrors::NoOutDir:
    case InternalErrors::NoInDir: return nfyOFTPLocalFileError;
    case InternalErrors::WrongOdetteID:
    case InternalErrors::WrongPassword:
    case InternalErrors::SenderOnlyError:
    case InternalErrors::InvalidRecordSize: return nfyOFTPLocalError;
    case InternalErrors::DialLimitReached: return nfyOFTPMaxRetries;
    default: return nfyUndefinded;
    }
}

} // namespace qx5
