#include "oftp/session/odette_session.h"

#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "common/settings/own_station_info.h"
#include "jobs/list/odet_job.h"
#include "platform/format.h"

namespace qx5 {

using oftp::EsidReason;

OdetteSession::OdetteSession(L3AbstractOFTPLine& line, const TOdetCaps& caps, TMainControl& manager,
                             std::shared_ptr<TOdetJob> job)
    : line_(line), manager_(manager), caps_(caps), job_(std::move(job)), report_(line), partner_(line, manager),
      reportEnd_([this](const oftp::SessionEnd& end) { ErrorOut(false, end); }) {
    line_.SetConnSuccess(false);
    forceCD_ = caps_.forceCD;
    if (!job_) {
        ownListOut_ = std::make_unique<TFileList>();
        listOut_ = ownListOut_.get();
        caps_.mode = oftp::kSenderAndReceiver;
        doServer_ = StepId::Idle;
        od_ = OdetteObj::InitPassive(line_, TOwnStationInfo::GetOwnOdetteID(), caps_);
        return;
    }
    isActiveCall_ = true;
    partner_.CheckAnswers(caps_.testSSID);
    doServer_ = StepId::WaitConActive;
    listOut_ = &job_->GetFileList();
    if (!partner_.Call(*job_)) {
        od_ = OdetteObj::InitActive(line_, TOwnStationInfo::GetOwnOdetteID(), caps_, {});
        noPartner_ = true;
        doServer_ = StepId::WaitDiscFailure;
        return;
    }
    groupList_.SetOwnKey(job_->keyCode);
    if (Funcs().specialBufSize > 0)
        caps_.bufSize = Funcs().specialBufSize;
    if (Funcs().specialWindow > 0)
        caps_.window = Funcs().specialWindow;
    caps_.mode = Flag(PartnerFlag::AccountType);
    groupList_.SetGroup(partner_.Record().GetGroup());
    partner_.TakeSecurity(isActiveCall_, *listOut_);
    od_ = OdetteObj::InitActive(line_, partner_.OwnSSID(), caps_, partner_.Record().GetOwnPassword(), partner_.Terms(),
                                [this](const oftp::Agreement& answer) { return partner_.VerifyAnswer(answer); });
}

OdetteSession::~OdetteSession() {
    // A session that is freed before its end (the program stops, the line was released) parks or deletes its
    // partial file and still hands over the files it has received whole.
    try {
        receiving_.Abort(*od_);
        receiving_.HandOver(false);
    } catch (const std::exception&) {
        receiving_.Discard();
    }
}

void OdetteSession::Step() {
    if (abortRequested_.exchange(false) && !isDeallocating_)
        return AbortOnRequest();
    switch (doServer_) {
    case StepId::WaitConActive: return WaitConActive();
    case StepId::Idle: return Idle();
    case StepId::Speaking: return Follow(sending_.Step(*od_));
    case StepId::Listening: return Follow(receiving_.Step(*od_));
    case StepId::WaitDisconnect: return WaitDisconnect();
    case StepId::WaitDiscFailure: return WaitDiscFailure();
    case StepId::LoginHeld: return LoginHeld();
    }
}

void OdetteSession::Run(StepId step) {
    doServer_ = step;
    Step();
}

void OdetteSession::Deallocate() {
    if (isDeallocating_.exchange(true))
        return;
    manager_.StartDeallocateLine(line_);
}

void OdetteSession::WaitConActive() {
    const oftp::Indication out = od_->Handle(oftp::Poll{});
    if (const auto* abort = std::get_if<oftp::AbortIndication>(&out)) {
        ErrorOut(false, abort->end);
        return Run(StepId::WaitDiscFailure);
    }
    if (!oftp::Is<oftp::ConnectConfirm>(out))
        return;
    outDir_ = PartnerFolder(partner_.Record().GetDirOutgoing());
    OdetteInterface().BeginSession(Conn());
    BeginTurns();
    doServer_ = StepId::Speaking;
    Follow(sending_.Take(*od_, false));
}

void OdetteSession::Idle() {
    const oftp::Indication out = od_->Handle(oftp::Poll{});
    if (const auto* abort = std::get_if<oftp::AbortIndication>(&out)) {
        if (!isDeallocating_) {
            ErrorOut(false, abort->end);
            Deallocate();
        }
        return;
    }
    if (oftp::Is<oftp::ConnectIndication>(out))
        Held(callerCheck_.Hold(*od_, caps_.timeOut));
}

void OdetteSession::Release(EsidReason reason, std::string description) {
    // Once the session waits for its end, it has told how it went.
    const bool ended = doServer_ == StepId::WaitDisconnect || doServer_ == StepId::WaitDiscFailure;
    const oftp::Indication out = od_->Handle(oftp::ReleaseRequest{reason, std::move(description)});
    doServer_ = StepId::WaitDisconnect;
    const auto* abort = std::get_if<oftp::AbortIndication>(&out);
    if (!abort || ended)
        return;
    // The ESID could not go: the session fails as its line did.
    line_.SetConnSuccess(false);
    ErrorOut(false, abort->end);
}

void OdetteSession::LoginHeld() {
    Held(callerCheck_.AwaitTurn(*od_));
}

void OdetteSession::Held(const CallerCheck::Waited& waited) {
    if (waited.ready) {
        doServer_ = StepId::Idle;
        return IdentifyPartner();
    }
    TurnedAway(waited);
}

void OdetteSession::TurnedAway(const CallerCheck::Waited& waited) {
    if (waited.callerGone) {
        if (!isDeallocating_) {
            ErrorOut(false, *waited.callerGone);
            Deallocate();
        }
        return;
    }
    if (waited.unsent)
        ErrorOut(false, *waited.unsent);
    doServer_ = waited.sent || waited.unsent ? StepId::WaitDisconnect : StepId::LoginHeld;
}

void OdetteSession::IdentifyPartner() {
    using Verdict = SessionPartner::Admission::Verdict;
    SessionPartner::Admission admission = partner_.Identify(od_->Agreed());
    switch (admission.verdict) {
    case Verdict::Unknown: TurnedAway(callerCheck_.TurnAway(*od_, admission.found)); return;
    case Verdict::Refused:
        if (admission.loggedIn)
            callerCheck_.LoggedIn();
        Release(admission.reason, std::move(admission.description));
        return;
    case Verdict::Admitted: break;
    }
    callerCheck_.LoggedIn();
    outDir_ = admission.found.outDir;
    AnswerPartner(admission.found.password);
}

void OdetteSession::AnswerPartner(const AnsiString& password) {
    partner_.TakeSecurity(isActiveCall_, *listOut_);
    oftp::ConnectResponse answer{password, partner_.Terms()};
    if (Funcs().specialBufSize > 0)
        answer.bufferSize = Funcs().specialBufSize;
    if (Funcs().specialWindow > 0)
        answer.credit = Funcs().specialWindow;
    // A partner that may only send to us leaves us nothing to send.
    answer.receiveOnly = Flag(PartnerFlag::AccountType) == 'R';
    const oftp::Indication out = od_->Handle(answer);
    if (const auto* abort = std::get_if<oftp::AbortIndication>(&out)) {
        // The SSID negotiation failed (the machine sent the ESID) or our SSID could not go: it waits for the end.
        ErrorOut(false, abort->end);
        doServer_ = StepId::WaitDisconnect;
        return;
    }
    if (!partner_.Blocked())
        sending_.Collect(*listOut_, outDir_);
    if (answer.receiveOnly && od_->Agreed().mode == oftp::kSenderOnly)
        listOut_->Clear();
    groupList_.SetOwnKey(partner_.Record().GetKeyCode());
    groupList_.SetGroup(partner_.Record().GetGroup());
    BeginTurns();
    doServer_ = StepId::Listening;
    receiving_.Take();
}

void OdetteSession::BeginTurns() {
    sending_.Begin(*listOut_,
                   {.outDir = outDir_,
                    .partnerName = partner_.Name(),
                    .sfidDest = partner_.Record().GetSFID().substr(0, 26),
                    .ownSSID = partner_.OwnSSID(),
                    .uniqueDates = Funcs().useSendingDate},
                   od_->Agreed());
    receiving_.Begin(outDir_);
}

void OdetteSession::Follow(const TurnStep& step) {
    switch (step.next) {
    case TurnStep::Next::Stay: return;
    case TurnStep::Next::Speak:
        doServer_ = StepId::Speaking;
        Follow(sending_.Take(*od_, true));
        return;
    case TurnStep::Next::Listen:
        doServer_ = StepId::Listening;
        receiving_.Take();
        return;
    case TurnStep::Next::Close: doServer_ = StepId::WaitDisconnect; return;
    case TurnStep::Next::Disconnect:
        sending_.SettleMoves();
        if (step.report && step.end)
            ErrorOut(step.idleListener, *step.end);
        return Run(StepId::WaitDisconnect);
    }
}

bool OdetteSession::WantsTurn(bool receiptWaiting) {
    return forceCD_ && (receiptWaiting || sending_.HasFile() || groupList_.EERPAvailable(Receipts::All));
}

void OdetteSession::WaitDisconnect() {
    const oftp::Indication out = od_->Handle(oftp::Poll{});
    if (!line_.IsLevel3Idle() && !oftp::Is<oftp::AbortIndication>(out))
        return;
    sending_.SettleMoves();
    receiving_.HandOver(true);
    OdetteInterface().EndSession(Conn());
    Deallocate();
    doServer_ = StepId::Idle;
}

void OdetteSession::WaitDiscFailure() {
    doServer_ = StepId::WaitDiscFailure;
    if (noPartner_) {
        line_.DisconnectCall();
        Deallocate();
        return;
    }
    const oftp::Indication out = od_->Handle(oftp::Poll{});
    if (line_.IsLevel3Idle() || oftp::Is<oftp::AbortIndication>(out) || oftp::Is<oftp::Ready>(out))
        Deallocate();
}

void OdetteSession::Fail(const std::exception& error) {
    ReportFault(error, Format(Tr("The session with \"%s\" is ended; what it did not finish is tried again in the "
                                 "next one."),
                              partner_.Name()));
    OdetteInterface().InternalError(Conn(), FaultText(error),
                                    GradeOf(error) == TFaultGrade::Peer ? ErrorClass::Warning : ErrorClass::Error);
    line_.SetConnSuccess(false);
    receiving_.Abort(*od_);
    sending_.Close();
    line_.DisconnectCall();
    doServer_ = StepId::WaitDisconnect;
}

void OdetteSession::ErrorOut(bool isIdleListener, const oftp::SessionEnd& end) {
    report_.Ended(end, {*od_, partner_.Security(), *listOut_, isIdleListener});
}

void OdetteSession::RequestAbort() {
    if (isDeallocating_)
        return;
    abortRequested_ = true;
    line_.RequestStep();
}

void OdetteSession::AbortOnRequest() {
    if (doServer_ == StepId::Listening && receiving_.Receiving())
        receiving_.Abort(*od_);
    // The operator's abort is told as such, and only so, also when its ESID cannot go any more: a line that failed
    // before is no news then, and its report would reach the error mails.
    [[maybe_unused]] const oftp::Indication out =
        od_->Handle(oftp::ReleaseRequest{EsidReason::LocalEmergencyCloseDown, "User canceled transmission"});
    doServer_ = StepId::WaitDisconnect;
    OdetteInterface().InternalError(Conn(), {}, ErrorClass::Hint, InternalErrors::UserDisconnect);
    Run(StepId::WaitDisconnect);
}

void OdetteSession::GiveUp(TTimeoutError reason) {
    report_.GivenUp(reason);
    // Only a line thread that has ended leaves what it received whole to be handed over from here. One stuck inside
    // a step is left alone with its objects; one that may still run parks and hands over when the line is freed.
    if (reason == TTimeoutError::ThreadTerminated) {
        receiving_.Abort(*od_);
        receiving_.HandOver(false);
    }
    isDeallocating_ = true;
    manager_.LineTimeout(line_, reason);
}

} // namespace qx5
