#pragma once

#include "common/errors/error_types.h"
#include "oftp/protocol/oftp_commands.h"
#include "oftp/protocol/reason_codes.h"

#include <optional>
#include <string>

namespace qx5 {
class IOftpSecurity;
}

namespace qx5::oftp {

/// The secure authentication of OFTP 2 before the file phase (RFC 5024, 5.3.16 to 5.3.18): each side proves that it
/// holds the private key of its authentication certificate by opening a challenge of the other. It knows whose turn
/// it is and whether the partner has proved itself; the machine carries its commands.
class SecureAuthentication {
public:
    /// What a received command comes to.
    struct Outcome {
        enum class Kind {
            Unexpected, ///< not the command that is due: the machine ends the session over it
            Failed,     ///< the handshake fails with `reason`, `esid` and `text`
            Waiting,    ///< `reply` goes out and the partner's next command is due
            Done,       ///< `reply`, if any, goes out and the file phase begins
        };
        Kind kind = Kind::Unexpected;
        std::string reply; ///< a whole command, or none
        AbortReason reason = AbortReason::noAbort;
        EsidReason esid = EsidReason::Normal;
        std::string text;
    };

    /// The file phase is about to begin. Without an agreed handshake the partner counts as proved at once and no
    /// command is due; otherwise the initiator's first command is returned (the responder's is none).
    std::string Begin(bool agreed, bool caller, IOftpSecurity* security);
    /// Whether a command of the handshake is due.
    bool Running() const { return step_ != Step::Done; }
    /// The command due now from the partner, when the handshake runs.
    Outcome Take(Command command, std::string_view description = {});
    /// Whether the partner has proved who it is; true at once when no handshake was agreed.
    bool Authenticated() const { return authenticated_; }

private:
    enum class Step {
        WF_SECD, ///< the partner's request to be challenged is due
        WF_AUCH, ///< the partner's challenge is due
        WF_AURP, ///< the partner's answer to our challenge is due
        Done
    };

    Outcome Challenge();
    Outcome Answer(Command challenge);
    Outcome Check(Command response, std::string_view description);

    IOftpSecurity* security_ = nullptr;
    bool caller_ = false;
    bool authenticated_ = false;
    Step step_ = Step::Done;
};

} // namespace qx5::oftp
