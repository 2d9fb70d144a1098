#pragma once

#include "common/errors/error_types.h"

#include <string>
#include <string_view>

// The translated texts of what goes wrong in a transmission. None of these throws.

namespace qx5 {

std::string ErrorClassToText(ErrorClass errorClass);

/// Words a report of the own side; `text` holds what `InternalErrors` says for the code. With `wrap`, advice
/// follows on a line of its own instead of after a blank.
std::string InternalErrorToString(ErrorClass errorClass, InternalErrors code, std::string_view text, bool wrap = false,
                                  int number = 0);

/// The reason of an End Session command (RFC 5024, 5.3.11).
std::string OFTPEndOfSession(int errorCode, std::string_view description = {});

/// Why a session ended. For `falseSSIDParams_WrongProt` the description is "partner's version|own version", and the
/// code is 0 when the partner requires its version and 1 when the own one is not negotiable.
std::string OFTPErrorToString(AbortReason reason, int code, std::string_view description = {});

/// The reason for which a file was refused (RFC 5024, 5.3.5 and 5.3.10).
std::string FileError(int reasonCode, std::string_view description = {}, std::string_view destination = {});

/// The reason of a negative end response (RFC 5024, 5.3.14).
std::string NERPError(int reason);

} // namespace qx5
