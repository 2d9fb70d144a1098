// The secure authentication of OFTP 2 (RFC 5024, 5.3.16 to 5.3.18): before the file phase each side proves that it
// holds the private key of its authentication certificate by opening a challenge of the other. The initiator is
// challenged first:
//
//   initiator                      responder
//   SECD            ------->       (WF_SECD)
//   (WF_AUCH)       <-------       AUCH
//   AURP            ------->       (WF_AURP)
//   (WF_SECD)       <-------       SECD
//   AUCH            ------->       (WF_AUCH)
//   (WF_AURP)       <-------       AURP          responder listens
//   initiator speaks

#include "oftp/protocol/command_codec.h"
#include "oftp/protocol/odette_machine.h"

namespace qx5 {

using namespace oftp;

namespace {

std::size_t WriteChallenge(Room room, std::string_view challenge) {
    CommandWriter out(room);
    out.Char(kAUCH).Binary16(challenge.size()).Raw(challenge);
    return out.Length();
}

std::string ReadChallenge(Command command) {
    CommandReader in(command);
    in.Skip(1);
    const std::size_t length = in.Binary16();
    return in.Raw(length);
}

std::size_t WriteResponse(Room room, std::string_view response) {
    CommandWriter out(room);
    out.Char(kAURP).Raw(response);
    return out.Length();
}

std::string ReadResponse(Command command) {
    CommandReader in(command);
    in.Skip(1);
    return in.Raw(in.Left());
}

} // namespace

void OdetteObj::StartFilePhase() {
    EnterFilePhase();
    if (agreed_.level < kLevel20 || !agreed_.authentication) {
        authenticated_ = true;
        return;
    }
    if (caller_) {
        SendSimple(kSECD);
        Enter(State::WF_AUCH);
    } else {
        Enter(State::WF_SECD);
    }
}

OdetteObj::UserOut OdetteObj::AwaitSecd() {
    return WithCommand(UserOut::f_busy, [&](Received& command) -> UserOut {
        if (command.Id() != kSECD)
            return EndSessionError(command);
        command.Free();
        std::optional<std::string> challenge = terms_.security ? terms_.security->MakeChallenge() : std::nullopt;
        if (!challenge)
            return Refuse(AbortReason::secureAuthError, EsidReason::ResourcesUnavailable, "Cannot generate challenge.");
        Send([&](Room room) { return WriteChallenge(room, *challenge); });
        timer_.Start();
        Enter(State::WF_AURP);
        return UserOut::f_busy;
    });
}

OdetteObj::UserOut OdetteObj::AwaitChallenge() {
    return WithCommand(UserOut::f_busy, [&](Received& command) -> UserOut {
        if (command.Id() != kAUCH)
            return EndSessionError(command);
        const std::string challenge = ReadChallenge(command.Data());
        command.Free();
        std::optional<std::string> response =
            terms_.security ? terms_.security->AnswerChallenge(challenge) : std::nullopt;
        if (!response || response->empty())
            return Refuse(AbortReason::secureAuthError_Decrypt, EsidReason::Unspecified,
                          "Challenge cannot be decrypted.");
        Send([&](Room room) { return WriteResponse(room, *response); });
        timer_.Start();
        if (caller_) {
            Enter(State::WF_SECD);
            return UserOut::f_busy;
        }
        Enter(State::IDLELI);
        return UserOut::f_busy;
    });
}

OdetteObj::UserOut OdetteObj::AwaitResponse() {
    return WithCommand(UserOut::f_busy, [&](Received& command) -> UserOut {
        if (command.Id() != kAURP)
            return EndSessionError(command);
        const std::string response = ReadResponse(command.Data());
        command.Free();
        if (!terms_.security || !terms_.security->VerifyResponse(response))
            return Refuse(AbortReason::secureAuthError, EsidReason::InvalidChallengeResponse, end_.description);
        // The partner has opened our challenge: it holds the key of its authentication certificate.
        authenticated_ = true;
        timer_.Start();
        if (caller_) {
            Enter(State::IDLESP);
            return UserOut::f_connect_cf;
        }
        SendSimple(kSECD);
        Enter(State::WF_AUCH);
        return UserOut::f_busy;
    });
}

} // namespace qx5
