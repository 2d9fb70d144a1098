#pragma once

#include "common/errors/error_types.h"
#include "common/errors/report_parts.h"

#include <string>
#include <string_view>

// The translated texts of what goes wrong in a transmission. None of these throws.

namespace qx5 {

std::string ErrorClassToText(ErrorClass errorClass);

/// Words a report of the own side; `parts` hold what `InternalErrors` says for the code. With `wrap`, advice
/// follows on a line of its own instead of after a blank.
std::string InternalErrorToString(ErrorClass errorClass, InternalErrors code, const ReportParts& parts,
                                  bool wrap = false, int number = 0);

/// The reason of an End Session command (RFC 5024, 5.3.11).
std::string OFTPEndOfSession(int errorCode, std::string_view description = {});

/// Why a session ended. For `falseSSIDParams_WrongProt` the description is `report::Versions`, and the code is 0
/// when the partner requires its version and 1 when the own one is not negotiable; for `falseSSIDParams_WrongSSID`
/// it is `report::OtherId`; otherwise a text.
std::string OFTPErrorToString(AbortReason reason, int code, const ReportParts& description = {});

/// The reason for which a file was refused (RFC 5024, 5.3.5 and 5.3.10).
std::string FileError(int reasonCode, std::string_view description = {}, std::string_view destination = {});

/// The reason of a negative end response (RFC 5024, 5.3.14).
std::string NERPError(int reason);

} // namespace qx5
