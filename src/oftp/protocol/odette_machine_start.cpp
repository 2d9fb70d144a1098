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
    ssid.password = vPsw1;
    ssid.bufferSize = vBufSize;
    ssid.sendReceive = sendReceive;
    ssid.compression = vCompression;
    ssid.restart = vRestart;
    ssid.credit = vWindow;
    ssid.authentication = level >= kLevel20 ? (vAuthentication ? 'Y' : 'N') : ' ';
    return ssid;
}

UserOut OdetteObj::Idle() {
    const L3Output result = line_.WaitForCall(L3Input::none);
    if (LineFailed())
        return AbortConnPassive(AbortReason::netError, true);
    if (result == L3Output::n_disconnect_ind) {
        timer_.Stop();
        if (reason == AbortReason::noAbort)
            reason = AbortReason::disconnected;
        Enter(State::I_WF_ND);
        return UserOut::f_abort_ind;
    }
    if (result != L3Output::n_connect_ind)
        return result == L3Output::busy ? UserOut::f_busy : UserOut::f_ready;
    connected_ = true;
    Send([](Room room) { return WriteSSRM(room); });
    offer.format = 'U';
    offer.maxRecSize = 0;
    fileEnd.recordCount = 0;
    timer_.Start();
    Enter(State::A_NC_ONLY);
    return UserOut::f_busy;
}

UserOut OdetteObj::AwaitInitiatorSSID() {
    UserOut indication = UserOut::f_busy;
    auto command = ReadCommand(indication);
    if (!command)
        return indication;
    if (command->Id() != kSSID) {
        reason = AbortReason::wrongDataBlock;
        line_.DisconnectCall();
        Enter(State::I_WF_ND);
        return UserOut::f_abort_ind;
    }
    proposal_ = ReadSSID(command->Data());
    vProtVersion = proposal_.level;
    vNegotCaps = proposal_.sendReceive == 'S' ? 'R' : proposal_.sendReceive == 'R' ? 'S' : 'B';
    vWindow = static_cast<int>(std::min<std::int64_t>(proposal_.credit, 999));
    vId = proposal_.id;
    vPsw2 = proposal_.password;
    vBufSize = static_cast<int>(std::min<std::int64_t>(proposal_.bufferSize, 99999));
    vCompression = proposal_.compression;
    vRestart = proposal_.restart;
    vAuthentication = proposal_.level >= kLevel20 && proposal_.authentication == 'Y';
    timer_.Start();
    Enter(State::A_WF_CONRS);
    return UserOut::f_connect_ind;
}

char OdetteObj::AgreedLevel(char proposed) const {
    return std::min(proposed, cProtocolLevel);
}

UserOut OdetteObj::AnswerSSID(UserIn request) {
    if (request != UserIn::f_connect_rs) {
        UserOut indication = UserOut::f_busy;
        auto command = ReadCommand(indication);
        if (!command)
            return indication;
        reason = AbortReason::wrongDataBlock;
        line_.DisconnectCall();
        Enter(State::I_WF_ND);
        return UserOut::f_abort_ind;
    }
    const char agreed = AgreedLevel(vProtVersion);
    const bool levelOk = (cProtNegotiable || vProtVersion == cProtocolLevel) && IsKnownLevel(agreed);
    const bool proposalOk = vWindow >= 1 && vBufSize >= kMinBufferSize;
    if (levelOk && proposalOk && cAuthentication == vAuthentication) {
        vProtVersion = agreed;
        cWindow = std::min(cWindow, kMaxCredit);
        cBufSize = std::min(cBufSize, kMaxBufferSize);
        vBufSize = std::min(cBufSize, vBufSize);
        vWindow = std::min(cWindow, vWindow);
        vCompression = vCompression && cCapCompression;
        vRestart = vRestart && cCapRestart;
        Send([&](Room room) { return WriteSSID(room, OwnSSID(vProtVersion, vNegotCaps)); });
        timer_.Start();
        StartFilePhase();
        return state_ == State::IDLELI ? UserOut::f_ready : UserOut::f_busy;
    }
    reason = AbortReason::falseSSIDParams;
    EsidReason esid = EsidReason::Incompatible;
    char format = vProtVersion;
    if (std::min(vProtVersion, cProtocolLevel) < kLevel20) {
        format = std::min(vProtVersion, cProtocolLevel) < kLevel13 ? kLevel12 : kLevel13;
    } else if (levelOk && proposalOk) {
        reason = cAuthentication ? AbortReason::authentExpected : AbortReason::authentNotExpected;
        esid = EsidReason::AuthenticationIncompatible;
        format = kLevel20;
    }
    reasonCode = Code(esid);
    SendESID(format, Code(esid), "");
    timer_.Start();
    Enter(State::WF_NDISC);
    return UserOut::f_busy;
}

