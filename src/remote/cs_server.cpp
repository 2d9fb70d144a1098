#include "remote/cs_server.h"

#include "common/backup/backup_manager.h"
#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/ansi_string.h"
#include "platform/files.h"
#include "platform/format.h"
#include "remote/cs_client.h"
#include "users/remote_user_db.h"

namespace qx5 {
namespace {

/// The events that the module sends.
enum class CSEvent {
    JobInserted = 10,
    JobDeleted = 11,
    ProtocolLine = 12,
    Delivery = 20,
    Progress = 30,
    ProgressEnd = 31
};

WireMessage EventMessage(CSEvent event) {
    return {.function = static_cast<int>(event)};
}

} // namespace

/// Hands the message hub's lines and progress on to the user's client while it is online.
class CSServer2::Hook final : public TCSMessageHandle {
public:
    explicit Hook(CSServer2& owner) : owner_(owner) {}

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
            event.SetInteger(2, size);
            event.SetInteger(3, done);
            event.text = std::string(AsBytes(ToAnsi(fileName)));
        });
    }
    void EndProgress(const std::string& user, TGPID jobId) override {
        Send(user, CSEvent::ProgressEnd, [&](WireMessage& event) { event.SetInteger(1, jobId); });
    }

private:
    void Send(const std::string& user, CSEvent kind, const std::function<void(WireMessage&)>& fill) {
        const std::scoped_lock lock(owner_.sect_);
        const Client* client = owner_.ClientOf(user);
        if (!client || client->currentConnection < 0)
            return;
        WireMessage event = EventMessage(kind);
        event.SetInteger(0, owner_.ClientId(*client));
        fill(event);
        owner_.SendToClient(*client, std::move(event));
    }

    CSServer2& owner_;
};

CSServer2::CSServer2() : hook_(std::make_unique<Hook>(*this)) {
    folder_ = DirMan().Decode(std::string(kInboxFolder));
    ForceDirectories(folder_);
    // The backup copies the inboxes with `sect_` held, so that it takes none half written.
    Backup().RegisterDirectory(std::string(kInboxFolder), "*.box", TBackupType::btAll, false,
                               {.OnStartBackup = [this] { backupLock_ = std::unique_lock(sect_); },
                                .OnEndBackup =
                                    [this] {
                                        if (backupLock_.owns_lock())
                                            backupLock_.unlock();
                                    }});
    RegisterEngineModule();
}

CSServer2::~CSServer2() {
    SetActive(false);
    engineModule_.ReleaseModule();
}

void CSServer2::RegisterEngineModule() {
    TRegisterModule module{.name = server_ ? "Client/Server2 active" : "Client/Server2 inactive"};
    module.OnOptionsChange = [this] { OnOptionsChanged(); };
    if (server_) {
        module.OnPostUserMessage = [this](const std::any& message) {
            if (const auto* note = std::any_cast<JobNote>(&message))
                OnJobNote(*note);
        };
        module.OnPostProcFinished = [this](const TFileInfoList& files) { Deliver(files); };
    }
    engineModule_ = OdetteInterface().RegisterModule(std::move(module));
}

void CSServer2::OnOptionsChanged() {
    const bool wanted = Settings().Get(kClientServerActive);
    if (server_ && wanted && Settings().Get(kClientServerPort) != server_->Port())
        SetActive(false);
    SetActive(wanted);
    if (Settings().Get(kClientServerActive) != Active())
        Settings().Set(kClientServerActive, Active());
}

void CSServer2::SetActive(bool value) {
    if (value && server_) {
        const std::scoped_lock lock(sect_);
        BuildClients();
        return;
    }
    if (value) {
        const int port = Settings().Get(kClientServerPort);
        try {
            auto server =
                std::make_unique<TScreenServer>(port, [this](const std::string& user, const std::string& password,
                                                             bool force) { return LoginCheck(user, password, force); });
            SysWatch().Status(Format(Tr("C/S server running on port %s"), std::to_string(port)));
            moduleId_ = server->AddModule("Client/Server", *this);
            server->SetConnectionEvent([this](int id, const std::string& user) { ConnectBegin(id, user); });
            server->SetDisconnectionEvent([this](int id) { ConnectEnd(id); });
            {
                const std::scoped_lock lock(sect_);
                BuildClients();
                PartnerChanges(); // opens the table
                server_ = std::move(server);
            }
        } catch (const std::exception& error) {
            SysWatch().Error(Format(Tr("Failed to start C/S server: %s"), error.what()));
            return;
        }
        clientJobs_ = std::make_unique<TClientJobList>(
            TClientJobList::Handlers{.OnInserted = [this](const TClientJob& job) { OnClientJob(job, false); },
                                     .OnDelete = [this](const TClientJob& job) { OnClientJob(job, true); }});
        RegisterEngineModule();
        ClientServerMessages().SetHook(*hook_);
        return;
    }
    if (!server_)
        return;
    ClientServerMessages().ReleaseHook(*hook_);
    clientJobs_.reset();
    server_->CloseServer(); // which ends every client's session
    {
        const std::scoped_lock lock(sect_);
        server_.reset();
        clients_.clear();
        partnerTable_.reset();
    }
    SysWatch().Status(Tr("C/S server stopped"));
    RegisterEngineModule();
}

