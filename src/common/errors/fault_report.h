#pragma once

#include "platform/error.h"

#include <string>
#include <string_view>

namespace qx5 {

/// The grade in an operator's words: "partner", "local" or "internal".
std::string GradeText(TFaultGrade grade);

/// The grade of a caught exception in an operator's words, for texts that name it in brackets: "Fatal error: [%s] %s".
std::string GradeTag(const std::exception& error);

/// Logs `text`, an operator's account of what failed, by the grade of `error`: the partner's fault as a warning,
/// anything else as an error. The detail keeps the exception's class and text for the maintainer; a bug also brings
/// its backtrace, which goes to the crash report as well.
void LogFault(const std::exception& error, std::string_view text);

/// What an operator reads of a caught exception: its grade in brackets and its text, "[partner] No boundary". No
/// class name, and a bug never reads as the partner's fault.
std::string FaultText(const std::exception& error);

/// Logs a failure that a catch-all caught, by its grade: the partner's fault as a warning, a local fault as an
/// error, a bug as an error with the backtrace, which also goes to the crash report. `outcome` says in an operator's
/// words what became of the work ("The job is tried again later."). The message's detail keeps the exception's
/// class and text for the maintainer.
void ReportFault(const std::exception& error, std::string_view outcome);

} // namespace qx5