UserOut OdetteObj::Dial() {
    const L3Output result = line_.DialNumber(L3Input::none, "", line_.partnerParams);
    if (LineFailed())
        return AbortConnPassive(AbortReason::netError, true);
    switch (result) {
    case L3Output::n_disconnect_ind:
        reason = AbortReason::disconnected;
        Enter(State::I_WF_ND);
        return UserOut::f_abort_ind;
    case L3Output::ready:
        reason = AbortReason::noConnection;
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

UserOut OdetteObj::AwaitReadyMessage() {
    UserOut indication = UserOut::f_busy;
    auto command = ReadCommand(indication);
    if (!command)
        return indication;
    if (!IsSSRM(command->Data())) {
        reason = AbortReason::noOdetteReady;
        line_.DisconnectCall();
        Enter(State::I_WF_ND);
        return UserOut::f_abort_ind;
    }
    cWindow = std::min(cWindow, kMaxCredit);
    cBufSize = std::min(cBufSize, kMaxBufferSize);
    vWindow = cWindow;
    vBufSize = cBufSize;
    vCompression = cCapCompression;
    vProtVersion = cProtocolLevel;
    vAuthentication = cAuthentication;
    vRestart = cCapRestart;
    Send([&](Room room) { return WriteSSID(room, OwnSSID(cProtocolLevel, cCapMode)); });
    timer_.Start();
    Enter(State::I_WF_SSID);
    return UserOut::f_busy;
}

bool OdetteObj::Acceptable(const StartSession& ssid) const {
    const bool levelOk =
        IsKnownLevel(ssid.level) && (ssid.level == cProtocolLevel || (ssid.level < cProtocolLevel && cProtNegotiable));
    return ssid.bufferSize >= kMinBufferSize && ssid.bufferSize <= vBufSize && ssid.special == 'N' &&
           ssid.credit >= 1 && ssid.credit <= vWindow && (!ssid.compression || cCapCompression) &&
           (!ssid.restart || cCapRestart) && levelOk;
}

UserOut OdetteObj::AwaitResponderSSID() {
    UserOut indication = UserOut::f_busy;
    auto command = ReadCommand(indication);
    if (!command)
        return indication;
    if (command->Id() == kESID) {
        const EndSession end = ReadESID(command->Data(), vProtVersion);
        description = cProtocolLevel >= kLevel20 && command->Data().size() > 6 ? end.text : std::string();
        reasonCode = TwoDigitReason(end.reasonCode);
        reason = AbortReason::releaseInd;
        line_.DisconnectCall();
        Enter(State::I_WF_ND);
        return UserOut::f_abort_ind;
    }
    if (command->Id() != kSSID) {
        reason = AbortReason::wrongDataBlock;
        line_.DisconnectCall();
        Enter(State::I_WF_ND);
        return UserOut::f_abort_ind;
    }
    const StartSession answer = ReadSSID(command->Data());
    vProtVersion = answer.level;
    vCompression = answer.compression;
    vRestart = answer.restart;
    vNegotCaps = answer.sendReceive == 'S' ? 'R' : answer.sendReceive == 'R' ? 'S' : 'B';
    EsidReason esid = EsidReason::Normal;
    const bool acceptable = Acceptable(answer);
    if (acceptable) {
        reason = AbortReason::falseSSIDParams;
        errorText.clear();
        vWindow = static_cast<int>(answer.credit);
        vBufSize = static_cast<int>(answer.bufferSize);
        vId = answer.id;
        vPsw2 = answer.password;
        esid = verifySSID ? verifySSID(reason, errorText) : EsidReason::Normal;
    }
    vAuthentication = answer.level >= kLevel20 && answer.authentication == 'Y';
    if (cAuthentication != vAuthentication) {
        reason = cAuthentication ? AbortReason::authentExpected : AbortReason::authentNotExpected;
        if (esid == EsidReason::Normal)
            esid = vProtVersion < kLevel20 ? EsidReason::Incompatible : EsidReason::AuthenticationIncompatible;
    }
    if (acceptable && esid == EsidReason::Normal) {
        reason = AbortReason::noAbort;
        timer_.Start();
        StartFilePhase();
        return state_ == State::IDLESP ? UserOut::f_connect_cf : UserOut::f_busy;
    }
    if (!acceptable && reason == AbortReason::noAbort)
        reason = AbortReason::falseSSIDParams;
    if (esid == EsidReason::Normal)
        esid = EsidReason::Incompatible;
    reasonCode = Code(esid);
    SendESID(vProtVersion >= kLevel20 ? kLevel20 : vProtVersion, Code(esid), "");
    Enter(State::I_WF_ND);
    return UserOut::f_abort_ind;
}

void OdetteObj::EnterFilePhase() {
    started_ = true;
    offer = {};
    receipt = {};
    description.clear();
    Enter(vCaller ? State::IDLESP : State::IDLELI);
}

UserOut OdetteObj::AwaitDisconnect() {
    if (timer_.TimedOut() >= 1) {
        line_.DisconnectCall();
        timer_.Start(std::max(discTimer_, 1));
        return UserOut::f_ready;
    }
    UserOut indication = UserOut::f_busy;
    // Whatever still arrives is dropped.
    ReadCommand(indication);
    return indication == UserOut::f_abort_ind ? UserOut::f_abort_ind : UserOut::f_busy;
}

UserOut OdetteObj::AwaitDisconnectOfCall() {
    if (timer_.TimedOut() >= 1) {
        line_.DisconnectCall();
        timer_.Start(std::max(discTimer_, 1));
        if (reason == AbortReason::noAbort)
            reason = AbortReason::timeout;
        return UserOut::f_abort_ind;
    }
    const L3Output result = connected_ ? line_.WorkLoop() : line_.DialNumber(L3Input::none, "", line_.partnerParams);
    if (result == L3Output::n_data_ind) {
        if (DataBlock* block = line_.GetData())
            line_.FreeData(*block);
    }
    return result == L3Output::ready || result == L3Output::n_disconnect_ind || line_.IsLevel3Idle() ? UserOut::f_ready
                                                                                                     : UserOut::f_busy;
}

} // namespace qx5
