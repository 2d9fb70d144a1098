#pragma once

#include "oftp/protocol/machine_contract.h"

#include <functional>
#include <optional>

namespace qx5 {

/// Reports an end of the session to the people, the protocol and the error mails.
using ReportEnd = std::function<void(const oftp::SessionEnd&)>;

/// Where the session goes after a step of its sending or receiving turn.
struct TurnStep {
    enum class Next {
        Stay,       ///< the turn goes on at the next step
        Speak,      ///< the partner handed the turn to us: it goes on at once
        Listen,     ///< the turn is the partner's from the next step on
        Close,      ///< the session was released: its end is awaited from the next step on
        Disconnect, ///< the session has ended: its end is awaited at once
    } next = Next::Stay;
    /// `Disconnect`: the end is reported first, as `end`.
    bool report = false;
    std::optional<oftp::SessionEnd> end; ///< with `report`: as the machine told it, or as the turn ended it
    bool idleListener = false;           ///< the session listened and had nothing under way when it ended

    static TurnStep Stay() { return {}; }
    static TurnStep To(Next next) { return {.next = next}; }
    /// The session ended under the turn, as `end` says: reported, then its end is awaited.
    static TurnStep Failed(oftp::SessionEnd end, bool idleListener = false) {
        return {.next = Next::Disconnect, .report = true, .end = std::move(end), .idleListener = idleListener};
    }
};

} // namespace qx5
