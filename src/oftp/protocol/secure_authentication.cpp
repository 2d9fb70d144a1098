// The initiator is challenged first:
//
//   initiator                      responder
//   SECD            ------->       (WF_SECD)
//   (WF_AUCH)       <-------       AUCH
//   AURP            ------->       (WF_AURP)
//   (WF_SECD)       <-------       SECD
//   AUCH            ------->       (WF_AUCH)
//   (WF_AURP)       <-------       AURP          responder listens
//   initiator speaks

#include "oftp/protocol/secure_authentication.h"

#include "oftp/protocol/command_codec.h"
#include "oftp/protocol/oftp_security.h"

namespace qx5::oftp {

namespace {

// Writes into a string of `room` bytes, then cuts it to the length the writer reports. The writer
// points straight into the string, so the string must not be resized before `write` has returned.
std::string Written(std::size_t room, const std::function<void(CommandWriter&)>& write) {
    std::string command(room, '\0');
    CommandWriter out(std::span(reinterpret_cast<std::uint8_t*>(command.data()), command.size()));
    write(out);
    command.resize(out.Length());
    return command;
}

std::string Simple(char identifier) {
    return std::string(1, identifier);
}

std::string ReadChallenge(Command command) {
    CommandReader in(command);
    in.Skip(1);
    const std::size_t length = in.Binary16();
    return in.Raw(length);
}

// An AURP has no length field, so all that follows the identifier is the response.
std::string ReadResponse(Command command) {
    CommandReader in(command);
    in.Skip(1);
    return in.Raw(in.Left());
}

SecureAuthentication::Outcome Fails(AbortReason reason, EsidReason esid, std::string text) {
    return {
        .kind = SecureAuthentication::Outcome::Kind::Failed, .reason = reason, .esid = esid, .text = std::move(text)};
}

} // namespace

// `security` is kept as a plain pointer and used by the later steps, so it must outlive the
// handshake. A responder gets an empty string here because the partner's SECD comes first.
std::string SecureAuthentication::Begin(bool agreed, bool caller, IOftpSecurity* security) {
    security_ = security;
    caller_ = caller;
    if (!agreed) {
        authenticated_ = true;
        step_ = Step::Done;
        return {};
    }
    step_ = caller ? Step::WF_AUCH : Step::WF_SECD;
    return caller ? Simple(kSECD) : std::string();
}

SecureAuthentication::Outcome SecureAuthentication::Take(Command command, std::string_view description) {
    // An empty command becomes a zero identifier, which matches no step and so comes out as
    // unexpected.
    const char id = command.empty() ? '\0' : static_cast<char>(command[0]);
    switch (step_) {
    case Step::WF_SECD:
        if (id == kSECD)
            return Challenge();
        break;
    case Step::WF_AUCH:
        if (id == kAUCH)
            return Answer(command);
        break;
    case Step::WF_AURP:
        if (id == kAURP)
            return Check(command, description);
        break;
    case Step::Done: break;
    }
    // The default outcome is `Unexpected`. The step stays as it was, and after `Done` every
    // command ends here.
    return {};
}

SecureAuthentication::Outcome SecureAuthentication::Challenge() {
    std::optional<std::string> challenge = security_ ? security_->MakeChallenge() : std::nullopt;
    if (!challenge)
        return Fails(AbortReason::secureAuthError, EsidReason::ResourcesUnavailable, "Cannot generate challenge.");
    // The step moves on only once a challenge exists.
    step_ = Step::WF_AURP;
    // One byte of identifier and two of length precede the challenge, so a challenge of 500 bytes
    // makes a command of 503.
    return {.kind = Outcome::Kind::Waiting, .reply = Written(challenge->size() + 3, [&](CommandWriter& out) {
                                                out.Char(kAUCH).Binary16(challenge->size()).Raw(*challenge);
                                            })};
}

SecureAuthentication::Outcome SecureAuthentication::Answer(Command command) {
    const std::string challenge = ReadChallenge(command);
    std::optional<std::string> response = security_ ? security_->AnswerChallenge(challenge) : std::nullopt;
    // An empty answer counts as a failed decryption, otherwise an AURP of the bare identifier
    // would go out.
    if (!response || response->empty())
        return Fails(AbortReason::secureAuthError_Decrypt, EsidReason::Unspecified, "Challenge cannot be decrypted.");
    std::string reply = Written(response->size() + 1, [&](CommandWriter& out) { out.Char(kAURP).Raw(*response); });
    // The initiator answers first and must still challenge the partner. The responder gets here
    // only after `Check` has accepted the initiator's response, so its AURP ends the handshake
    // with `authenticated_` already set.
    if (caller_) {
        step_ = Step::WF_SECD;
        return {.kind = Outcome::Kind::Waiting, .reply = std::move(reply)};
    }
    step_ = Step::Done;
    return {.kind = Outcome::Kind::Done, .reply = std::move(reply)};
}

SecureAuthentication::Outcome SecureAuthentication::Check(Command command, std::string_view description) {
    const std::string response = ReadResponse(command);
    if (!security_ || !security_->VerifyResponse(response))
        return Fails(AbortReason::secureAuthError, EsidReason::InvalidChallengeResponse, std::string(description));
    // The partner has opened our challenge: it holds the key of its authentication certificate.
    authenticated_ = true;
    // The initiator checks last and is done without a reply. The responder checks first and now
    // asks with SECD to be challenged in turn.
    if (caller_) {
        step_ = Step::Done;
        return {.kind = Outcome::Kind::Done};
    }
    step_ = Step::WF_AUCH;
    return {.kind = Outcome::Kind::Waiting, .reply = Simple(kSECD)};
}

} // namespace qx5::oftp
