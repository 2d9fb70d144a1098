/*
 * Filters a listener's state changes, stops the listener where the new state demands it, and
 * passes on what is news.
 */
#include "channels/abstract_handler.h"

#include "common/events/odette_interface.h"

namespace qx5 {

void L3AbstractHandler::SetListenState(TListenState state, const std::string& text, int code) {
    std::unique_lock lock(stateMutex_);
    if (state == listenState_)
        return;
    const bool stopping = state == TListenState::lsDisabled || state == TListenState::lsStopped;
    if (stopping && (listenState_ == TListenState::lsInitializing || listenState_ == TListenState::lsListening)) {
        // Stopping may wait for the listener's thread, which may be setting a state of its own.
        lock.unlock();
        StopListening();
        lock.lock();
        // While the lock was open another thread may have set this very state.
        if (state == listenState_)
            return;
    }
    listenState_ = state;
    // Returning here keeps the last error, so error 5, initializing, error 5 with the same text is
    // reported once; a listening state in between overwrites it.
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
