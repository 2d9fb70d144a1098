#include "oftp/session/odette_user.h"

#include "common/errors/fault_report.h"
#include "oftp/session/odette_session.h"
#include "platform/format.h"

#include <utility>

namespace qx5 {

TOdetteUser::TOdetteUser(L3AbstractOFTPLine& line, std::unique_ptr<OdetteSession> session)
    : line_(line), session_(std::move(session)) {}

TOdetteUser::~TOdetteUser() = default;

std::unique_ptr<TOdetteUser> TOdetteUser::CreateActive(L3AbstractOFTPLine& line, const TOdetCaps& options,
                                                       std::shared_ptr<TOdetJob> job, TMainControl& manager) {
    return std::unique_ptr<TOdetteUser>(
        new TOdetteUser(line, std::make_unique<OdetteSession>(line, options, manager, std::move(job))));
}

std::unique_ptr<TOdetteUser> TOdetteUser::CreatePassive(L3AbstractOFTPLine& line, const TOdetCaps& options,
                                                        TMainControl& manager) {
    return std::unique_ptr<TOdetteUser>(
        new TOdetteUser(line, std::make_unique<OdetteSession>(line, options, manager, nullptr)));
}

void TOdetteUser::Server() {
    if (serverBusy_.exchange(true))
        return;
    try {
        session_->Step();
    } catch (const std::exception& error) {
        try {
            session_->Fail(error);
        } catch (const std::exception&) {
            // The line is going down anyway.
        }
    }
    serverBusy_ = false;
}

void TOdetteUser::Shutdown() {
    session_->RequestAbort();
}

void TOdetteUser::TimerProc() {
    if (session_->Deallocating() || !line_.HasThread() || watchdog_.GaveUp())
        return;
    try {
        const SessionWatchdog::Verdict verdict = watchdog_.Turn({.threadRunning = line_.ThreadRunning(),
                                                                 .stepRunning = serverBusy_,
                                                                 .secondsTimedOut = session_->SecondsTimedOut()});
        switch (verdict.action) {
        case SessionWatchdog::Action::None: break;
        case SessionWatchdog::Action::AskForStep: line_.RequestStep(); break;
        case SessionWatchdog::Action::GiveUp: session_->GiveUp(verdict.reason); break;
        }
    } catch (const std::exception& error) {
        // The watchdog must never take the manager thread down. It turns every second, so what stopped it is told
        // once a session.
        if (!std::exchange(watchdogFaultTold_, true))
            ReportFault(error, Tr("The session's watchdog tries again on its next turn; the session's own timeouts "
                                  "still end it."));
    }
}

} // namespace qx5
