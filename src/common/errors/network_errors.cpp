/*
 * Turns the numeric results of sockets, HTTP, FTP, SSH, ISDN and CAPI into text for a reader.
 * Except for FTP, whose server sends its own words, each kind of number has a constant table that
 * is searched with FindText, and a fallback that shows the bare number. Nothing is kept between
 * calls, but for a port in use TCPIPErrorToString also looks up which process holds it. The tables
 * reuse numbers with other meanings, so a caller must choose the function by where the number came
 * from.
 */
#include "common/errors/network_errors.h"

#include "common/errors/code_text.h"
#include "platform/network_info.h"

namespace qx5 {
namespace {

// The only FTP reply code that FTPErrorToString treats apart; a reply with another code is passed
// on in the server's words.
constexpr int kFtpNotLoggedIn = 530;

// The keys are Winsock numbers. An errno of another system finds no row: a refused connection is
// 111 on Linux and has to arrive here as 10061. The row for 0 stands for a closed connection and
// not for success, so a caller must not ask for a text when nothing failed.
constexpr CodeText kSocketErrors[] = {
    {0, TrCommonNoop("Connection unexpectedly closed by partner.")},
    {10004, TrCommonNoop("The operation was interrupted.")},
    {10009, TrCommonNoop("The socket is not open.")},
    {10013,
     TrCommonNoop("Permission denied. Ports below 1024 need special rights, or a firewall forbids the connection.")},
    {10014, TrCommonNoop("Bad address.")},
    {10022, TrCommonNoop("Invalid argument.")},
    {10024, TrCommonNoop("Too many files and connections are open.")},
    {10035, TrCommonNoop("The socket is marked as nonblocking and it would block.")},
    {10036, TrCommonNoop("The operation is still in progress.")},
    {10037, TrCommonNoop("The operation is already in progress.")},
    {10038, TrCommonNoop("The handle is not a socket.")},
    {10039, TrCommonNoop("A destination address is required.")},
    {10040, TrCommonNoop("The message is too long.")},
    {10041, TrCommonNoop("The protocol does not fit the type of the socket.")},
    {10042, TrCommonNoop("A socket option is not known.")},
    {10043, TrCommonNoop("The protocol is not supported.")},
    {10044, TrCommonNoop("The type of the socket is not supported.")},
    {10045, TrCommonNoop("The operation is not supported.")},
    {10046, TrCommonNoop("The protocol family is not supported.")},
    {10047, TrCommonNoop("The address family is not supported.")},
    {socket_error::kAddressInUse,
     TrCommonNoop("The port is already in use. Make sure no other program is listening on that port.")},
    {10049, TrCommonNoop("The address does not belong to this computer or is not valid.")},
    {10050, TrCommonNoop("The network is down.")},
    {10051, TrCommonNoop("The partner's network cannot be reached.")},
    {10052, TrCommonNoop("The network dropped the connection.")},
    {10053, TrCommonNoop("The connection was aborted.")},
    {10054, TrCommonNoop("The connection was reset by the partner.")},
    {10055, TrCommonNoop("The system has no buffer space left.")},
    {10056, TrCommonNoop("The socket is already connected.")},
    {10057, TrCommonNoop("The socket is not connected.")},
    {10058, TrCommonNoop("The connection is already shut down.")},
    {10059, TrCommonNoop("Too many references to a system object.")},
    {10060, TrCommonNoop("The connection timed out. Check the partner's address and the firewalls on the way.")},
    {10061, TrCommonNoop("The connection was refused. Check the partner's address and port.")},
    {10062, TrCommonNoop("A name leads through too many links.")},
    {10063, TrCommonNoop("A name is too long.")},
    {10064, TrCommonNoop("The partner's host is down.")},
    {10065, TrCommonNoop("The partner's host cannot be reached.")},
    {11001, TrCommonNoop("The host name is not known.")},
    {11002, TrCommonNoop("The host name cannot be resolved at the moment.")},
    {11003, TrCommonNoop("The name server failed.")},
    {11004, TrCommonNoop("The host name has no address.")},
};

/// The reason phrases of the HTTP status codes (RFC 9110, 15), shown when a server answers with one: "Not implemented"
/// is what a server says of a method it lacks, not work of ours left undone.
constexpr CodeText kHttpStatus[] = {
    {300, TrCommonNoop("Multiple choices")},
    {301, TrCommonNoop("Moved permanently")},
    {302, TrCommonNoop("Found")},
    {303, TrCommonNoop("See other")},
    {304, TrCommonNoop("Not modified")},
    {305, TrCommonNoop("Use proxy")},
    {307, TrCommonNoop("Temporary redirect")},
    {308, TrCommonNoop("Permanent redirect")},
    {400, TrCommonNoop("Bad request")},
    {401, TrCommonNoop("Unauthorized")},
    {402, TrCommonNoop("Payment required")},
    {403, TrCommonNoop("Forbidden")},
    {404, TrCommonNoop("Not found")},
    {405, TrCommonNoop("Method not allowed")},
    {406, TrCommonNoop("Not acceptable")},
    {407, TrCommonNoop("Proxy authentication required")},
    {408, TrCommonNoop("Request timeout")},
    {409, TrCommonNoop("Conflict")},
    {410, TrCommonNoop("Gone")},
    {411, TrCommonNoop("Length required")},
    {412, TrCommonNoop("Precondition failed")},
    {413, TrCommonNoop("Request entity too large")},
    {414, TrCommonNoop("Request URI too long")},
    {415, TrCommonNoop("Unsupported media type")},
    {416, TrCommonNoop("Requested range not satisfiable")},
    {417, TrCommonNoop("Expectation failed")},
    {421, TrCommonNoop("Misdirected request")},
    {422, TrCommonNoop("Unprocessable entity")},
    {423, TrCommonNoop("Locked")},
    {424, TrCommonNoop("Failed dependency")},
    {426, TrCommonNoop("Upgrade required")},
    {428, TrCommonNoop("Precondition required")},
    {429, TrCommonNoop("Too many requests")},
    {431, TrCommonNoop("Request header fields too large")},
    {451, TrCommonNoop("Unavailable for legal reasons")},
    {500, TrCommonNoop("Internal server error")},
    {501, TrCommonNoop("Not implemented")},
    {502, TrCommonNoop("Bad gateway")},
    {503, TrCommonNoop("Service unavailable")},
    {504, TrCommonNoop("Gateway timeout")},
    {505, TrCommonNoop("HTTP version not supported")},
    {506, TrCommonNoop("Variant also negotiates")},
    {507, TrCommonNoop("Insufficient storage")},
    {508, TrCommonNoop("Loop detected")},
    {510, TrCommonNoop("Not extended")},
    {511, TrCommonNoop("Network authentication required")},
};

// These numbers overlap with those of HTTP: 501 is a connection cancelled by the user here, but
// "Not implemented" in kHttpStatus. The numbering has gaps, such as 104 and 602, for which
// SFTPErrorToString shows the number.
constexpr CodeText kSshErrors[] = {
    {1, TrCommonNoop("Invalid identification string of SSH-protocol")},
    {2, TrCommonNoop("Invalid or unsupported version")},
    {3, TrCommonNoop("Unsupported message code")},
    {4, TrCommonNoop("Message CRC is invalid")},
    {5, TrCommonNoop("Invalid (unknown) packet type")},
    {6, TrCommonNoop("Packet composed incorrectly")},
    {7, TrCommonNoop("There is no cipher supported by both client and server")},
    {8, TrCommonNoop("Authentication type is unsupported")},
    {9, TrCommonNoop("The wrong signature during public key-authentication")},
    {10, TrCommonNoop("Authentication failed. There could be wrong password or something else.")},
    {11, TrCommonNoop("The packet is too large")},
    {101, TrCommonNoop("Connection was rejected by remote host")},
    {102, TrCommonNoop("Protocol error")},
    {103, TrCommonNoop("Key exchange failed")},
    {105, TrCommonNoop("Received packet has invalid MAC")},
    {106, TrCommonNoop("Compression or decompression error")},
    {107, TrCommonNoop("Service (sftp, shell, etc.) is not available")},
    {108, TrCommonNoop("Version is not supported")},
    {109, TrCommonNoop("Server key can not be verified")},
    {110, TrCommonNoop("Connection was lost by some reason")},
    {111, TrCommonNoop("User on the other side of connection closed application that led to disconnection")},
    {112, TrCommonNoop("The server is overladen")},
    {113, TrCommonNoop("User tired of invalid password entering")},
    {114, TrCommonNoop("There are no more methods for user authentication")},
    {115, TrCommonNoop("There is no user with specified username on the server")},
    {200, TrCommonNoop("Internal error of implementation")},
    {222, TrCommonNoop("There is no connection but user tries to send data")},
    {501, TrCommonNoop("The connection was cancelled by user")},
    {502, TrCommonNoop("SSH forward disallowed")},
    {503, TrCommonNoop("The event handler for OnKeyValidate event, has not been specified by the application")},
    {601, TrCommonNoop("GSS KEX server error")},
    {603, TrCommonNoop("GSS API server error")},
    {24577, TrCommonNoop("TCP connection failed")},
    {24578, TrCommonNoop("TCP bind failed")},
};

// The rows from 0x3481 on are 0x3480 plus the cause: 0x3491 is 0x3480 + 0x11, cause 17, a busy
// partner. A further cause gets its key in the same way, as cause 41 (0x29) has 0x34A9. No key of
// this table occurs in kCapiErrors, so ISDNErrorToString can search both without one hiding a row
// of the other.
constexpr CodeText kIsdnReasons[] = {
    {0x0000, TrCommonNoop("Normal clearing")},
    {0x3301, TrCommonNoop("Protocol error in layer 1. Check the ISDN cable.")},
    {0x3302, TrCommonNoop("Protocol error in layer 2")},
    {0x3303, TrCommonNoop("Protocol error in layer 3")},
    {0x3304, TrCommonNoop("Another application took the call")},
    {0x3400, TrCommonNoop("The call was cleared without a cause")},
    {0x3481, TrCommonNoop("The number is not assigned")},
    {0x3482, TrCommonNoop("No route to the transit network")},
    {0x3483, TrCommonNoop("No route to the destination")},
    {0x3486, TrCommonNoop("The channel is not acceptable")},
    {0x3490, TrCommonNoop("Normal call clearing")},
    {0x3491, TrCommonNoop("The partner is busy")},
    {0x3492, TrCommonNoop("The partner does not respond")},
    {0x3493, TrCommonNoop("The partner does not answer")},
    {0x3495, TrCommonNoop("The call was rejected")},
    {0x3496, TrCommonNoop("The number has changed")},
    {0x349B, TrCommonNoop("The destination is out of order")},
    {0x349C, TrCommonNoop("The number is incomplete or not valid")},
    {0x349F, TrCommonNoop("The call was cleared for an unspecified reason")},
    {0x34A2, TrCommonNoop("No channel is available")},
    {0x34A6, TrCommonNoop("The network is out of order")},
    {0x34A9, TrCommonNoop("Temporary failure of the network")},
    {0x34AA, TrCommonNoop("The exchange is congested")},
    {0x34AC, TrCommonNoop("The requested channel is not available")},
    {0x34B9, TrCommonNoop("The line is not authorized for data calls")},
    {0x34BA, TrCommonNoop("Data calls are not available at the moment")},
    {0x34D8, TrCommonNoop("The destination is not compatible")},
    {0x34E6, TrCommonNoop("A timer of the network expired")},
    {0x34EF, TrCommonNoop("Protocol error in the network")},
};

// ISDNErrorToString falls back to this table, so its texts also appear as the reason for which a
// call ended. Some texts stand under two codes, such as 0x1007 and 0x1107, so the code cannot be
// told from the text; whoever needs it must log the number as well.
constexpr CodeText kCapiErrors[] = {
    {0x1001, TrCommonNoop("Too many applications use the ISDN interface")},
    {0x1002, TrCommonNoop("The block size is too small")},
    {0x1003, TrCommonNoop("The buffer is too large")},
    {0x1004, TrCommonNoop("The message buffer is too small")},
    {0x1005, TrCommonNoop("The number of connections is not supported")},
    {0x1007, TrCommonNoop("The ISDN interface is busy")},
    {0x1008, TrCommonNoop("The system is out of resources")},
    {0x1009, TrCommonNoop("The ISDN interface (CAPI) is not installed")},
    {0x1101, TrCommonNoop("Illegal application number")},
    {0x1102, TrCommonNoop("Illegal command or message length")},
    {0x1103, TrCommonNoop("The message queue is full")},
    {0x1104, TrCommonNoop("The message queue is empty")},
    {0x1105, TrCommonNoop("The message queue overflowed and a message was lost")},
    {0x1107, TrCommonNoop("The ISDN interface is busy")},
    {0x1108, TrCommonNoop("The system is out of resources")},
    {0x1109, TrCommonNoop("The ISDN interface (CAPI) is not installed")},
    {0x2001, TrCommonNoop("The message is not supported in the current state")},
    {0x2002, TrCommonNoop("Illegal controller or connection")},
    {0x2003, TrCommonNoop("No physical connection is available")},
    {0x2004, TrCommonNoop("No logical connection is available")},
    {0x2005, TrCommonNoop("No resources are left for listening")},
    {0x2007, TrCommonNoop("Illegal message parameter")},
    {0x3001, TrCommonNoop("The B1 protocol is not supported")},
    {0x3002, TrCommonNoop("The B2 protocol is not supported")},
    {0x3003, TrCommonNoop("The B3 protocol is not supported")},
    {0x3004, TrCommonNoop("A parameter of the B1 protocol is not supported")},
    {0x3005, TrCommonNoop("A parameter of the B2 protocol is not supported")},
    {0x3006, TrCommonNoop("A parameter of the B3 protocol is not supported")},
    {0x3007, TrCommonNoop("The combination of protocols is not supported")},
    {0x3008, TrCommonNoop("The network control information is not supported")},
    {0x3009, TrCommonNoop("The service (CIP value) is not known")},
    {0x300A, TrCommonNoop("The flags are not supported")},
    {0x300C, TrCommonNoop("The data length is not supported")},
};

// Expects a real port number; TCPIPErrorToString calls it only when the port is not 0.
std::string PortInUseText(int port) {
    // The holder is looked up now, after the failure, and may have ended since. No result and a
    // result without a name are treated alike, as a sentence with an empty name in quotes would
    // help nobody. The result must be tested before its name is read.
    if (const auto owner = PortInUse(port); owner && !owner->appName.empty())
        return Format(TrCommon("Port %d is already in use by the process \"%s\"."), port, owner->appName);
    // Differs from the row for kAddressInUse in kSocketErrors by naming the port. That row serves
    // the calls that know no port, so a change of the advice belongs in both places.
    return Format(TrCommon("Port %d is already in use. Make sure no other program is listening on that port."), port);
}

// Hexadecimal, like the keys of the ISDN and CAPI tables, so a code from a message can be searched
// for there. Short codes are padded to four digits: 0x2F becomes "$002F".
std::string HexCode(int code) {
    // The number is formatted first and handed over as text, so the translated sentence holds only
    // a "%s" and the notation stays the same in each language.
    return Format(TrCommon("Error code %s"), Format("$%04X", code));
}

} // namespace

// Tries three sources in turn: the sentence about the holder of a port in use, the table, and the
// bare number. Code 10048 with port 3305 goes to PortInUseText, with port 0 to its row in the
// table.
std::string TCPIPErrorToString(int code, int port) {
    // Has to come before the table, which has a row for the same code; searched first, that row
    // would win and the process would never be named.
    if (code == socket_error::kAddressInUse && port != 0)
        return PortInUseText(port);
    // Brings its own leading space, so both results below can append it as it is, and port 0
    // leaves no stray space or empty brackets.
    const std::string suffix = port == 0 ? "" : " " + Format(TrCommon("(port %d)"), port);
    const auto text = FindText(kSocketErrors, code);
    // Code 10065 with port 80 gives "The partner's host cannot be reached. (port 80)". Code 12345
    // has no row and gives "Error code 12345 (port 80)", or "Error code 12345" when the port is 0.
    return text ? *text + suffix : Format(TrCommon("Error code %d%s"), code, suffix);
}

// The table starts at 300, so a success has no text: 200 gives "200", and so does an unlisted
// error such as 418 give "418". The number comes first in either case, which keeps the status
// readable when the phrase is translated.
std::string HTTPResponseToString(int code) {
    const auto text = FindText(kHttpStatus, code);
    return text ? Format("%d - %s", code, *text) : std::to_string(code);
}

// The reply text is the server's own and is not translated. Code 530 with "Login incorrect" gives
// "Not logged in (Login incorrect)". Code 550 with "No such file" gives just "No such file": the
// number is dropped, and an empty reply gives an empty string, so a caller that needs either must
// add it.
std::string FTPErrorToString(int replyCode, std::string_view replyText) {
    return replyCode == kFtpNotLoggedIn ? Format("%s (%s)", TrCommon("Not logged in"), replyText)
                                        : std::string(replyText);
}

std::string SFTPErrorToString(int code) {
    // The argument of value_or is evaluated before the call, so the fallback is formatted even
    // when a text is found; it is then thrown away. The number is shown in decimal, like the keys
    // of kSshErrors: 104 gives "Error code 104".
    return FindText(kSshErrors, code).value_or(Format(TrCommon("Error code %d"), code));
}

// Accepts both kinds of number, since a call can also end with a CAPI result. 0x3491 is found in
// kIsdnReasons, 0x1009 only in kCapiErrors, and 0x34FF in neither, which gives "Error code $34FF".
std::string ISDNErrorToString(int code) {
    // CAPIErrorToString runs on each call, also when the first table has the text. That is
    // harmless as long as it does nothing but build a string; a side effect such as logging would
    // show up for each ISDN reason.
    return FindText(kIsdnReasons, code).value_or(CAPIErrorToString(code));
}

// There is no row for 0, so a successful result would read "Error code $0000"; rule out success
// before asking. ISDNErrorToString differs here, as 0 is a normal clearing there.
std::string CAPIErrorToString(int code) {
    return FindText(kCapiErrors, code).value_or(HexCode(code));
}

} // namespace qx5
