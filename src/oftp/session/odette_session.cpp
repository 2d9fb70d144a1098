#include "oftp/session/odette_session.h"

#include "channels/login_throttle.h"
#include "common/errors/fault_report.h"
#include "common/errors/report_parts.h"
#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/settings/own_station_info.h"
#include "foundation/text.h"
#include "jobs/eerp/received_files.h"
#include "jobs/list/job_list.h"
#include "jobs/list/odet_job.h"
#include "oftp/postproc/post_processing.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/services.h"

namespace qx5 {

using oftp::EsidReason;

OdetteSession::OdetteSession(L3AbstractOFTPLine& line, const TOdetCaps& caps, TMainControl& manager,
                             std::shared_ptr<TOdetJob> job)
    : line_(line), manager_(manager), caps_(caps), job_(std::move(job)), report_(line),
      reportEnd_([this](const oftp::SessionEnd& end) { ErrorOut(false, end); }) {
    line_.connSuccess = false;
    forceCD_ = caps_.forceCD;
    if (!job_) {
        isActiveCall_ = false;
        ownListOut_ = std::make_unique<TFileList>();
        listOut_ = ownListOut_.get();
        caps_.mode = 'B';
        doServer_ = StepId::Idle;
        od_ = OdetteObj::InitPassive(line_, TOwnStationInfo::GetOwnOdetteID(), caps_);
        return;
    }
    isActiveCall_ = true;
    testSSID_ = caps_.testSSID;
    doServer_ = StepId::WaitConActive;
    listOut_ = &job_->GetFileList();
    if (!partner_.SetPartner(job_->keyCode)) {
        // The partner was deleted after the job fell due: the call is not made and the job is booked as failed.
        OdetteInterface().InternalError(Conn(), Format(Tr("Partner \"%s\" no longer exists."), job_->keyCode),
                                        ErrorClass::Error);
        od_ = OdetteObj::InitActive(line_, TOwnStationInfo::GetOwnOdetteID(), caps_, {});
        noPartner_ = true;
        doServer_ = StepId::WaitDiscFailure;
        return;
    }
    partnerName_ = partner_.GetName();
    line_.oftpParams.SetParams({partnerName_, job_->keyCode, job_->vrenJobNr, job_->jobID,
                                partner_.SpecialFuncsToList(), PartnerFolder(partner_.GetDirOutgoing()),
                                PartnerFolder(partner_.GetDirIncoming())});
    groupList_.SetOwnKey(job_->keyCode);
    if (Funcs().specialBufSize > 0)
        caps_.bufSize = Funcs().specialBufSize;
    if (Funcs().specialWindow > 0)
        caps_.window = Funcs().specialWindow;
    caps_.mode = Flag(PartnerFlag::AccountType);
    groupList_.SetGroup(partner_.GetGroup());
    TakeSecurity();
    od_ = OdetteObj::InitActive(line_, GetOwnSSID(), caps_, partner_.GetOwnPassword(), Terms(),
                                [this](const oftp::Agreement& answer) { return VerifySSID(answer); });
}

oftp::OwnTerms OdetteSession::Terms() const {
    // Secure authentication is demanded of the partner as its record says. Without security to prove it with, the
    // handshake fails and the session names why. A blocked account that the certificate exchange can mend goes on
    // without, and takes certificates only: they are what can lift the block.
    const char level = Flag(PartnerFlag::ProtocolLevel);
    return {.level = level,
            .negotiable = Flag(PartnerFlag::ProtocolNegotiable) == 'Y',
            .authentication = level >= oftp::kLevel20 && partner_.GetFlagFieldBool(PartnerFlag::OdetteAuthentication) &&
                              !(blockedAccount_ && specialFiles_),
            .security = security_.get()};
}

void OdetteSession::TakeSecurity() {
    IOftpSecurityProvider* provider = OftpSecurityProvider();
    if (!provider || Flag(PartnerFlag::ProtocolLevel) < oftp::kLevel20)
        return;
    security_ = provider->ForPartner(partner_);
    specialFiles_ = provider->SpecialFilesFor(partner_, security_.get());
    if (specialFiles_)
        specialFiles_->SetReporter([this](const std::string& text, ErrorClass grade, InternalErrors code) {
            OdetteInterface().InternalError(Conn(), text, grade, code);
        });
    // A called session blocks the account only where the certificate exchange can mend it.
    blockedAccount_ = security_ && (isActiveCall_ || specialFiles_) && !security_->AuthenticationAvailable();
    if (!blockedAccount_)
        return;
    OdetteInterface().InternalError(Conn(), partnerName_, ErrorClass::Hint, InternalErrors::PartnerCertInvalid);
    // Its files stay in the outgoing folder for a later call; certificates still go where they can lift the block.
    if (isActiveCall_ && listOut_->Clear(specialFiles_ != nullptr) > 0)
        OdetteInterface().InternalError(Conn(), partnerName_, ErrorClass::Error, InternalErrors::accountBlocked);
    // Without the certificate exchange the demanded authentication stands, and fails with its reason.
    if (specialFiles_)
        specialFiles_->AnswerDeliveries();
}

OdetteSession::~OdetteSession() {
    // A session that is freed before its end (the program stops, the line was released) parks or deletes its
    // partial file and still hands over the files it has received whole.
    try {
        AbortReception();
        HandOverReceivedFiles(false);
    } catch (const std::exception&) {
        receiver_.Discard();
    }
}

AnsiString OdetteSession::GetOwnSSID() const {
    const AnsiString own = Trim(Funcs().ownSSID);
    return own.empty() ? TOwnStationInfo::GetOwnOdetteID() : own;
}

void OdetteSession::Step() {
    if (abortRequested_.exchange(false) && !isDeallocating_)
        return AbortOnRequest();
    switch (doServer_) {
    case StepId::WaitConActive: return WaitConActive();
    case StepId::Idle: return Idle();
    case StepId::IdleSpeaker: return IdleSpeaker();
    case StepId::WaitFileOpen: return WaitFileOpen();
    case StepId::SendData: return SendData();
    case StepId::WaitDataContinue: return WaitDataContinue();
    case StepId::WaitCloseFile: return WaitCloseFile();
    case StepId::WaitRTR: return WaitRTR();
    case StepId::IdleListener: return IdleListener();
    case StepId::ReceiveData: return ReceiveData();
    case StepId::WaitDisconnect: return WaitDisconnect();
    case StepId::WaitDiscFailure: return WaitDiscFailure();
    case StepId::RefusalDelayed: return RefusalDelayed();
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
    if (oftp::Is<oftp::AbortIndication>(out)) {
        ErrorOut(false);
        Run(StepId::WaitDiscFailure);
        return;
    }
    if (!oftp::Is<oftp::ConnectConfirm>(out))
        return;
    sender_.MakeCoder(od_->Agreed());
    outDir_ = PartnerFolder(partner_.GetDirOutgoing());
    OdetteInterface().BeginSession(Conn());
    sender_.Start(*listOut_, SenderTerms());
    cdRequired_ = false;
    cdReceived_ = false;
    Run(StepId::IdleSpeaker);
}

oftp::SsidVerdict OdetteSession::VerifySSID(const oftp::Agreement& answer) const {
    if (!testSSID_)
        return {};
    return CallerCheck::CheckAnswer(answer, partner_.GetSSID(), partner_.GetPartnerPassword());
}

void OdetteSession::Idle() {
    const oftp::Indication out = od_->Handle(oftp::Poll{});
    if (oftp::Is<oftp::AbortIndication>(out)) {
        if (!isDeallocating_) {
            ErrorOut(false);
            Deallocate();
        }
        return;
    }
    if (oftp::Is<oftp::ConnectIndication>(out))
        IdentifyPartner();
}

void OdetteSession::Release(EsidReason reason, std::string description, std::optional<AbortReason> why) {
    od_->Handle(oftp::ReleaseRequest{Code(reason), std::move(description), why});
    doServer_ = StepId::WaitDisconnect;
}

bool OdetteSession::RefuseCaller(const CallerLookup& found) {
    const Milliseconds delay = callerCheck_.Refuse(found, od_->Agreed().partnerId);
    if (delay <= Milliseconds(0)) {
        Release(callerCheck_.Refusal(), {});
        return false;
    }
    line_.ExtendLoginDeadline(callerCheck_.Due() + kLoginDeadline);
    od_->Time().Start(caps_.timeOut + static_cast<int>(std::chrono::ceil<std::chrono::seconds>(delay).count()));
    line_.StepAt(callerCheck_.Due());
    doServer_ = StepId::RefusalDelayed;
    return false;
}

void OdetteSession::RefusalDelayed() {
    const oftp::Indication out = od_->Handle(oftp::Poll{});
    if (const auto* abort = std::get_if<oftp::AbortIndication>(&out)) {
        if (!isDeallocating_) {
            // The caller is gone before its refusal went out; the report names the refusal's reason.
            oftp::SessionEnd end = abort->end;
            end.reasonCode = Code(callerCheck_.Refusal());
            ErrorOut(false, end);
            Deallocate();
        }
        return;
    }
    if (SteadyNow() < callerCheck_.Due()) {
        line_.StepAt(callerCheck_.Due());
        return;
    }
    Release(callerCheck_.Refusal(), {});
}

void OdetteSession::IdentifyPartner() {
    const auto parts = OdetteObj::EvaluateId(od_->Agreed().partnerId);
    OFTPCaller caller;
    caller.ssid = TSxID('O', parts.icd, parts.code, parts.subAddress);
    caller.password = TrimRight(od_->Agreed().partnerPassword);
    caller.l3Type = line_.GetL3Type();
    caller.number = caller.l3Type == TL3Type::l3tISDN ? line_.partnerParams.isdnNumber : line_.partnerParams.ipAddress;
    const CallerLookup found = partner_.FindASet(caller);
    if (found.result != TFindASetResult::fasOK) {
        RefuseCaller(found);
        return;
    }
    if (!line_.AdmitsPartner(partner_.GetKeyCode())) {
        // The TLS certificate that the caller presented is none of this partner's.
        OdetteInterface().InternalError(
            Conn(),
            Format(Tr("The TLS certificate of the caller does not belong to partner \"%s\"."), partner_.GetName()),
            ErrorClass::Error);
        Release(EsidReason::UserCodeNotKnown, {});
        return;
    }
    partnerName_ = partner_.GetName();
    outDir_ = found.outDir;
    const std::string keyCode = partner_.GetKeyCode();
    const std::string group = partner_.GetGroup();
    line_.connSuccess = false;
    OdetteInterface().SetParams(Conn(), {group.empty() ? partnerName_ : Partners().KeyCodeToName(group, partnerName_),
                                         group.empty() ? keyCode : group,
                                         {},
                                         -1,
                                         partner_.SpecialFuncsToList(),
                                         found.outDir,
                                         found.inDir});
    OdetteInterface().BeginSession(Conn());
    line_.ReleaseAdmission();
    if (LoginThrottle* throttle = FindLoginThrottle())
        throttle->Succeeded(line_.partnerParams.ipAddress);
    if (!manager_.ClaimChannel(line_)) {
        OdetteInterface().EndSession(Conn());
        OdetteInterface().InternalError(Conn(), partnerName_, ErrorClass::Warning,
                                        InternalErrors::noFreeChannelAvailable);
        Release(EsidReason::ResourcesUnavailable, "Please retry later.");
        return;
    }
    AnswerPartner(found.password, keyCode, group);
}

void OdetteSession::AnswerPartner(const AnsiString& password, const std::string& keyCode, const std::string& group) {
    TakeSecurity();
    oftp::ConnectResponse answer{password, Terms()};
    if (Funcs().specialBufSize > 0)
        answer.bufferSize = Funcs().specialBufSize;
    if (Funcs().specialWindow > 0)
        answer.credit = Funcs().specialWindow;
    // A partner that may only send to us leaves us nothing to send.
    const bool receiveOnly = Flag(PartnerFlag::AccountType) == 'R';
    answer.receiveOnly = receiveOnly;
    od_->Handle(answer);
    if (!od_->Started()) {
        // The SSID negotiation failed; the machine has sent the ESID and waits for the end.
        ErrorOut(false);
        doServer_ = StepId::WaitDisconnect;
        return;
    }
    if (!blockedAccount_)
        CollectOutgoingFiles();
    if (receiveOnly && od_->Agreed().mode == 'S')
        listOut_->Clear();
    groupList_.SetOwnKey(keyCode);
    groupList_.SetGroup(group);
    sender_.MakeCoder(od_->Agreed());
    sender_.Start(*listOut_, SenderTerms());
    doServer_ = StepId::IdleListener;
    cdRequired_ = false;
}

void OdetteSession::NoteAuthenticatedPartner() {
    if (partnerAuthenticated_ || !od_->Authenticated())
        return;
    partnerAuthenticated_ = true;
    line_.PartnerAuthenticated(partner_.GetKeyCode());
}

void OdetteSession::CollectOutgoingFiles() {
    listOut_->fixedFileNames = Funcs().fixedFileName;
    listOut_->useFullWinChars = Funcs().extendedFileName;
    if (Flag(PartnerFlag::EngDatVersion) > '0' || Flag(PartnerFlag::EngPartVersion) > '0')
        listOut_->SetEngFileHandling(TEngDatFileHandling::engONLY);
    TExtFileFlagSet required;
    if (Funcs().ebcDicSend)
        required.Insert(TExtFileFlag::eff_Ebcdic);
    listOut_->LoadDir(outDir_, required);
    listOut_->LoadExtInfos(ExtInfo::Load);
    std::size_t dropped = JobList().CompareFileList(*listOut_, partner_.GetKeyCode());
    dropped += sender_.DropUnfitFiles(*listOut_);
    if (dropped > 0)
        OdetteInterface().DebugOut(Conn(), Format(Tr("%d files from existing jobs removed."), dropped));
}

void OdetteSession::WaitDisconnect() {
    const oftp::Indication out = od_->Handle(oftp::Poll{});
    if (!line_.IsLevel3Idle() && !oftp::Is<oftp::AbortIndication>(out))
        return;
    sender_.SettleMoves();
    HandOverReceivedFiles(true);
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

void OdetteSession::HandOverReceivedFiles(bool fallback) {
    auto& events = OdetteInterface();
    try {
        ReceivedFiles::WriteOutstanding();
    } catch (const std::exception& error) {
        events.InternalError(Conn(), FaultText(error), ErrorClass::Error, InternalErrors::FileAccessError);
    }
    if (receiver_.Booked().Empty()) {
        if (fallback)
            events.PostProcFinished(Conn(), true);
        return;
    }
    auto* postProc = FindService<TOdettePostProcessing>();
    for (auto& entry : receiver_.Booked().Entries()) {
        TOFTPPartnerRead member;
        Path inFolder;
        if (member.SetPartner(entry.keyCode))
            inFolder = PartnerFolder(member.GetDirIncoming());
        if (!postProc) {
            events.InternalError(
                Conn(), Format(Tr("The received files of \"%s\" wait for their post-processing."), entry.keyCode),
                ErrorClass::Warning);
            continue;
        }
        // Post-processing reports its end once for each hand-over, maybe after the connection has closed.
        events.ExpectPostProc(Conn());
        postProc->TransferFinished(Conn(), entry.keyCode, !Funcs().blindEERP, inFolder, *entry.files, line_.GetJobID());
    }
    receiver_.Booked().Entries().clear();
    if (!postProc && fallback)
        events.PostProcFinished(Conn(), true);
}

void OdetteSession::Fail(const std::exception& error) {
    ReportFault(error, Format(Tr("The session with \"%s\" is ended; what it did not finish is tried again in the "
                                 "next one."),
                              partnerName_));
    OdetteInterface().InternalError(Conn(), FaultText(error),
                                    GradeOf(error) == TFaultGrade::Peer ? ErrorClass::Warning : ErrorClass::Error);
    line_.connSuccess = false;
    AbortReception();
    sender_.Close();
    line_.DisconnectCall();
    doServer_ = StepId::WaitDisconnect;
}

void OdetteSession::ErrorOut(bool isIdleListener) {
    ErrorOut(isIdleListener, od_->Ending());
}

void OdetteSession::ErrorOut(bool isIdleListener, const oftp::SessionEnd& end) {
    report_.Ended(end, {*od_, security_.get(), *listOut_, isIdleListener});
}

void OdetteSession::RequestAbort() {
    if (isDeallocating_)
        return;
    abortRequested_ = true;
    line_.RequestStep();
}

void OdetteSession::AbortOnRequest() {
    if (receiver_.Receiving() && isReceiving_)
        AbortReception();
    Release(EsidReason::LocalEmergencyCloseDown, "User canceled transmission");
    OdetteInterface().InternalError(Conn(), {}, ErrorClass::Hint, InternalErrors::UserDisconnect);
    Run(StepId::WaitDisconnect);
}

void OdetteSession::GiveUp(TTimeoutError reason) {
    auto& events = OdetteInterface();
    switch (reason) {
    case TTimeoutError::ThreadTerminated:
        events.InternalError(Conn(), Tr("Transmission thread terminated."), ErrorClass::Error,
                             InternalErrors::LineThreadExcept);
        // The line thread has ended: what it received whole is handed over from here.
        AbortReception();
        HandOverReceivedFiles(false);
        break;
    case TTimeoutError::ThreadHangs:
        // The line thread is stuck inside a step: it is left alone with its objects.
        events.InternalError(Conn(), Tr("Transmission thread hangs."), ErrorClass::Error, InternalErrors::TimeoutError);
        break;
    default:
        // The line thread may still run: its session parks and hands over what it has when the line is freed.
        events.InternalError(Conn(), Tr("Transmission thread waits too long."), ErrorClass::Error,
                             InternalErrors::TimeoutError);
        break;
    }
    isDeallocating_ = true;
    manager_.LineTimeout(line_, reason);
}

} // namespace qx5
