#include "channels/server_handler.h"

namespace qx5 {

void L3ServerHandler::ReleaseChannel(L3AbstractLine& line, TTimeoutError /*reason*/) {
    // Unsent files stay unsent.
    line.DisconnectCall();
    manager_.RemoveChannel(line, false);
}

void L3ServerHandler::SetOptions(const TOdetCaps& /*options*/) {
    if (!ServerEnabled()) {
        StopListening();
        ServerSwitchedOff();
        SetListenStateProperty(TListenState::lsDisabled);
        return;
    }
    // A handler that the manager has not yet set to stopped or disabled waits for it: the options come before the
    // registration at the start, and a listener started then would start anew, and be reported twice, once the
    // registration and the certificates are there.
    switch (ListenState()) {
    case TListenState::lsDisabled:
        SetListenStateProperty(TListenState::lsStopped);
        StartListening();
        break;
    case TListenState::lsListening: // a changed port, certificate or key takes effect
    case TListenState::lsError:     // the ended listener goes first, so that the retry is one
        StopListening();
        StartListening();
        break;
    default: break;
    }
}

void L3ServerHandler::TimerProc() {
    if (retry_.Due(ListenState() == TListenState::lsError && ServerEnabled()))
        StartListening();
}

} // namespace qx5
