#include "oftp/protocol/odette_machine.h"

#include "oftp/protocol/machine_limits.h"

// The session start: the ready message, the SSID of each side and the agreement on level, buffer and credit
// (RFC 5024, 5.2 and 5.3.2).

namespace qx5 {

using namespace oftp;
using namespace oftp::limits;

StartSession OdetteObj::OwnSSID(char level, char sendReceive) const {
    StartSession ssid;
    ssid.level = level;
    ssid.id = ownId_;
    ssid.password = ownPassword_;
    ssid.bufferSize = agreed_.bufferSize;
    ssid.sendReceive = sendReceive;
    ssid.compression = agreed_.compression;
    ssid.restart = agreed_.restart;
    ssid.credit = agreed_.credit;
    ssid.authentication = level >= kLevel20 ? (agreed_.authentication ? 'Y' : 'N') : ' ';
    return ssid;
}

OdetteObj::UserOut OdetteObj::Idle() {
    const L3Output result = line_.WaitForCall(L3Input::none);
    if (LineFailed())
        return AbortConnPassive(AbortReason::netError, true);
    if (result == L3Output::n_disconnect_ind) {
        timer_.Stop();
        if (end_.reason == AbortReason::noAbort)
            end_.reason = AbortReason::disconnected;
        Enter(State::I_WF_ND);
        return UserOut::f_abort_ind;
    }
    if (result != L3Output::n_connect_ind)
        return result == L3Output::busy ? UserOut::f_busy : UserOut::f_ready;
    connected_ = true;
    Send([](Room room) { return WriteSSRM(room); });
    offer_.format = 'U';
    offer_.maxRecSize = 0;
    fileEnd_.recordCount = 0;
    timer_.Start();
    Enter(State::A_NC_ONLY);
    return UserOut::f_busy;
}

OdetteObj::UserOut OdetteObj::AwaitInitiatorSSID() {
    return WithCommand(UserOut::f_busy, [&](Received& command) -> UserOut {
        if (command.Id() != kSSID) {
            end_.reason = AbortReason::wrongDataBlock;
            line_.DisconnectCall();
            Enter(State::I_WF_ND);
            return UserOut::f_abort_ind;
        }
        proposal_ = ReadSSID(command.Data());
        agreed_.level = proposal_.level;
        agreed_.mode = proposal_.sendReceive == 'S' ? 'R' : proposal_.sendReceive == 'R' ? 'S' : 'B';
        agreed_.credit = static_cast<int>(std::min<std::int64_t>(proposal_.credit, 999));
        agreed_.partnerId = proposal_.id;
        agreed_.partnerPassword = proposal_.password;
        agreed_.bufferSize = static_cast<int>(std::min<std::int64_t>(proposal_.bufferSize, 99999));
        agreed_.compression = proposal_.compression;
        agreed_.restart = proposal_.restart;
        agreed_.authentication = proposal_.level >= kLevel20 && proposal_.authentication == 'Y';
        timer_.Start();
        Enter(State::A_WF_CONRS);
        return UserOut::f_connect_ind;
    });
}

char OdetteObj::AgreedLevel(char proposed) const {
    return std::min(proposed, terms_.level);
}

OdetteObj::UserOut OdetteObj::AnswerSSID(UserIn request) {
    if (request != UserIn::f_connect_rs) {
        return WithCommand(UserOut::f_busy, [&](const Received&) -> UserOut {
            end_.reason = AbortReason::wrongDataBlock;
            line_.DisconnectCall();
            Enter(State::I_WF_ND);
            return UserOut::f_abort_ind;
        });
    }
    const char agreed = AgreedLevel(agreed_.level);
    const bool levelOk = (terms_.negotiable || agreed_.level == terms_.level) && IsKnownLevel(agreed);
    const bool proposalOk = agreed_.credit >= 1 && agreed_.bufferSize >= kMinBufferSize;
    if (levelOk && proposalOk && terms_.authentication == agreed_.authentication) {
        agreed_.level = agreed;
        window_ = std::min(window_, kMaxCredit);
        bufSize_ = std::min(bufSize_, kMaxBufferSize);
        agreed_.bufferSize = std::min(bufSize_, agreed_.bufferSize);
        agreed_.credit = std::min(window_, agreed_.credit);
        agreed_.compression = agreed_.compression && capCompression_;
        agreed_.restart = agreed_.restart && capRestart_;
        Send([&](Room room) { return WriteSSID(room, OwnSSID(agreed_.level, agreed_.mode)); });
        if (receiveOnly_ && agreed_.mode != 'S')
            agreed_.mode = 'R';
        timer_.Start();
        StartFilePhase();
        return state_ == State::IDLELI ? UserOut::f_ready : UserOut::f_busy;
    }
    end_.reason = AbortReason::falseSSIDParams;
    EsidReason esid = EsidReason::Incompatible;
    char format = agreed_.level;
    if (std::min(agreed_.level, terms_.level) < kLevel20) {
        format = std::min(agreed_.level, terms_.level) < kLevel13 ? kLevel12 : kLevel13;
    } else if (levelOk && proposalOk) {
        end_.reason = terms_.authentication ? AbortReason::authentExpected : AbortReason::authentNotExpected;
        esid = EsidReason::AuthenticationIncompatible;
        format = kLevel20;
    }
    end_.reasonCode = Code(esid);
    SendESID(format, Code(esid), "");
    timer_.Start();
    Enter(State::WF_NDISC);
    return UserOut::f_busy;
}

OdetteObj::UserOut OdetteObj::Dial() {
    const L3Output result = line_.DialNumber(L3Input::none, "", line_.partnerParams);
    if (LineFailed())
        return AbortConnPassive(AbortReason::netError, true);
    switch (result) {
    case L3Output::n_disconnect_ind:
        end_.reason = AbortReason::disconnected;
        Enter(State::I_WF_ND);
        return UserOut::f_abort_ind;
    case L3Output::ready:
        end_.reason = AbortReason::noConnection;
        Enter(State::I_WF_ND);
        return UserOut::f_abort_ind;
    case L3Output::n_connect_conf:
        connected_ = true;
        timer_.Start();
        Enter(State::I_WF_RM);
        return UserOut::f_busy;
    default: return UserOut::f_busy;
    }
}

OdetteObj::UserOut OdetteObj::AwaitReadyMessage() {
    return WithCommand(UserOut::f_busy, [&](Received& command) -> UserOut {
        if (!IsSSRM(command.Data())) {
            end_.reason = AbortReason::noOdetteReady;
            line_.DisconnectCall();
            Enter(State::I_WF_ND);
            return UserOut::f_abort_ind;
        }
        window_ = std::min(window_, kMaxCredit);
        bufSize_ = std::min(bufSize_, kMaxBufferSize);
        agreed_.credit = window_;
        agreed_.bufferSize = bufSize_;
        agreed_.compression = capCompression_;
        agreed_.level = terms_.level;
        agreed_.authentication = terms_.authentication;
        agreed_.restart = capRestart_;
        Send([&](Room room) { return WriteSSID(room, OwnSSID(terms_.level, capMode_)); });
        timer_.Start();
        Enter(State::I_WF_SSID);
        return UserOut::f_busy;
    });
}

bool OdetteObj::Acceptable(const StartSession& ssid) const {
    const bool levelOk =
        IsKnownLevel(ssid.level) && (ssid.level == terms_.level || (ssid.level < terms_.level && terms_.negotiable));
    return ssid.bufferSize >= kMinBufferSize && ssid.bufferSize <= agreed_.bufferSize && ssid.special == 'N' &&
           ssid.credit >= 1 && ssid.credit <= agreed_.credit && (!ssid.compression || capCompression_) &&
           (!ssid.restart || capRestart_) && levelOk;
}

OdetteObj::UserOut OdetteObj::AwaitResponderSSID() {
    return WithCommand(UserOut::f_busy, [&](Received& command) -> UserOut {
        if (command.Id() == kESID) {
            const EndSession end = ReadESID(command.Data(), agreed_.level);
            end_.description = terms_.level >= kLevel20 && command.Data().size() > 6 ? end.text : std::string();
            end_.reasonCode = TwoDigitReason(end.reasonCode);
            end_.reason = AbortReason::releaseInd;
            line_.DisconnectCall();
            Enter(State::I_WF_ND);
            return UserOut::f_abort_ind;
        }
        if (command.Id() != kSSID) {
            end_.reason = AbortReason::wrongDataBlock;
            line_.DisconnectCall();
            Enter(State::I_WF_ND);
            return UserOut::f_abort_ind;
        }
        return JudgeAnswer(ReadSSID(command.Data()));
    });
}

OdetteObj::UserOut OdetteObj::JudgeAnswer(const StartSession& answer) {
    agreed_.level = answer.level;
    agreed_.compression = answer.compression;
    agreed_.restart = answer.restart;
    agreed_.mode = answer.sendReceive == 'S' ? 'R' : answer.sendReceive == 'R' ? 'S' : 'B';
    EsidReason esid = EsidReason::Normal;
    const bool acceptable = Acceptable(answer);
    if (acceptable) {
        end_.reason = AbortReason::falseSSIDParams;
        end_.errorText.clear();
        agreed_.credit = static_cast<int>(answer.credit);
        agreed_.bufferSize = static_cast<int>(answer.bufferSize);
        agreed_.partnerId = answer.id;
        agreed_.partnerPassword = answer.password;
        if (check_) {
            SsidVerdict verdict = check_(agreed_);
            esid = verdict.esid;
            if (verdict.reason)
                end_.reason = *verdict.reason;
            end_.errorText = std::move(verdict.errorText);
        }
    }
    agreed_.authentication = answer.level >= kLevel20 && answer.authentication == 'Y';
    if (terms_.authentication != agreed_.authentication) {
        end_.reason = terms_.authentication ? AbortReason::authentExpected : AbortReason::authentNotExpected;
        if (esid == EsidReason::Normal)
            esid = agreed_.level < kLevel20 ? EsidReason::Incompatible : EsidReason::AuthenticationIncompatible;
    }
    if (acceptable && esid == EsidReason::Normal) {
        end_.reason = AbortReason::noAbort;
        timer_.Start();
        StartFilePhase();
        return state_ == State::IDLESP ? UserOut::f_connect_cf : UserOut::f_busy;
    }
    if (!acceptable && end_.reason == AbortReason::noAbort)
        end_.reason = AbortReason::falseSSIDParams;
    if (esid == EsidReason::Normal)
        esid = EsidReason::Incompatible;
    end_.reasonCode = Code(esid);
    SendESID(agreed_.level >= kLevel20 ? kLevel20 : agreed_.level, Code(esid), "");
    Enter(State::I_WF_ND);
    return UserOut::f_abort_ind;
}

void OdetteObj::EnterFilePhase() {
    started_ = true;
    offer_ = {};
    receipt_ = {};
    end_.description.clear();
    Enter(caller_ ? State::IDLESP : State::IDLELI);
}

OdetteObj::UserOut OdetteObj::AwaitDisconnect() {
    if (timer_.TimedOut() >= 1) {
        line_.DisconnectCall();
        timer_.Start(std::max(discTimer_, 1));
        return UserOut::f_ready;
    }
    // Whatever still arrives is dropped.
    return ReadCommand().instead == UserOut::f_abort_ind ? UserOut::f_abort_ind : UserOut::f_busy;
}

OdetteObj::UserOut OdetteObj::AwaitDisconnectOfCall() {
    if (timer_.TimedOut() >= 1) {
        line_.DisconnectCall();
        timer_.Start(std::max(discTimer_, 1));
        if (end_.reason == AbortReason::noAbort)
            end_.reason = AbortReason::timeout;
        return UserOut::f_abort_ind;
    }
    const L3Output result = connected_ ? line_.WorkLoop() : line_.DialNumber(L3Input::none, "", line_.partnerParams);
    if (result == L3Output::n_data_ind)
        line_.GetData(); // dropped
    return result == L3Output::ready || result == L3Output::n_disconnect_ind || line_.IsLevel3Idle() ? UserOut::f_ready
                                                                                                     : UserOut::f_busy;
}

} // namespace qx5
