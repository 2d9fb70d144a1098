/*
 * Carries one accepted SSH connection from the handshake to the end of its SFTP session. `Run`
 * drives the SSH session, which gets this object as its login judge; once a login is accepted,
 * `Serve` pumps channel data into an `SftpServerSession` and writes its answers back. The judge's
 * methods share `partner_`, which holds the partner between the check of the name and that of the
 * password, and `login_`, the turn at the login throttle. `sessionBegun_` pairs the begin and end
 * events of the session, whichever way the connection ends.
 */
#include "sftp/sftp_server_connection.h"

#include "channels/abstract_handler.h"
#include "channels/abstract_line.h"
#include "common/errors/fault_report.h"
#include "common/events/odette_interface.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/product/version.h"
#include "common/settings/settings.h"
#include "foundation/login_throttle.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/file_descriptor.h"
#include "platform/format.h"
#include "platform/net/caller_admission.h"
#include "sftp/sftp_server_session.h"
#include "sftp/sftp_settings.h"

namespace qx5 {
namespace {

// Bounds how long `Serve` blocks in one read, and so how late it notices a stop request or an idle
// client.
constexpr std::chrono::milliseconds kReadWait{200};

// The setting holds the lines of the key as comma text; they are joined again with a line break
// after each, the last one included.
std::string PrivateKeyText(const std::string& commaText) {
    std::string text;
    for (const std::string& line : ParseCommaText(commaText, {.strict = true}))
        text += line + "\n";
    return text;
}

} // namespace

std::vector<SshKey> LoadSFTPHostKeys() {
    std::vector<SshKey> keys;
    for (const SFTPHostKeySetting& setting : kSFTPHostKeys) {
        if (!Settings().Get(setting.enabled))
            continue;
        const std::string stored = Settings().Get(setting.privateKey);
        // A key that is switched on but has no stored text is passed over without a warning.
        if (stored.empty())
            continue;
        try {
            keys.push_back(SshKey::ParsePrivate(PrivateKeyText(stored)));
        } catch (const ESshError& error) {
            // A key that does not load is left out, as if it were not there; the operator learns which and why.
            SysWatch().Warning(Format(Tr("The SFTP server's host key \"%s\" cannot be loaded and is not offered: %s"),
                                      setting.enabled.path, error.what()));
        }
    }
    return keys;
}

SftpServerConnection::SftpServerConnection(L3AbstractLine& line, TOFTPParams& params, TMainControl& manager)
    : line_(line), params_(params), manager_(manager), timeout_(Settings().Get(kSFTPServerTimeout)) {}

void SftpServerConnection::Run(SshServerSession& ssh, std::stop_token stop) {
    auto& events = OdetteInterface();
    stop_ = stop;
    try {
        ssh.Handshake();
        if (ssh.Authenticate(*this) && !stop.stop_requested())
            Serve(ssh, stop);
    } catch (const ESshError& error) {
        // A failed login was already reported by `Password`, and a stop is intended, so neither is
        // reported again as an SSH error.
        if (!authFailed_ && !stop.stop_requested())
            events.InternalError(line_.ConnId(), Format("SSH error %d", error.Code()), ErrorClass::Error,
                                 InternalErrors::NoError, error.Code());
    } catch (const std::exception& error) {
        events.InternalError(
            line_.ConnId(),
            Format("%s %s", Format(Tr("Fatal error in SFTP server line: [%s] %s"), GradeTag(error), error.what()),
                   Tr("The connection is closed.")),
            ErrorClass::Error);
    }
    if (ssh.Connected())
        ssh.Disconnect("Bye");
    // Does nothing if `Serve` has ended the session already; it counts for the paths that left
    // early, such as a refused login, an exception or a stop.
    EndSession();
}

void SftpServerConnection::Serve(SshServerSession& ssh, std::stop_token stop) {
    auto& events = OdetteInterface();
    // `partner_` must be set here. `Password` accepts only with a partner in place, and `Run`
    // calls this only after the login succeeded.
    const TSFTPPartner& partner = *partner_;
    SftpAccount account{.keyCode = partner.GetKeyCode(),
                        .name = partner.GetName(),
                        .localUser = partner.GetLocalUsername(),
                        .inDir = DirMan().Decode(partner.GetDirIncoming()),
                        .outDir = DirMan().Decode(partner.GetDirOutgoing()),
                        .mayFetch = partner.GetSFTPPartnerMode() != TSFTPPartnerMode::pmClientServer,
                        .ediActive = partner.GetEDISettings().ediActive};
    SftpServerSession session(std::move(account), line_.ConnId(), params_.jHandle, ProductVersion().ToString());
    bool idle = false;
    if (auto channel = ssh.AcceptSubsystem("sftp")) {
        auto lastActive = SteadyNow();
        std::string buffer(256 * 1024, '\0');
        while (!stop.stop_requested()) {
            const auto got = channel->Read(buffer, kReadWait);
            // No value means that the channel has ended, whereas zero bytes only mean that nothing
            // came within `kReadWait`.
            if (!got)
                break;
            if (*got == 0) {
                const auto quiet = std::chrono::duration_cast<std::chrono::seconds>(SteadyNow() - lastActive);
                // Only whole seconds count and the limit must be exceeded: with a time-out of 30,
                // 30.9 seconds of silence still pass and 31 do not. Zero or less switches the
                // check off.
                if (timeout_ > 0 && quiet.count() > timeout_) {
                    idle = true;
                    break;
                }
                continue;
            }
            lastActive = SteadyNow();
            const std::string answers = session.Feed({buffer.data(), *got});
            if (!answers.empty())
                channel->Write(answers);
        }
    }
    // The channel is gone before the connection closes, which would free it too.
    if (idle) {
        events.InternalError(line_.ConnId(), Tr("Closing connection due to inactivity."), ErrorClass::Error,
                             InternalErrors::TimeoutError);
        ssh.Disconnect("Inactivity timeout");
    }
    // Comes before `EndSession`, so that a file still open reports its end while its session is
    // still going on.
    session.End();
    if (!stop.stop_requested()) {
        EndSession();
        events.InternalError(line_.ConnId(), {}, ErrorClass::Error, InternalErrors::EndNoError);
    }
}

// The exchange clears the flag as it tests it, so a repeated call sends no second end event.
void SftpServerConnection::EndSession() {
    if (std::exchange(sessionBegun_, false))
        OdetteInterface().EndSession(line_.ConnId());
}

// Dropping the partner makes a later `Password` fail until `Attempt` has found a partner again.
SshLoginAnswer SftpServerConnection::Refuse(const std::string& text) {
    line_.SetConnSuccess(false);
    partner_.reset();
    OdetteInterface().InternalError(line_.ConnId(), text, ErrorClass::Error);
    Failed();
    return {SshLoginVerdict::Refuse, {}};
}

// Gives the turn back after telling the throttle of the failure, so the next try has to wait for a
// new turn.
void SftpServerConnection::Failed() {
    if (login_)
        login_->Failed();
    login_.reset();
}

std::optional<SshLoginAnswer> SftpServerConnection::AwaitTurn() {
    if (login_)
        return std::nullopt; // the turn came with the user name of this request
    // It waits in the place that its listener gave it, which bounds the waiting callers per address and in all.
    login_ = ArriveForLogin(params_.partnerNum);
    // The caller's time to log in runs from its turn on.
    const bool turn = login_->Await([this] {
        // Each time the throttle calls this, the deadline moves on, so time spent waiting does not
        // count against the caller.
        line_.ExtendLoginDeadline(SteadyNow() + kLoginDeadline);
        return stop_.stop_requested();
    });
    if (!turn)
        return SshLoginAnswer{SshLoginVerdict::Disconnect, "Server shutting down"};
    return std::nullopt;
}

SshLoginAnswer SftpServerConnection::Attempt(const std::string& user) {
    if (auto answer = AwaitTurn())
        return *answer;
    if (user.empty())
        return Refuse(Tr("Authentication failed: Empty username"));
    TSFTPPartner table(DBMode::Read);
    bool found = false;
    // On a match the table must stay on that record, because the code below reads the partner from
    // it; hence `more` is kept and no next record is fetched. Names are compared exactly.
    for (bool more = table.GetFirstSet(); more && !found; more = found ? more : table.GetNextSet())
        found = table.GetLocalUsername() == user;
    if (!found)
        return Refuse(Format(Tr("Authentication failed: Unknown username \"%s\""), user));

    auto& events = OdetteInterface();
    events.SetParams(line_.ConnId(), {.name = table.GetName(),
                                      .keyCode = table.GetKeyCode(),
                                      .outDir = DirMan().Decode(table.GetDirOutgoing()),
                                      .inDir = DirMan().Decode(table.GetDirIncoming())});
    // A client may try several names on one connection, but the session is announced once.
    if (!sessionBegun_) {
        events.BeginSession(line_.ConnId());
        sessionBegun_ = true;
    }
    const bool disabled = !table.GetEnabled();
    // Refusing alone would let the client go on trying; a partner that is disabled or client only
    // is disconnected instead.
    if (disabled || table.GetSFTPPartnerMode() == TSFTPPartnerMode::pmClient) {
        if (disabled)
            events.InternalError(line_.ConnId(), table.GetName(), ErrorClass::Error, InternalErrors::PartnerDisabled);
        else
            events.InternalError(line_.ConnId(),
                                 Format(Tr("Partner \"%s\" is configured as \"Client only\""), table.GetName()),
                                 ErrorClass::Error);
        EndSession();
        line_.SetConnSuccess(false);
        partner_.reset();
        return {SshLoginVerdict::Disconnect, "Server access denied."};
    }
    // `table` ends with this call, so a second object is placed on the same key for `Password` and
    // `Serve`.
    partner_.emplace(DBMode::Read);
    partner_->SetPartner(table.GetKeyCode());
    return {SshLoginVerdict::Accept, {}};
}

SshLoginAnswer SftpServerConnection::Password(const std::string& user, const std::string& password) {
    if (auto answer = AwaitTurn())
        return *answer;
    // The name is compared again because the client sends it with each request and could pair the
    // password with another name than the one that `Attempt` found.
    if (!partner_ || partner_->GetLocalUsername() != user) {
        authFailed_ = true;
        return Refuse(Format(Tr("Authentication failed: Unknown username \"%s\""), user));
    }
    if (!partner_->ValidateServerPassword(password)) {
        authFailed_ = true;
        line_.SetConnSuccess(false);
        OdetteInterface().InternalError(line_.ConnId(), Tr("Authentication failed: Invalid password"),
                                        ErrorClass::Error);
        Failed();
        return {SshLoginVerdict::Refuse, {}};
    }
    // The caller has proved who it is, so it leaves its place among those waiting to log in before
    // it asks for a channel.
    line_.ReleaseAdmission();
    if (login_)
        login_->Succeeded();
    login_.reset();
    // Comes after the throttle heard of the success, so a lack of free channels does not count as
    // a failed login.
    if (!manager_.ClaimChannel(line_)) {
        line_.SetConnSuccess(false);
        OdetteInterface().InternalError(line_.ConnId(), partner_->GetKeyCode(), ErrorClass::Warning,
                                        InternalErrors::noFreeChannelAvailable);
        return {SshLoginVerdict::Disconnect, "No channel is free at the moment. Please try again later."};
    }
    authFailed_ = false;
    return {SshLoginVerdict::Accept, {}};
}

} // namespace qx5