void CSServer2::BuildClients() {
    TRemoteUserDB* users = RemoteUserDB();
    const std::vector<std::string> names = users ? users->Users() : std::vector<std::string>();
    for (const std::unique_ptr<Client>& client : clients_) {
        if (client->user.empty())
            continue;
        if (std::ranges::find(names, client->user) == names.end()) {
            if (client->currentConnection >= 0 && server_)
                server_->DisconnectClient(client->currentConnection);
            client->user.clear();
        } else {
            RefreshRights(*client);
        }
    }
    for (const std::string& name : names) {
        if (name.empty() || ClientOf(name))
            continue;
        auto client = std::make_unique<Client>();
        client->user = name;
        RefreshRights(*client);
        clients_.push_back(std::move(client));
    }
}

void CSServer2::RefreshRights(Client& client) {
    client.rights = {};
    client.groups.clear();
    TRemoteUserDB* users = RemoteUserDB();
    const std::optional<TRemoteUser> user = users ? users->GetUser(client.user) : std::nullopt;
    if (!user)
        return;
    client.groups = user->Groups();
    for (const std::string& gid : client.groups) {
        if (const std::optional<TRemoteUserGroup> group = users->GetGroup(gid)) {
            client.rights.limited |= group->Has(GroupRight::LimitedPartners);
            client.rights.canDelete |= group->Has(GroupRight::RightsDelete);
            client.rights.defaultForward |= group->Has(GroupRight::DefaultForwarding);
            client.rights.engdatOnly |= group->Has(GroupRight::EngdatOnly);
        }
    }
}

int CSServer2::LoginCheck(const std::string& user, const std::string& password, bool force) {
    TRemoteUserDB* users = RemoteUserDB();
    const std::optional<TRemoteUser> known = users ? users->GetUser(user) : std::nullopt;
    if (!known)
        return -2;
    if (!known->ValidatePassword(password))
        return -3;
    if (!known->IsMemberOf(kClientServerUsers))
        return -1;
    const std::scoped_lock lock(sect_);
    const Client* client = ClientOf(user);
    if (!client || client->currentConnection < 0)
        return 0;
    if (!force)
        return 1;
    server_->DisconnectClient(client->currentConnection);
    return 0;
}

void CSServer2::ConnectBegin(int connectionId, const std::string& user) {
    {
        const std::scoped_lock lock(sect_);
        Client* client = ClientOf(user);
        if (!client)
            return;
        if (client->currentConnection >= 0 && client->currentConnection != connectionId)
            server_->DisconnectClient(client->currentConnection);
        client->currentConnection = connectionId;
    }
    ClientServerMessages().ClientOnline(user, true);
}

void CSServer2::ConnectEnd(int connectionId) {
    std::vector<std::string> gone;
    {
        const std::scoped_lock lock(sect_);
        for (const std::unique_ptr<Client>& client : clients_) {
            if (client->currentConnection != connectionId)
                continue;
            client->currentConnection = -1;
            client->upload = {};
            gone.push_back(client->user);
        }
    }
    for (const std::string& user : gone)
        ClientServerMessages().ClientOnline(user, false);
}

CSServer2::Client* CSServer2::ClientOf(std::string_view user) {
    if (user.empty())
        return nullptr;
    const auto found = std::ranges::find_if(clients_, [&](const auto& client) { return client->user == user; });
    return found == clients_.end() ? nullptr : found->get();
}

int CSServer2::ClientId(const Client& client) const {
    const auto found = std::ranges::find_if(clients_, [&](const auto& entry) { return entry.get() == &client; });
    return found == clients_.end() ? -1 : static_cast<int>(found - clients_.begin());
}

CSServer2::Client* CSServer2::Caller(const RemoteCall& call) {
    const std::int64_t id = call.message.Integer(0);
    if (id < 0 || static_cast<std::size_t>(id) >= clients_.size())
        return nullptr;
    Client* client = clients_[static_cast<std::size_t>(id)].get();
    // Every function acts for the user of the calling connection only.
    if (client->user.empty() || client->user != call.connection.User() ||
        client->currentConnection != call.connection.ConnectionID())
        return nullptr;
    return client;
}

std::vector<TPartnerInfo> CSServer2::VisiblePartners(const Client& client) {
    PartnerFilter filter;
    if (client.rights.limited)
        filter.userGroups = client.groups;
    return Partners().GetPartners(filter);
}

