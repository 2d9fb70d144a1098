#pragma once

#include <string>
#include <string_view>

// The translated texts of the errors of networks and other programs. None of these throws.

namespace qx5 {

/// A socket error by the number that logs and mail rules use (10048: address in use); 0 is a connection that the
/// partner closed. The port is named when it is not 0.
std::string TCPIPErrorToString(int code, int port = 0);

/// "404 - Not found"; a code without a text gives its number.
std::string HTTPResponseToString(int code);
std::string FTPErrorToString(int replyCode, std::string_view replyText);
std::string SFTPErrorToString(int code);

/// The reason for which an ISDN call ended: 0x3301 and up from the controller, 0x3480 plus a Q.850 cause from the
/// network.
std::string ISDNErrorToString(int code);
/// A result code of CAPI 2.0.
std::string CAPIErrorToString(int code);

} // namespace qx5
