#include "oftp/session/session_partner.h"

#include "common/events/odette_interface.h"
#include "common/partners/partners.h"
#include "common/settings/own_station_info.h"
#include "foundation/text.h"
#include "jobs/list/odet_job.h"
#include "oftp/session/caller_check.h"
#include "oftp/session/group_file_list.h"
#include "platform/format.h"

namespace qx5 {

using oftp::EsidReason;

bool SessionPartner::Call(const TOdetJob& job) {
    if (!record_.SetPartner(job.keyCode)) {
        // The partner was deleted after the job fell due: the call is not made and the job is booked as failed.
        OdetteInterface().InternalError(Conn(), Format(Tr("Partner \"%s\" no longer exists."), job.keyCode),
                                        ErrorClass::Error);
        return false;
    }
    name_ = record_.GetName();
    line_.SetKnownPartner({name_, job.keyCode, job.vrenJobNr, job.jobID, record_.SpecialFuncsToList(),
                           PartnerFolder(record_.GetDirOutgoing()), PartnerFolder(record_.GetDirIncoming())});
    return true;
}

SessionPartner::Admission SessionPartner::Identify(const oftp::Agreement& agreed) {
    const auto parts = OdetteObj::EvaluateId(agreed.partnerId);
    OFTPCaller caller;
    caller.ssid = TSxID('O', parts.icd, parts.code, parts.subAddress);
    caller.password = TrimRight(agreed.partnerPassword);
    caller.l3Type = line_.GetL3Type();
    caller.number =
        caller.l3Type == TL3Type::l3tISDN ? line_.PartnerNetwork().isdnNumber : line_.PartnerNetwork().ipAddress;
    Admission admission{.found = record_.FindASet(caller)};
    const CallerLookup& found = admission.found;
    if (found.result != TFindASetResult::fasOK)
        return admission;
    admission.verdict = Admission::Verdict::Refused;
    if (!line_.AdmitsPartner(record_.GetKeyCode())) {
        // The TLS certificate that the caller presented is none of this partner's.
        OdetteInterface().InternalError(
            Conn(),
            Format(Tr("The TLS certificate of the caller does not belong to partner \"%s\"."), record_.GetName()),
            ErrorClass::Error);
        admission.reason = EsidReason::UserCodeNotKnown;
        return admission;
    }
    name_ = record_.GetName();
    const std::string keyCode = record_.GetKeyCode();
    const std::string group = record_.GetGroup();
    line_.SetConnSuccess(false);
    OdetteInterface().SetParams(Conn(), {group.empty() ? name_ : Partners().KeyCodeToName(group, name_),
                                         group.empty() ? keyCode : group,
                                         {},
                                         -1,
                                         record_.SpecialFuncsToList(),
                                         found.outDir,
                                         found.inDir});
    OdetteInterface().BeginSession(Conn());
    line_.ReleaseAdmission();
    admission.loggedIn = true;
    if (!manager_.ClaimChannel(line_)) {
        OdetteInterface().EndSession(Conn());
        OdetteInterface().InternalError(Conn(), name_, ErrorClass::Warning, InternalErrors::noFreeChannelAvailable);
        admission.reason = EsidReason::ResourcesUnavailable;
        admission.description = "Please retry later.";
        return admission;
    }
    admission.verdict = Admission::Verdict::Admitted;
    return admission;
}

void SessionPartner::TakeSecurity(bool isActiveCall, TFileList& listOut) {
    IOftpSecurityProvider* provider = OftpSecurityProvider();
    if (!provider || Flag(PartnerFlag::ProtocolLevel) < oftp::kLevel20)
        return;
    security_ = provider->ForPartner(record_);
    specialFiles_ = provider->SpecialFilesFor(record_, security_.get());
    if (specialFiles_)
        specialFiles_->SetReporter([this](const std::string& text, ErrorClass grade, InternalErrors code) {
            OdetteInterface().InternalError(Conn(), text, grade, code);
        });
    // A called session blocks the account only where the certificate exchange can mend it.
    blocked_ = security_ && (isActiveCall || specialFiles_) && !security_->AuthenticationAvailable();
    if (!blocked_)
        return;
    OdetteInterface().InternalError(Conn(), name_, ErrorClass::Hint, InternalErrors::PartnerCertInvalid);
    // Its files stay in the outgoing folder for a later call; certificates still go where they can lift the block.
    if (isActiveCall && listOut.Clear(specialFiles_ != nullptr) > 0)
        OdetteInterface().InternalError(Conn(), name_, ErrorClass::Error, InternalErrors::accountBlocked);
    // Without the certificate exchange the demanded authentication stands, and fails with its reason.
    if (specialFiles_)
        specialFiles_->AnswerDeliveries();
}

oftp::OwnTerms SessionPartner::Terms() const {
    // Secure authentication is demanded of the partner as its record says. Without security to prove it with, the
    // handshake fails and the session names why. A blocked account that the certificate exchange can mend goes on
    // without, and takes certificates only: they are what can lift the block.
    const char level = Flag(PartnerFlag::ProtocolLevel);
    return {.level = level,
            .negotiable = Flag(PartnerFlag::ProtocolNegotiable) == 'Y',
            .authentication = level >= oftp::kLevel20 && record_.GetFlagFieldBool(PartnerFlag::OdetteAuthentication) &&
                              !(blocked_ && specialFiles_),
            .security = security_.get()};
}

oftp::SsidVerdict SessionPartner::VerifyAnswer(const oftp::Agreement& answer) const {
    if (!checkAnswers_)
        return {};
    return CallerCheck::CheckAnswer(answer, record_.GetSSID(), record_.GetPartnerPassword());
}

AnsiString SessionPartner::OwnSSID() const {
    const AnsiString own = Trim(Funcs().ownSSID);
    return own.empty() ? TOwnStationInfo::GetOwnOdetteID() : own;
}

void SessionPartner::NoteAuthenticated(const OdetteObj& machine) {
    if (authenticationNoted_ || !machine.Authenticated())
        return;
    authenticationNoted_ = true;
    line_.PartnerAuthenticated(record_.GetKeyCode());
}

} // namespace qx5
