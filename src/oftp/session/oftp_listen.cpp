#include "oftp/line/abstract_oftp_line.h"

#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "oftp/session/odette_user.h"
#include "platform/format.h"

#include <algorithm>
#include <chrono>

namespace qx5 {

namespace {

/// An accepted caller gets at least this long to answer, whatever the options say.
constexpr int kMinPassiveTimeOut = 15;
/// How long a released line's thread is waited for.
constexpr std::chrono::milliseconds kThreadEndWait{1000};

L3AbstractOFTPLine& OftpLine(L3AbstractLine& line) {
    return dynamic_cast<L3AbstractOFTPLine&>(line);
}

} // namespace

void L3AbstractOFTPListen::InitializeActiveConnection(L3AbstractLine& line, const TOdetCaps& options,
                                                      std::shared_ptr<TOdetJob> job, TMainControl& manager) {
    auto& oftpLine = OftpLine(line);
    auto session = TOdetteUser::CreateActive(oftpLine, options, std::move(job), manager);
    auto* user = session.get();
    line.AttachSession(std::move(session));
    // A line that cannot start would hold its channel and job for ever: let the manager release it.
    if (!oftpLine.RegisterL3Active([user] { user->Server(); }))
        manager.StartDeallocateLine(line);
}

void L3AbstractOFTPListen::InitializePassiveConnection(L3AbstractLine& line, const TOdetCaps& options,
                                                       TMainControl& manager) {
    auto caps = options;
    caps.timeOut = std::max(caps.timeOut, kMinPassiveTimeOut);
    auto& oftpLine = OftpLine(line);
    auto session = TOdetteUser::CreatePassive(oftpLine, caps, manager);
    auto* user = session.get();
    line.AttachSession(std::move(session));
    if (!oftpLine.RegisterL3([user] { user->Server(); }))
        line.DisconnectCall();
}

void L3AbstractOFTPListen::FinalizeConnection(L3AbstractLine& line) {
    line.DetachSession();
}

void L3AbstractOFTPListen::ReleaseLine(L3AbstractOFTPLine& line, TTimeoutError reason, TMainControl& manager) {
    line.Release();
    if (!line.WaitForThreadEnd(kThreadEndWait))
        SysWatch().ErrorFmt(Tr("The thread of connection %d does not end. It is left running."), line.ConnId());
    if (reason == TTimeoutError::userBreak) {
        OdetteInterface().InternalError(line.ConnId(), {}, ErrorClass::Error, InternalErrors::UserClose);
        line.SetConnSuccess(false);
    }
    manager.RemoveChannel(line, false);
}

} // namespace qx5
