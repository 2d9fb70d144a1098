/*
 * Sorts a caught exception by GradeOf, and that grade picks its word, its severity in the log and
 * whether a backtrace is added. GradeText, FaultText and GradeTag only build text, while LogFault
 * and ReportFault write to SysWatch with the detail that MaintainersDetail collects.
 */
#include "common/errors/fault_report.h"

#include "common/oplog/sys_watch.h"
#include "platform/format.h"
#include "platform/system/call_stack.h"
#include "platform/system/signals.h"

namespace qx5 {

std::string GradeText(TFaultGrade grade) {
    switch (grade) {
    case TFaultGrade::Peer: return Tr("partner");
    case TFaultGrade::Local: return Tr("local");
    case TFaultGrade::Bug: break;
    }
    // Bug leaves the switch by break and a value outside the enum falls past it, so both read as
    // internal and neither is blamed on the partner.
    return Tr("internal");
}

std::string FaultText(const std::exception& error) {
    return "[" + GradeText(GradeOf(error)) + "] " + error.what();
}

std::string GradeTag(const std::exception& error) {
    return GradeText(GradeOf(error));
}

namespace {

/// The class and text for the maintainer, and for a bug its backtrace, which also goes to the crash report.
std::vector<std::string> MaintainersDetail(const std::exception& error) {
    std::vector<std::string> detail{Describe(error)};
    if (GradeOf(error) != TFaultGrade::Bug)
        return detail;
    const std::vector<std::string> stack = CallStack();
    detail.insert(detail.end(), stack.begin(), stack.end());
    // Runs on each call for a bug, so an exception that goes through both LogFault and ReportFault
    // is entered twice.
    AppendBugReport(", caught exception: " + Describe(error));
    return detail;
}

} // namespace

void LogFault(const std::exception& error, std::string_view text) {
    if (GradeOf(error) == TFaultGrade::Peer)
        SysWatch().Warning(text, 0, MaintainersDetail(error));
    else
        SysWatch().Error(text, 0, MaintainersDetail(error));
}

void ReportFault(const std::exception& error, std::string_view outcome) {
    const TFaultGrade grade = GradeOf(error);
    // Must be built before the switch, since each way out of the function moves it into its log
    // entry.
    std::vector<std::string> detail = MaintainersDetail(error);
    switch (grade) {
    case TFaultGrade::Peer:
        SysWatch().Warning(Format(Tr("The partner's data could not be processed: %s %s"), error.what(), outcome), 0,
                           std::move(detail));
        return;
    case TFaultGrade::Local:
        SysWatch().Error(Format(Tr("Local error: %s %s"), error.what(), outcome), 0, std::move(detail));
        return;
    case TFaultGrade::Bug: break;
    }
    SysWatch().Error(Format(Tr("Internal error: %s %s"), error.what(), outcome), 0, std::move(detail));
}

} // namespace qx5
