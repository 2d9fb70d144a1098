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
    return Tr("internal");
}

std::string FaultText(const std::exception& error) {
    return "[" + GradeText(GradeOf(error)) + "] " + error.what();
}

void ReportFault(const std::exception& error, std::string_view outcome) {
    const TFaultGrade grade = GradeOf(error);
    std::vector<std::string> detail{Describe(error)};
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
    const std::vector<std::string> stack = CallStack();
    detail.insert(detail.end(), stack.begin(), stack.end());
    AppendBugReport(", caught exception: " + Describe(error));
    SysWatch().Error(Format(Tr("Internal error: %s %s"), error.what(), outcome), 0, std::move(detail));
}

} // namespace qx5
