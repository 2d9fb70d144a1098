#pragma once

#include "common/errors/error_types.h"
#include "common/transfer/transport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx5 {

/// What an error notification mail can be about. The numbers are stored; 28 and 29 are free.
enum class TNotificationEvent : std::uint8_t {
    nfyUndefinded = 0,
    nfyOFTPLocalError = 1,
    nfyOFTPExternalError = 2,
    nfyOFTPListenError = 3,
    nfyOFTPTimeout = 4,
    nfyOFTPLocalFileError = 5,
    nfyOFTPFileTransferError = 6,
    nfyOFTPJobPrepError = 7,
    nfyOFTPPostProcError = 8,
    nfyOFTPNERPReceived = 9,
    nfyOFTPMaxRetries = 10,
    nfyCAPI10xx = 11,
    nfyCAPI20xx = 12,
    nfyCAPI30xx = 13,
    nfyCAPI3301 = 14,
    nfyCAPI3302 = 15,
    nfyCAPI3303 = 16,
    nfyISDN3490 = 17,
    nfyISDN348x = 18,
    nfyISDN349x = 19,
    nfyISDN34Ax = 20,
    nfyISDN34xx = 21,
    nfyTCPNetworkError = 22,
    nfyTCPDisconnect = 23,
    nfyTCPTimeout = 24,
    nfyEDIImportError = 25,
    nfyEDIProcReceivedError = 26,
    nfyQX5Update = 27,
    nfyQX5BackupError = 30,
    nfySFTPError = 31,
};
inline constexpr int kNotificationEventCount = 32;

enum class TNotificationGroup { nfgUnknown, nfgNetwork, nfgFileTransfer, nfgFileProcessing, nfgProtocol, nfgQX5 };

TNotificationGroup GroupOfEvent(int event);
/// What the event is called in mails and on the option page; empty for a free number.
std::string NotificationEventToDesc(TNotificationEvent event);
std::string NotificationGroupToDesc(TNotificationGroup group);
/// The member's name, as the configuration file stores it; none for a free number.
std::optional<std::string_view> EventName(int event);
std::optional<int> EventByName(std::string_view name);

/// The event of a connection that the partner or the network ended.
TNotificationEvent ExternalErrorToEvent(std::int32_t errorNum, AbortReason reason, TL3Type transport);
/// The event of an error of our own side; only the error decides.
TNotificationEvent InternalErrorToEvent(InternalErrors error);

} // namespace qx5
