#pragma once

#include <string_view>

namespace qx5 {

/// How a protocol line gives a local time.
inline constexpr std::string_view kProtocolTimeFormat = "YYYY-MM-DD hh:nn:ss";

/// The kinds of engine events, by their letter in a `jobev` line.
enum class JobEvent : char {
    None = 0, ///< a message of the operation log
    JOBEV_BeginConn = 'A',
    JOBEV_BeginTran = 'B',
    JOBEV_SendNERP = 'C',
    JOBEV_ReceiveNERP = 'D',
    JOBEV_ExtError = 'E',
    JOBEV_InterfaceError = 'H',
    JOBEV_IntError = 'I',
    JOBEV_JobJoined = 'J',
    JOBEV_ListenStateChange = 'L',
    JOBEV_SendEERP = 'M',
    JOBEV_ReceiveEERP = 'N',
    JOBEV_EndReceive = 'O',
    JOBEV_EndSend = 'P',
    JOBEV_StartReceive = 'R',
    JOBEV_StartSend = 'S',
    JOBEV_WriteLn = 'T',
    JOBEV_ActEndNoError = 'V',
    JOBEV_PasEndNoError = 'W',
    JOBEV_EndTran = 'X', ///< read, but no longer written
    JOBEV_EndConnFail = 'Y',
    JOBEV_EndConnSuccess = 'Z',
};

} // namespace qx5
