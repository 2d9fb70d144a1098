#include "channels/abstract_handler.h"

#include "common/events/odette_interface.h"

namespace qx5 {

void L3AbstractHandler::SetListenState(TListenState state, const std::string& text, int code) {
    const std::lock_guard lock(stateMutex_);
    if (state == listenState_)
        return;
    const bool stopping = state == TListenState::lsDisabled || state == TListenState::lsStopped;
    if (stopping && (listenState_ == TListenState::lsInitializing || listenState_ == TListenState::lsListening))
        StopListening();
    listenState_ = state;
    if (state == TListenState::lsInitializing)
        return;
    const bool sameError =
        state == TListenState::lsError && code == lastListenErrorCode_ && text == lastListenErrorText_;
    if (!sameError)
        OdetteInterface().ListenStateChanged(GetL3Type(), state, text, code, GetListenPort());
    lastListenErrorCode_ = code;
    lastListenErrorText_ = text;
}

} // namespace qx5
