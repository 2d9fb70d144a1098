/*
 * Runs the server for remote clients: it starts and stops the listener, checks logins, remembers
 * which connection belongs to which client, and sends events about jobs, protocol lines, progress
 * and received files. SetActive is the centre, as the options, the start of the program and the
 * destructor all go through it. Incoming calls are passed to functions_, while events leave
 * through SendToClient, whose callers hold the callers' lock. That lock also guards the client
 * list and each client's current connection, which the login and connection callbacks share. A
 * delivery is written to the inboxes before its event is sent, so clients that are offline find it
 * later.
 */
#include "remote/cs_server.h"

#include "common/errors/fault_report.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "engdat/engdat_eval.h"
#include "foundation/text.h"
#include "platform/ansi_string.h"
#include "platform/format.h"

#include "users/remote_user_db.h"

#include <algorithm>

namespace qx5 {
namespace {

/// The events that the module sends.
enum class CSEvent {
    // These numbers travel as the function of an event message, so the client programs depend on
    // them.
    JobInserted = 10,
    JobDeleted = 11,
    ProtocolLine = 12,
    Delivery = 20,
    Progress = 30,
    ProgressEnd = 31
};

// Sets the number alone; SendToClient adds the module id just before sending.
WireMessage EventMessage(CSEvent event) {
    return {.function = static_cast<int>(event)};
}

} // namespace

/// Hands the message hub's lines and progress on to the user's client while it is online.
class CSServer2::Hook final : public TCSMessageHandle {
public:
    explicit Hook(CSServer2& owner) : owner_(owner) {}

    // The job id is asked of the engine inside the fill function, so it is read on the calling
    // thread and only when the user is online.
    void OdetteMessage(const std::string& user, const std::string& line) override {
        Send(user, CSEvent::ProtocolLine, [&](WireMessage& event) {
            event.SetInteger(1, OdetteInterface().GetJobID());
            event.text = std::string(AsBytes(ToAnsi(line)));
        });
    }
    void ProgressMessage(const std::string& user, const std::string& fileName, std::int64_t done,
                         std::int64_t size) override {
        Send(user, CSEvent::Progress, [&](WireMessage& event) {
            event.SetInteger(1, OdetteInterface().GetJobID());
            // The size goes into integer 2 and the amount done into integer 3, the reverse of the
            // parameter order.
            event.SetInteger(2, size);
            event.SetInteger(3, done);
            event.text = std::string(AsBytes(ToAnsi(fileName)));
        });
    }
    void EndProgress(const std::string& user, TGPID jobId) override {
        // The id comes from the argument here, not from the engine's current job as in the two
        // methods above.
        Send(user, CSEvent::ProgressEnd, [&](WireMessage& event) { event.SetInteger(1, jobId); });
    }

private:
    // Looks the client up and sends under one lock, so that it cannot be removed or change its
    // connection in between. Integer 0 is set before `fill` runs and holds the client's id, so the
    // fill functions start at 1. For a user who is offline the event is dropped.
    void Send(const std::string& user, CSEvent kind, const std::function<void(WireMessage&)>& fill) {
        const auto lock = owner_.callers_.Lock();
        const CSClient* client = owner_.callers_.Clients().Find(user);
        if (!client || !client->Online())
            return;
        WireMessage event = EventMessage(kind);
        event.SetInteger(0, owner_.callers_.Clients().IdOf(*client));
        fill(event);
        owner_.SendToClient(*client, std::move(event));
    }