std::optional<TPartnerInfo> CSServer2::VisiblePartner(const Client& client, std::string_view name) {
    for (TPartnerInfo& partner : VisiblePartners(client)) {
        if (SameText(partner.name, name))
            return std::move(partner);
    }
    return std::nullopt;
}

void CSServer2::SendToClient(const Client& client, WireMessage event) {
    if (!server_ || client.currentConnection < 0)
        return;
    event.module = moduleId_;
    server_->DoEvent(event, client.currentConnection);
}

void CSServer2::OnClientJob(const TClientJob& job, bool deleted) {
    if (!job.vrenId.starts_with("CS-"))
        return;
    JobNote note{.user = job.vrenId.substr(3), .jobId = job.jobId, .partner = job.beschreib, .deleted = deleted};
    OdetteInterface().PostUserMessage(engineModule_.Id(), std::move(note));
}

void CSServer2::OnJobNote(const JobNote& note) {
    const std::scoped_lock lock(sect_);
    const Client* client = ClientOf(note.user);
    if (!client || client->currentConnection < 0)
        return;
    // Only the job's owner hears of it.
    WireMessage event = EventMessage(note.deleted ? CSEvent::JobDeleted : CSEvent::JobInserted);
    event.SetInteger(0, ClientId(*client));
    event.SetInteger(1, note.jobId);
    if (!note.deleted)
        event.text = std::string(AsBytes(ToAnsi(note.partner)));
    SendToClient(*client, std::move(event));
}

void CSServer2::Deliver(const TFileInfoList& files) {
    try {
        TOdetteInterface& engine = OdetteInterface();
        std::vector<std::string> entries;
        for (const TFileInfo& file : files) {
            const Path path = (file.targetDir.empty() ? file.folder : file.targetDir) / file.name;
            const std::optional<FileInfo> stat = StatFile(path);
            if (!stat)
                continue;
            entries.push_back(ToCommaText(
                std::vector<std::string>{file.name, std::to_string(stat->size),
                                         DateTimeToStrFmt(kWireDate, DateTime::FromSystem(stat->modified))}));
        }
        if (entries.empty())
            return;
        // Deliveries of ENGDAT messages need the ENGDAT reader, which this build lacks; ordinary files go as below.
        std::vector<std::string> receivers;
        TRemoteUserDB* users = RemoteUserDB();
        const std::string userGroups = engine.GetSpecFunc("UserGroups");
        if (users && !userGroups.empty())
            receivers = users->ExpandUserList(userGroups);
        std::vector<std::string> line{engine.GetPartnerBez(),
                                      ToCommaText(std::vector<std::string>{"0", std::to_string(entries.size()),
                                                                           std::to_string(engine.GetJobID())})};
        line.insert(line.end(), entries.begin(), entries.end());
        const std::string inboxLine = ToCommaText(line, {.delimiter = '|'});

        std::vector<Client*> targets;
        const std::scoped_lock lock(sect_);
        for (const std::unique_ptr<Client>& client : clients_) {
            const bool named = std::ranges::find(receivers, client->user) != receivers.end();
            const bool byDefault = receivers.empty() && client->rights.defaultForward && !client->rights.limited;
            if (!client->user.empty() && !client->rights.engdatOnly && (named || byDefault))
                targets.push_back(client.get());
        }
        for (Client* client : targets) {
            WireMessage event = EventMessage(CSEvent::Delivery);
            event.SetInteger(2, static_cast<std::int64_t>(entries.size()));
            event.SetInteger(3, engine.GetJobID());
            event.text = std::string(AsBytes(ToAnsi(inboxLine)));
            SendToClient(*client, std::move(event));
            std::vector<std::string> inbox = LoadInbox(*client);
            inbox.push_back(inboxLine);
            SaveInbox(*client, inbox);
        }
    } catch (const std::exception&) {
        // A delivery that cannot be announced leaves the session alone.
    }
}

void RegisterClientServer(Services& services) {
    auto module = std::make_shared<std::unique_ptr<CSServer2>>();
    services.AtEnd([module] { module->reset(); });
    const auto callback = [module](InitMode mode) {
        if (mode == InitMode::INITMODE_INIT) {
            ClientServerMessages().Start();
            Settings().DefSetting(kClientServerActive);
            Settings().DefSetting(kClientServerPort);
            *module = std::make_unique<CSServer2>();
            (*module)->SetActive(Settings().Get(kClientServerActive));
            if (!(*module)->Active())
                Settings().Set(kClientServerActive, false);
        } else if (mode == InitMode::INITMODE_FINALIZE) {
            module->reset();
        }
        return true;
    };
    OdetteInit().RegisterInitProc("CS2", TZazadiZAInitState::oisRegLoaded, callback, {"REMOTEUSER"},
                                  TZazadiZAInitState::oisDestroyMain);
}

} // namespace qx5
