#pragma once

#include "platform/error.h"

#include <string>
#include <string_view>

namespace qx5 {

/// The grade in an operator's words: "partner", "local" or "internal".
std::string GradeText(TFaultGrade grade);

/// What an operator reads of a caught exception: its grade in brackets and its text, "[partner] No boundary". No
/// class name, and a bug never reads as the partner's fault.
std::string FaultText(const std::exception& error);

/// Logs a failure that a catch-all caught, by its grade: the partner's fault as a warning, a local fault as an
/// error, a bug as an error with the backtrace, which also goes to the crash report. `outcome` says in an operator's
/// words what became of the work ("The job is tried again later."). The message's detail keeps the exception's
/// class and text for the maintainer.
void ReportFault(const std::exception& error, std::string_view outcome);

} // namespace qx5