    CSServer2& owner_;
};

// No server runs yet, so the module is registered as inactive. It still gets the options callback,
// through which a later change of the settings can start the server.
CSServer2::CSServer2() : functions_(callers_), hook_(std::make_unique<Hook>(*this)) {
    RegisterEngineModule();
}

// The order matters: stopping a running server registers the module once more as inactive, so the
// registration can be released only after that. Its callbacks hold `this` and must not outlive the
// object.
CSServer2::~CSServer2() {
    SetActive(false);
    engineModule_.ReleaseModule();
}

// Has to be called again whenever server_ is set or cleared, since the name and the callbacks are
// chosen from it. While inactive, the module gets neither job notes nor received files.
void CSServer2::RegisterEngineModule() {
    TRegisterModule module{.name = server_ ? "Client/Server2 active" : "Client/Server2 inactive"};
    module.OnOptionsChange = [this] { OnOptionsChanged(); };
    if (server_) {
        // The pointer form of any_cast gives null for another type, so a message that is not a
        // JobNote is ignored.
        module.OnPostUserMessage = [this](const std::any& message) {
            if (const auto* note = std::any_cast<JobNote>(&message))
                OnJobNote(*note);
        };
        module.OnPostProcFinished = [this](const TFileInfoList& files) { Deliver(files); };
    }
    engineModule_ = OdetteInterface().RegisterModule(std::move(module));
}

// A changed port needs a stop and a new start. With the port unchanged, SetActive(true) on a
// running server just rebuilds the client list, which picks up changed users.
void CSServer2::OnOptionsChanged() {
    const bool wanted = Settings().Get(kClientServerActive);
    if (server_ && wanted && Settings().Get(kClientServerPort) != server_->Port())
        SetActive(false);
    SetActive(wanted);
    // When the start failed, the setting is written back to match the real state.
    if (Settings().Get(kClientServerActive) != Active())
        Settings().Set(kClientServerActive, Active());
}

// Covers three cases: refreshing the clients of a running server, starting one, and stopping one.
// A failed start is reported and leaves the object inactive, so callers check Active() afterwards.
// Stopping when nothing runs does nothing.
void CSServer2::SetActive(bool value) {
    if (value && server_) {
        const auto lock = callers_.Lock();
        BuildClients();
        return;
    }
    if (value) {
        const int port = Settings().Get(kClientServerPort);
        try {
            // Kept in a local until the setup is complete, so an exception on the way destroys it
            // and server_ stays empty.
            auto server =
                std::make_unique<TScreenServer>(port, [this](const std::string& user, const std::string& password,
                                                             bool force) { return LoginCheck(user, password, force); });
            SysWatch().Status(Format(Tr("C/S server running on port %s"), std::to_string(port)));
            moduleId_ = server->AddModule("Client/Server", *this);
            server->SetConnectionEvent([this](int id, const std::string& user) { ConnectBegin(id, user); });
            server->SetDisconnectionEvent([this](int id) { ConnectEnd(id); });
            {
                // The client list and server_ are filled under one lock, so that a login or
                // connection callback waiting for it finds both in place.
                const auto lock = callers_.Lock();
                BuildClients();
                callers_.PartnerChanges(); // opens the table
                server_ = std::move(server);
            }
        } catch (const std::exception& error) {
            SysWatch().Error(Format(Tr("Failed to start C/S server: %s"), error.what()));
            return;
        }
        // The job list comes after the server is in place. Its callback asks for the module's id
        // when a note is posted, not now, because the registration below replaces the one made
        // while inactive.
        callers_.SetJobs(
            std::make_unique<CSUserJobs>([this](const std::string& user, const TClientJob& job, bool deleted) {
                // Told on the engine's thread, which serves the clients' events.
                OdetteInterface().PostUserMessage(
                    engineModule_.Id(),
                    JobNote{.user = user, .jobId = job.jobId, .partner = job.beschreib, .deleted = deleted});
            }));
        // Registered again only now, because the callbacks for job notes and deliveries are added
        // when server_ is set.
        RegisterEngineModule();
        ClientServerMessages().SetHook(*hook_);
        return;
    }
    if (!server_)
        return;
    // The sources of events go first, the hook and then the job list, so that they do not reach
    // for a server that is closing.
    ClientServerMessages().ReleaseHook(*hook_);
    callers_.SetJobs(nullptr);
    // Called before the lock is taken, because ending the sessions leads to ConnectEnd, which
    // takes that lock itself.
    server_->CloseServer(); // which ends every client's session
    {
        const auto lock = callers_.Lock();
        server_.reset();
        callers_.Clients().Clear();
        callers_.ForgetPartnerTable();
    }
    SysWatch().Status(Tr("C/S server stopped"));
    RegisterEngineModule();
}

bool CSServer2::DoFunction(RemoteCall& call) {
    return functions_.Do(call);
}

// The caller holds the callers' lock. The callback tests server_ because at a start the list is
// built before server_ is set, when there is no connection to end.
void CSServer2::BuildClients() {
    callers_.Clients().Build(RemoteUserDB(), [this](int connection) {
        if (server_)
            server_->DisconnectClient(connection);
    });
}

// Checks in order whether logins are possible at all, the name, the password, the group membership
// and last whether the user is already online. The reason for a refusal is logged; apart from the
// first case the client gets just a code.
TScreenServer::LoginVerdict CSServer2::LoginCheck(const std::string& user, const std::string& password, bool force) {
    using enum CSLoginAnswer;
    const auto answer = [](CSLoginAnswer code) { return TScreenServer::LoginVerdict{static_cast<int>(code)}; };
    TRemoteUserDB* users = RemoteUserDB();
    if (auto refusal = users ? users->LoginRefusal() : std::nullopt) {
        SysWatch().Warning(*refusal);
        // The client says what the web says, not that the user is unknown.
        return {static_cast<int>(NoLoginPossible), std::move(*refusal)};
    }
    // Without a user database `known` stays empty, and the login is refused as an unknown user.
    const std::optional<TRemoteUser> known = users ? users->GetUser(user) : std::nullopt;
    const auto refuse = [&](CSLoginAnswer code, const std::string& why) {
        SysWatch().Warning(Format(Tr("The client/server login of \"%s\" was refused: %s"), user, why));
        return answer(code);
    };
    if (!known)
        return refuse(UnknownUser, Tr("there is no remote user of that name."));
    if (!known->ValidatePassword(password))
        return refuse(WrongPassword, Tr("the password is wrong."));
    if (!known->IsMemberOf(kClientServerUsers))
        return refuse(NotAMember, Format(Tr("the user is not a member of \"%s\"."), kClientServerUsers));
    // The lock is taken only after the password check, so a slow or failing login does not hold up
    // the other clients.
    const auto lock = callers_.Lock();
    const CSClient* client = callers_.Clients().Find(user);
    if (!client || !client->Online())
        return answer(Accepted);
    // Without `force` the running session is kept and the new login gets AlreadyOnline. With it,
    // the old connection is ended and the new one accepted.
    if (!force)
        return answer(AlreadyOnline);
    server_->DisconnectClient(client->currentConnection);
    return answer(Accepted);
}

void CSServer2::ConnectBegin(int connectionId, const std::string& user) {
    {
        const auto lock = callers_.Lock();
        CSClient* client = callers_.Clients().Find(user);
        if (!client)
            return;
        // Two logins of one user can both pass LoginCheck before either is online; the later
        // connection then replaces the earlier one here.
        if (client->Online() && client->currentConnection != connectionId)
            server_->DisconnectClient(client->currentConnection);
        // Once this is overwritten, the old connection's end matches no client in ConnectEnd, so
        // it cannot mark the new session offline or cancel its upload.
        client->currentConnection = connectionId;
    }
    // Told after the lock is released, because the hub's calls into Hook take the callers' lock
    // from the other side.
    ClientServerMessages().ClientOnline(user, true);
}

// Finds the client by its connection, marks it offline with -1 and cancels its open upload. The
// names are collected so that the hub can be told outside the lock. A connection that was already
// replaced matches nobody.
void CSServer2::ConnectEnd(int connectionId) {
    std::vector<std::string> gone;
    {
        const auto lock = callers_.Lock();
        for (const std::unique_ptr<CSClient>& client : callers_.Clients()) {
            if (client->currentConnection != connectionId)
                continue;
            client->currentConnection = -1;
            callers_.Uploads().Cancel(client->user);
            gone.push_back(client->user);
        }
    }
    for (const std::string& user : gone)
        ClientServerMessages().ClientOnline(user, false);
}

// The caller holds the callers' lock, which keeps `client` and server_ valid during the call. The
// event is taken by value because the module id is written into it.
void CSServer2::SendToClient(const CSClient& client, WireMessage event) {
    if (!server_ || !client.Online())
        return;
    event.module = moduleId_;
    server_->DoEvent(event, client.currentConnection);
}

// Runs on the engine's thread for a note posted by the job list. The owner may have gone offline
// since then, and the note is then dropped.
void CSServer2::OnJobNote(const JobNote& note) {
    const auto lock = callers_.Lock();
    const CSClient* client = callers_.Clients().Find(note.user);
    if (!client || !client->Online())
        return;
    // Only the job's owner hears of it.
    WireMessage event = EventMessage(note.deleted ? CSEvent::JobDeleted : CSEvent::JobInserted);
    event.SetInteger(0, callers_.Clients().IdOf(*client));
    event.SetInteger(1, note.jobId);
    if (!note.deleted)
        event.text = std::string(AsBytes(ToAnsi(note.partner)));
    SendToClient(*client, std::move(event));
}

namespace {

/// The message of an ENGDAT package: 26 characters, "ENG" first and "001" last.
bool IsEngdatMessage(std::string_view name) {
    // The name is 3 characters of "ENG", 20 in between and 3 of "001"; the suffix therefore starts
    // at index 23.
    return name.size() == 26 && name.starts_with("ENG") && name.substr(23) == "001";
}

Path ReceivedPath(const TFileInfo& file) {
    return (file.targetDir.empty() ? file.folder : file.targetDir) / file.name;
}

/// The inbox line of a received ENGDAT message: its data files with their original names, then its text.
CSInboxes::Delivery EngdatDelivery(TEngdatEval& eval, std::string_view partner, TGPID jobId) {
    const int count = eval.FileCount();
    // The third part is the message's name without its "001", to which a file's number can be
    // added. For two packed files of job 42 the parts are P1, "1,2,42", the 23 characters,
    // "002~a.prt~GZIP" and "003~b.prt~GZIP", then the text lines.
    std::vector<std::string> parts{
        std::string(partner), ToCommaText(std::vector<std::string>{"1", std::to_string(count), std::to_string(jobId)}),
        eval.FileName().substr(0, 23)};
    const std::string gzip = eval.GetGZip() ? "~GZIP" : "";
    for (int index = 0; index < count; ++index)
        parts.push_back(Format("%03d~%s%s", index + 2, eval.GetOrigFileNames(index), gzip));
    // Line breaks have to go, because the inbox file holds one delivery per line and is split at
    // them when it is loaded.
    for (std::string line : eval.GetENGDATText()) {
        std::ranges::replace(line, '\r', ' ');
        std::ranges::replace(line, '\n', ' ');
        parts.push_back(std::move(line));
    }
    return {.line = ToCommaText(parts, {.delimiter = '|'}), .files = count};
}

} // namespace

// Tries three sources and takes the first that gives somebody: the user or group named by the
// routing code, then the users set for the partner, then those with the default forward right.
std::vector<std::string> CSServer2::EngdatReceivers(const std::string& routingCode, const std::string& partner,
                                                    const std::vector<std::string>& ofPartner) {
    TRemoteUserDB* users = RemoteUserDB();
    std::vector<std::string> named;
    if (users && !routingCode.empty()) {
        // A user is looked for before a group, so a code that names both reaches the user alone.
        if (users->GetUser(routingCode))
            named = {routingCode};
        else if (users->GetGroup(routingCode))
            named = users->GetUsersOfGroup(routingCode);
    }
    const auto lock = callers_.Lock();
    const auto pick = [&](const std::vector<std::string>& candidates) {
        std::vector<std::string> chosen;
        for (const std::string& user : candidates) {
            // The code comes from the partner: a user that may not see that partner learns nothing of it.
            const CSClient* client = callers_.Clients().Find(user);
            if (client && client->VisiblePartner(partner))
                chosen.push_back(user);
        }
        return chosen;
    };
    std::vector<std::string> receivers = pick(named);
    if (receivers.empty())
        receivers = pick(ofPartner);
    // These users were not named for the partner, so limited ones are left out here instead of
    // being tested for seeing it.
    if (receivers.empty())
        for (const std::unique_ptr<CSClient>& client : callers_.Clients())
            if (!client->user.empty() && client->rights.defaultForward && !client->rights.limited)
                receivers.push_back(client->user);
    return receivers;
}

void CSServer2::Announce(const CSInboxes::Delivery& delivery, const std::vector<std::string>& receivers, bool engdat,
                         TGPID jobId) {
    // The line is in the inbox before the client hears of it, so that it finds the line when it asks at once.
    for (const std::string& user : receivers)
        callers_.Inboxes().Append(user, delivery.line);
    // Taken after the inbox files are written, so that writing them does not block the
    // connections.
    const auto lock = callers_.Lock();
    for (const std::string& user : receivers) {
        const CSClient* client = callers_.Clients().Find(user);
        if (!client)
            continue;
        WireMessage event = EventMessage(CSEvent::Delivery);
        // Integer 1 is set for ENGDAT alone; integer 2 is the number of files and integer 3 the
        // job id.
        if (engdat)
            event.SetInteger(1, 1);
        event.SetInteger(2, delivery.files);
        event.SetInteger(3, jobId);
        event.text = std::string(AsBytes(ToAnsi(delivery.line)));
        SendToClient(*client, std::move(event));
    }
}

// Called by the engine when received files have been processed, while the partner and job that it
// reports are still those of the files. ENGDAT messages are handled one by one; without any, a
// single line covers all the files.
void CSServer2::Deliver(const TFileInfoList& files) {
    TOdetteInterface& engine = OdetteInterface();
    const std::string partner = engine.GetPartnerBez();
    try {
        const TGPID jobId = engine.GetJobID();
        std::vector<std::string> ofPartner;
        TRemoteUserDB* users = RemoteUserDB();
        const std::string userGroups = engine.GetSpecFunc("UserGroups");
        if (users && !userGroups.empty())
            ofPartner = users->ExpandUserList(userGroups);

        // When ENGDAT messages came, only they are announced, each on its own.
        bool engdat = false;
        for (const TFileInfo& file : files) {
            if (!IsEngdatMessage(file.name) || !FileExists(ReceivedPath(file)))
                continue;
            // Set before the message is read, so that one that cannot be read still keeps its
            // files from being announced as plain ones.
            engdat = true;
            try {
                TEngdatEval eval(ReceivedPath(file));
                const CSInboxes::Delivery delivery = EngdatDelivery(eval, partner, jobId);
                Announce(delivery, EngdatReceivers(eval.RoutingCode(), partner, ofPartner), true, jobId);
            } catch (const std::exception& error) {
                // A message that cannot be read is announced to nobody; the others still are.
                LogFault(error, Format(Tr("The ENGDAT message \"%s\" from \"%s\" cannot be read, so no remote client "
                                          "is told of it: %s"),
                                       file.name, partner, FaultText(error)));
            }
        }
        if (engdat)
            return;

        const std::optional<CSInboxes::Delivery> delivery = CSInboxes::DeliveryOf(partner, jobId, files);
        if (!delivery)
            return;
        // If the partner has users of its own, they alone are chosen and the default right does
        // not count; with none, clients with that right are taken unless they are limited. In both
        // cases users marked engdatOnly are left out.
        const auto receives = [&](const CSClient& client) {
            const bool named = std::ranges::find(ofPartner, client.user) != ofPartner.end();
            const bool byDefault = ofPartner.empty() && client.rights.defaultForward && !client.rights.limited;
            return !client.user.empty() && !client.rights.engdatOnly && (named || byDefault);
        };
        std::vector<std::string> targets;
        {
            // Names are collected under the lock and Announce is called after its release, because
            // it writes files first and then takes the lock itself.
            const auto lock = callers_.Lock();
            for (const std::unique_ptr<CSClient>& client : callers_.Clients()) {
                if (receives(*client))
                    targets.push_back(client->user);
            }
        }
        Announce(*delivery, targets, false, jobId);
    } catch (const std::exception& error) {
        // A delivery that cannot be announced leaves the session alone; the files are in the incoming folder.
        ReportFault(error, Format(Tr("The remote clients were not told of the files received from \"%s\"; the files "
                                     "are in the partner's incoming folder."),
                                  partner));
    }
}

// The holder is shared by the start callback and the end handler, so whichever runs first destroys
// the server; resetting it again does nothing.
void RegisterClientServer(Services& services) {
    auto module = std::make_shared<std::unique_ptr<CSServer2>>();
    services.AtEnd([module] { module->reset(); });
    const auto callback = [module](InitMode mode) {
        if (mode == InitMode::INITMODE_INIT) {
            ClientServerMessages().Start();
            // The defaults are defined before the constructor and SetActive read these settings.
            Settings().DefSetting(kClientServerActive);
            Settings().DefSetting(kClientServerPort);
            *module = std::make_unique<CSServer2>();
            (*module)->SetActive(Settings().Get(kClientServerActive));
            if (!(*module)->Active())
                Settings().Set(kClientServerActive, false);
        } else if (mode == InitMode::INITMODE_FINALIZE) {
            module->reset();
        }
        // Returned even when the server could not start: the failure is shown and the setting
        // switched off, but the program's start goes on.
        return true;
    };
    // SetActive builds the client list from the remote user database during the start, hence the
    // dependency on REMOTEUSER.
    OdetteInit().RegisterInitProc("CS2", TZazadiZAInitState::oisRegLoaded, callback, {"REMOTEUSER"},
                                  TZazadiZAInitState::oisDestroyMain);
}

} // namespace qx5
