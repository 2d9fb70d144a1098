#include "oftp/session/odette_user.h"

#include "common/events/odette_interface.h"

namespace qx5 {

/// The session's state; the protocol steps follow.
class OdetteSessionCore {
public:
    OdetteSessionCore(L3AbstractOFTPLine& line, TMainControl& manager) : line_(line), manager_(manager) {}

    void Step() {
        if (done_)
            return;
        done_ = true;
        OdetteInterface().InternalError(line_.connId, "OFTP sessions are not available in this build.",
                                        ErrorClass::Error);
        line_.DisconnectCall();
        manager_.StartDeallocateLine(line_);
    }

private:
    L3AbstractOFTPLine& line_;
    TMainControl& manager_;
    bool done_ = false;
};

TOdetteUser::TOdetteUser(std::unique_ptr<OdetteSessionCore> core) : core_(std::move(core)) {}
TOdetteUser::~TOdetteUser() = default;

std::unique_ptr<TOdetteUser> TOdetteUser::CreateActive(L3AbstractOFTPLine& line, const TOdetCaps& /*options*/,
                                                       std::shared_ptr<TOdetJob> /*job*/, TMainControl& manager) {
    line.connSuccess = false;
    return std::unique_ptr<TOdetteUser>(new TOdetteUser(std::make_unique<OdetteSessionCore>(line, manager)));
}

std::unique_ptr<TOdetteUser> TOdetteUser::CreatePassive(L3AbstractOFTPLine& line, const TOdetCaps& /*options*/,
                                                        TMainControl& manager) {
    line.connSuccess = false;
    return std::unique_ptr<TOdetteUser>(new TOdetteUser(std::make_unique<OdetteSessionCore>(line, manager)));
}

void TOdetteUser::Server() {
    if (serverBusy_.exchange(true))
        return;
    core_->Step();
    serverBusy_ = false;
}

void TOdetteUser::Shutdown() {}
void TOdetteUser::TimerProc() {}

} // namespace qx5
