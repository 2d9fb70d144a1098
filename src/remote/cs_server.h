#pragma once

#include "common/events/odette_interface.h"
#include "jobs/list/client_job_list.h"
#include "remote/message_hub.h"
#include "remote/screen_server.h"

namespace qx5 {

struct TPartnerInfo;
class DBHeadMaster;

/// The inboxes of deliveries, one "<user>.box" per remote user, beside the message boxes.
inline constexpr std::string_view kInboxFolder = kMessageBoxFolder;

/// The function module "Client/Server" that remote client programs call: the partners a user may see, uploads that
/// become send jobs, the user's jobs, its message box, files received from partners and an inbox of deliveries.
/// It owns the server, which runs while remote operation is switched on.
///
/// Functions run on the connections' threads. `sect_` guards the clients; files are streamed without it. The
/// message hub calls the hook with its own lock held and the hook then takes `sect_`, so the module never calls the
/// hub while it holds `sect_`.
class CSServer2 final : public TRemoteModule {
public:
    CSServer2();
    ~CSServer2() override;
    CSServer2(const CSServer2&) = delete;
    CSServer2& operator=(const CSServer2&) = delete;

    /// Switches the server on or off; on while on reads the users again. Main thread.
    void SetActive(bool value);
    bool Active() const { return server_ != nullptr; }
    /// 0 while off.
    int Port() const { return server_ ? server_->Port() : 0; }

    bool DoFunction(RemoteCall& call) override;

    /// The code of a login: 0 accepted, 1 already online, -1 no member of the group, -2 unknown, -3 wrong password.
    int LoginCheck(const std::string& user, const std::string& password, bool force);

private:
    struct Client;
    class Hook;
    struct JobNote {
        std::string user;
        TGPID jobId = 0;
        std::string partner;
        bool deleted = false;
    };

    void OnOptionsChanged();
    void RegisterEngineModule();
    void BuildClients();
    void RefreshRights(Client& client);
    void ConnectBegin(int connectionId, const std::string& user);
    void ConnectEnd(int connectionId);
    /// The caller's entry, when integer 0 names it. Under `sect_`.
    Client* Caller(const RemoteCall& call);
    Client* ClientOf(std::string_view user);
    int ClientId(const Client& client) const;
    std::optional<TPartnerInfo> VisiblePartner(const Client& client, std::string_view name);
    std::vector<TPartnerInfo> VisiblePartners(const Client& client);
    /// The caller's name and the partners it may see, read under `sect_`; none for a caller that is not known.
    struct CallerView {
        std::string user;
        std::vector<TPartnerInfo> visible;
    };
    std::optional<CallerView> ViewOfCaller(const RemoteCall& call);
    void SendToClient(const Client& client, WireMessage event);
    void OnClientJob(const TClientJob& job, bool deleted);
    void OnJobNote(const JobNote& note);
    void Deliver(const TFileInfoList& files);

    // The functions, in cs_functions.cpp
    bool AddressList(RemoteCall& call);
    bool Inbox(RemoteCall& call);
    bool UploadFolderFiles(RemoteCall& call);
    bool BeginJob(RemoteCall& call);
    bool CreateJob(RemoteCall& call);
    bool Upload(RemoteCall& call);
    bool DeleteUploads(RemoteCall& call);
    bool DeleteOwnJob(RemoteCall& call);
    bool JobState(RemoteCall& call);
    bool OpenDownload(RemoteCall& call, const Path& file);
    bool IncomingFile(RemoteCall& call, int function);
    bool Progress(RemoteCall& call, bool start);
    /// Whether the job is the user's own, or one of a partner that it may see.
    bool MayFollow(const std::string& user, const std::vector<TPartnerInfo>& visible, TGPID id);
    /// How often the OFTP partner table has changed since the server started. Under `sect_`.
    std::int64_t PartnerChanges();
    void CheckInbox(Client& client);
    std::vector<std::string> LoadInbox(Client& client);
    void SaveInbox(Client& client, const std::vector<std::string>& lines);

    mutable std::mutex sect_;
    std::unique_lock<std::mutex> backupLock_; ///< `sect_`, while the backup copies the inboxes
    std::vector<std::unique_ptr<Client>> clients_;
    std::unique_ptr<TScreenServer> server_;
    std::unique_ptr<TClientJobList> clientJobs_;
    std::unique_ptr<Hook> hook_;
    std::shared_ptr<DBHeadMaster> partnerTable_; ///< kept, so that its edit count lasts while the server runs
    int moduleId_ = 0;                           ///< in the server: that of all its events
    Path folder_;
    ModuleRegistration engineModule_;
};

/// The start-up module "CS2".
void RegisterClientServer(Services& services);

} // namespace qx5
