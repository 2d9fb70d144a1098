#include "common/errors/network_errors.h"

#include "common/errors/code_text.h"
#include "platform/network_info.h"

namespace qx5 {
namespace {

constexpr int kFtpNotLoggedIn = 530;

constexpr CodeText kSocketErrors[] = {
    {0, TrNoop("Connection unexpectedly closed by partner.")},
    {10004, TrNoop("The operation was interrupted.")},
    {10009, TrNoop("The socket is not open.")},
    {10013, TrNoop("Permission denied. Ports below 1024 need special rights, or a firewall forbids the connection.")},
    {10014, TrNoop("Bad address.")},
    {10022, TrNoop("Invalid argument.")},
    {10024, TrNoop("Too many files and connections are open.")},
    {10035, TrNoop("The socket is marked as nonblocking and it would block.")},
    {10036, TrNoop("The operation is still in progress.")},
    {10037, TrNoop("The operation is already in progress.")},
    {10038, TrNoop("The handle is not a socket.")},
    {10039, TrNoop("A destination address is required.")},
    {10040, TrNoop("The message is too long.")},
    {10041, TrNoop("The protocol does not fit the type of the socket.")},
    {10042, TrNoop("A socket option is not known.")},
    {10043, TrNoop("The protocol is not supported.")},
    {10044, TrNoop("The type of the socket is not supported.")},
    {10045, TrNoop("The operation is not supported.")},
    {10046, TrNoop("The protocol family is not supported.")},
    {10047, TrNoop("The address family is not supported.")},
    {socket_error::kAddressInUse,
     TrNoop("The port is already in use. Make sure no other program is listening on that port.")},
    {10049, TrNoop("The address does not belong to this computer or is not valid.")},
    {10050, TrNoop("The network is down.")},
    {10051, TrNoop("The partner's network cannot be reached.")},
    {10052, TrNoop("The network dropped the connection.")},
    {10053, TrNoop("The connection was aborted.")},
    {10054, TrNoop("The connection was reset by the partner.")},
    {10055, TrNoop("The system has no buffer space left.")},
    {10056, TrNoop("The socket is already connected.")},
    {10057, TrNoop("The socket is not connected.")},
    {10058, TrNoop("The connection is already shut down.")},
    {10059, TrNoop("Too many references to a system object.")},
    {10060, TrNoop("The connection timed out. Check the partner's address and the firewalls on the way.")},
    {10061, TrNoop("The connection was refused. Check the partner's address and port.")},
    {10062, TrNoop("A name leads through too many links.")},
    {10063, TrNoop("A name is too long.")},
    {10064, TrNoop("The partner's host is down.")},
    {10065, TrNoop("The partner's host cannot be reached.")},
    {11001, TrNoop("The host name is not known.")},
    {11002, TrNoop("The host name cannot be resolved at the moment.")},
    {11003, TrNoop("The name server failed.")},
    {11004, TrNoop("The host name has no address.")},
};

constexpr CodeText kHttpStatus[] = {
    {300, TrNoop("Multiple choices")},
    {301, TrNoop("Moved permanently")},
    {302, TrNoop("Found")},
    {303, TrNoop("See other")},
    {304, TrNoop("Not modified")},
    {305, TrNoop("Use proxy")},
    {307, TrNoop("Temporary redirect")},
    {308, TrNoop("Permanent redirect")},
    {400, TrNoop("Bad request")},
    {401, TrNoop("Unauthorized")},
    {402, TrNoop("Payment required")},
    {403, TrNoop("Forbidden")},
    {404, TrNoop("Not found")},
    {405, TrNoop("Method not allowed")},
    {406, TrNoop("Not acceptable")},
    {407, TrNoop("Proxy authentication required")},
    {408, TrNoop("Request timeout")},
    {409, TrNoop("Conflict")},
    {410, TrNoop("Gone")},
    {411, TrNoop("Length required")},
    {412, TrNoop("Precondition failed")},
    {413, TrNoop("Request entity too large")},
    {414, TrNoop("Request URI too long")},
    {415, TrNoop("Unsupported media type")},
    {416, TrNoop("Requested range not satisfiable")},
    {417, TrNoop("Expectation failed")},
    {421, TrNoop("Misdirected request")},
    {422, TrNoop("Unprocessable entity")},
    {423, TrNoop("Locked")},
    {424, TrNoop("Failed dependency")},
    {426, TrNoop("Upgrade required")},
    {428, TrNoop("Precondition required")},
    {429, TrNoop("Too many requests")},
    {431, TrNoop("Request header fields too large")},
    {451, TrNoop("Unavailable for legal reasons")},
    {500, TrNoop("Internal server error")},
    {501, TrNoop("Not implemented")},
    {502, TrNoop("Bad gateway")},
    {503, TrNoop("Service unavailable")},
    {504, TrNoop("Gateway timeout")},
    {505, TrNoop("HTTP version not supported")},
    {506, TrNoop("Variant also negotiates")},
    {507, TrNoop("Insufficient storage")},
    {508, TrNoop("Loop detected")},
    {510, TrNoop("Not extended")},
    {511, TrNoop("Network authentication required")},
};

constexpr CodeText kSshErrors[] = {
    {1, TrNoop("Invalid identification string of SSH-protocol")},
    {2, TrNoop("Invalid or unsupported version")},
    {3, TrNoop("Unsupported message code")},
    {4, TrNoop("Message CRC is invalid")},
    {5, TrNoop("Invalid (unknown) packet type")},
    {6, TrNoop("Packet composed incorrectly")},
    {7, TrNoop("There is no cipher supported by both client and server")},
    {8, TrNoop("Authentication type is unsupported")},
    {9, TrNoop("The wrong signature during public key-authentication")},
    {10, TrNoop("Authentication failed. There could be wrong password or something else.")},
    {11, TrNoop("The packet is too large")},
    {101, TrNoop("Connection was rejected by remote host")},
    {102, TrNoop("Protocol error")},
    {103, TrNoop("Key exchange failed")},
    {105, TrNoop("Received packet has invalid MAC")},
    {106, TrNoop("Compression or decompression error")},
    {107, TrNoop("Service (sftp, shell, etc.) is not available")},
    {108, TrNoop("Version is not supported")},
    {109, TrNoop("Server key can not be verified")},
    {110, TrNoop("Connection was lost by some reason")},
    {111, TrNoop("User on the other side of connection closed application that led to disconnection")},
    {112, TrNoop("The server is overladen")},
    {113, TrNoop("User tired of invalid password entering")},
    {114, TrNoop("There are no more methods for user authentication")},
    {115, TrNoop("There is no user with specified username on the server")},
    {200, TrNoop("Internal error of implementation")},
    {222, TrNoop("There is no connection but user tries to send data")},
    {501, TrNoop("The connection was cancelled by user")},
    {502, TrNoop("SSH forward disallowed")},
    {503, TrNoop("The event handler for OnKeyValidate event, has not been specified by the application")},
    {601, TrNoop("GSS KEX server error")},
    {603, TrNoop("GSS API server error")},
    {24577, TrNoop("TCP connection failed")},
    {24578, TrNoop("TCP bind failed")},
};

constexpr CodeText kIsdnReasons[] = {
    {0x0000, TrNoop("Normal clearing")},
    {0x3301, TrNoop("Protocol error in layer 1. Check the ISDN cable.")},
    {0x3302, TrNoop("Protocol error in layer 2")},
    {0x3303, TrNoop("Protocol error in layer 3")},
    {0x3304, TrNoop("Another application took the call")},
    {0x3400, TrNoop("The call was cleared without a cause")},
    {0x3481, TrNoop("The number is not assigned")},
    {0x3482, TrNoop("No route to the transit network")},
    {0x3483, TrNoop("No route to the destination")},
    {0x3486, TrNoop("The channel is not acceptable")},
    {0x3490, TrNoop("Normal call clearing")},
    {0x3491, TrNoop("The partner is busy")},
    {0x3492, TrNoop("The partner does not respond")},
    {0x3493, TrNoop("The partner does not answer")},
    {0x3495, TrNoop("The call was rejected")},
    {0x3496, TrNoop("The number has changed")},
    {0x349B, TrNoop("The destination is out of order")},
    {0x349C, TrNoop("The number is incomplete or not valid")},
    {0x349F, TrNoop("The call was cleared for an unspecified reason")},
    {0x34A2, TrNoop("No channel is available")},
    {0x34A6, TrNoop("The network is out of order")},
    {0x34A9, TrNoop("Temporary failure of the network")},
    {0x34AA, TrNoop("The exchange is congested")},
    {0x34AC, TrNoop("The requested channel is not available")},
    {0x34B9, TrNoop("The line is not authorized for data calls")},
    {0x34BA, TrNoop("Data calls are not available at the moment")},
    {0x34D8, TrNoop("The destination is not compatible")},
    {0x34E6, TrNoop("A timer of the network expired")},
    {0x34EF, TrNoop("Protocol error in the network")},
};

constexpr CodeText kCapiErrors[] = {
    {0x1001, TrNoop("Too many applications use the ISDN interface")},
    {0x1002, TrNoop("The block size is too small")},
    {0x1003, TrNoop("The buffer is too large")},
    {0x1004, TrNoop("The message buffer is too small")},
    {0x1005, TrNoop("The number of connections is not supported")},
    {0x1007, TrNoop("The ISDN interface is busy")},
    {0x1008, TrNoop("The system is out of resources")},
    {0x1009, TrNoop("The ISDN interface (CAPI) is not installed")},
    {0x1101, TrNoop("Illegal application number")},
    {0x1102, TrNoop("Illegal command or message length")},
    {0x1103, TrNoop("The message queue is full")},
    {0x1104, TrNoop("The message queue is empty")},
    {0x1105, TrNoop("The message queue overflowed and a message was lost")},
    {0x1107, TrNoop("The ISDN interface is busy")},
    {0x1108, TrNoop("The system is out of resources")},
    {0x1109, TrNoop("The ISDN interface (CAPI) is not installed")},
    {0x2001, TrNoop("The message is not supported in the current state")},
    {0x2002, TrNoop("Illegal controller or connection")},
    {0x2003, TrNoop("No physical connection is available")},
    {0x2004, TrNoop("No logical connection is available")},
    {0x2005, TrNoop("No resources are left for listening")},
    {0x2007, TrNoop("Illegal message parameter")},
    {0x3001, TrNoop("The B1 protocol is not supported")},
    {0x3002, TrNoop("The B2 protocol is not supported")},
    {0x3003, TrNoop("The B3 protocol is not supported")},
    {0x3004, TrNoop("A parameter of the B1 protocol is not supported")},
    {0x3005, TrNoop("A parameter of the B2 protocol is not supported")},
    {0x3006, TrNoop("A parameter of the B3 protocol is not supported")},
    {0x3007, TrNoop("The combination of protocols is not supported")},
    {0x3008, TrNoop("The network control information is not supported")},
    {0x3009, TrNoop("The service (CIP value) is not known")},
    {0x300A, TrNoop("The flags are not supported")},
    {0x300C, TrNoop("The data length is not supported")},
};

std::string PortInUseText(int port) {
    if (const auto owner = PortInUse(port); owner && !owner->appName.empty())
        return Format(TrCommon("Port %d is already in use by the process \"%s\"."), port, owner->appName);
    return Format(TrCommon("Port %d is already in use. Make sure no other program is listening on that port."), port);
}

std::string HexCode(int code) {
    return Format(TrCommon("Error code %s"), Format("$%04X", code));
}

} // namespace

std::string TCPIPErrorToString(int code, int port) {
    if (code == socket_error::kAddressInUse && port != 0)
        return PortInUseText(port);
    const std::string suffix = port == 0 ? "" : " " + Format(TrCommon("(port %d)"), port);
    const auto text = FindText(kSocketErrors, code);
    return text ? *text + suffix : Format(TrCommon("Error code %d%s"), code, suffix);
}

std::string HTTPResponseToString(int code) {
    const auto text = FindText(kHttpStatus, code);
    return text ? Format("%d - %s", code, *text) : std::to_string(code);
}

std::string FTPErrorToString(int replyCode, std::string_view replyText) {
    return replyCode == kFtpNotLoggedIn ? Format("%s (%s)", TrCommon("Not logged in"), replyText)
                                        : std::string(replyText);
}

std::string SFTPErrorToString(int code) {
    return FindText(kSshErrors, code).value_or(Format(TrCommon("Error code %d"), code));
}

std::string ISDNErrorToString(int code) {
    return FindText(kIsdnReasons, code).value_or(CAPIErrorToString(code));
}

std::string CAPIErrorToString(int code) {
    return FindText(kCapiErrors, code).value_or(HexCode(code));
}

} // namespace qx5
