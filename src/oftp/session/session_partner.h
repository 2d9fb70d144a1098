#pragma once

#include "channels/abstract_handler.h"
#include "jobs/files/file_list.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/odette_machine.h"
#include "oftp/session/oftp_security_provider.h"
#include "partners/oftp_partner_read.h"

#include <memory>
#include <string>

namespace qx5 {

class TOdetJob;

/// The partner of one session and what it may do: its record, its OFTP 2 security and the answer it is owed. For
/// a call we make the job names the partner; for a call we take, `Identify` finds it by what the caller sent and
/// admits it to a channel. The machine and the session's steps stay the session's.
class SessionPartner {
public:
    SessionPartner(L3AbstractOFTPLine& line, TMainControl& manager) : line_(line), manager_(manager) {}

    /// The partner that `job` calls, with the line told whom it serves; false (and reported) when the partner was
    /// deleted after the job fell due.
    bool Call(const TOdetJob& job);

    /// What came of a caller's identification.
    struct Admission {
        enum class Verdict {
            Admitted, ///< the partner is known, may call from here and has a channel
            Unknown,  ///< no partner may call with this SSID from here: the caller check refuses it
            Refused   ///< the partner is known but cannot be served now
        };
        Verdict verdict = Verdict::Unknown;
        CallerLookup found;                                 ///< what the partner records said of the caller
        oftp::EsidReason reason = oftp::EsidReason::Normal; ///< `Refused`: why
        std::string description;                            ///< `Refused`: what the ESID says
        bool loggedIn = false;                              ///< the caller's SSID and password were right
    };
    /// Finds the partner that sent `agreed`'s SSID on this line; admitted, the session begins and holds a channel.
    Admission Identify(const oftp::Agreement& agreed);

    /// Takes up OFTP 2 security for the partner when the program has any; a partner without a valid authentication
    /// certificate is blocked, and the files of a call we make stay where they are (`listOut`).
    void TakeSecurity(bool isActiveCall, TFileList& listOut);
    /// The terms that the partner's record sets for the start.
    oftp::OwnTerms Terms() const;
    /// Whether a called partner's answer is the one its record expects, when the job asks for that check.
    oftp::SsidVerdict VerifyAnswer(const oftp::Agreement& answer) const;
    void CheckAnswers(bool check) { checkAnswers_ = check; }
    /// The SSID we name ourselves with towards this partner.
    AnsiString OwnSSID() const;
    /// Once the partner has proved who it is, the line keeps what it learnt of it; told once.
    void NoteAuthenticated(const OdetteObj& machine);

    const TOFTPPartnerRead& Record() const { return record_; }
    const std::string& Name() const { return name_; }
    const TSpecialFuncs& Funcs() const { return record_.GetSpecialFuncs(); }
    char Flag(PartnerFlag flag) const { return record_.GetFlagField(flag); }
    IOftpSecurity* Security() const { return security_.get(); }
    IOftpSpecialFiles* SpecialFiles() const { return specialFiles_.get(); }
    /// No valid authentication certificate of a partner that demands one.
    bool Blocked() const { return blocked_; }

private:
    ConnectionId Conn() const { return line_.ConnId(); }

    L3AbstractOFTPLine& line_;
    TMainControl& manager_;
    TOFTPPartnerRead record_;
    std::string name_;
    std::unique_ptr<IOftpSecurity> security_;
    std::unique_ptr<IOftpSpecialFiles> specialFiles_;
    bool blocked_ = false;
    bool checkAnswers_ = false;
    bool authenticationNoted_ = false;
};

} // namespace qx5
