#pragma once

#include "common/events/odette_interface.h"
#include "remote/cs_client.h"
#include "remote/cs_inboxes.h"
#include "remote/cs_uploads.h"
#include "remote/cs_user_jobs.h"
#include "remote/message_hub.h"
#include "remote/screen_server.h"

namespace qx5 {

class DBHeadMaster;

/// What the client/server interface answers a login, as its clients read the number. Only `Accepted` ends the login.
enum class CSLoginAnswer : int {
    Accepted = 0,
    AlreadyOnline = 1, ///< another connection of the user is open, and the client did not ask to replace it
    NotAMember = -1,   ///< of the group that may use the interface
    UnknownUser = -2,
    WrongPassword = -3,
};

/// The function module "Client/Server" that remote client programs call: the partners a user may see, uploads that
/// become send jobs, the user's jobs, its message box, files received from partners and an inbox of deliveries.
/// It owns the server, which runs while remote operation is switched on.
///
/// Functions run on the connections' threads. `sect_` guards the clients; files are streamed without it. The
/// message hub calls the hook with its own lock held and the hook then takes `sect_`, so the module never calls the
/// hub while it holds `sect_`. The inboxes and the uploads have locks of their own, taken under `sect_` or alone,
/// never the other way.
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
    CSLoginAnswer LoginCheck(const std::string& user, const std::string& password, bool force);

private:
    class Hook;
    struct JobNote {
        std::string user;
        TGPID jobId = 0;
        std::string partner;
        bool deleted = false;
    };
    struct EngdatUpload {
        std::string user;
        CSUploads::Upload upload;
    };
    /// The caller's name and the partners it may see, read under `sect_`.
    struct CallerView {
        std::string user;
        std::vector<TPartnerInfo> visible;
    };

    void OnOptionsChanged();
    void RegisterEngineModule();
    /// Under `sect_`.
    void BuildClients();
    void ConnectBegin(int connectionId, const std::string& user);
    void ConnectEnd(int connectionId);
    /// The caller's entry, when integer 0 names it. Under `sect_`.
    CSClient* Caller(const RemoteCall& call);
    /// None for a caller that is not known.
    std::optional<CallerView> ViewOfCaller(const RemoteCall& call);
    /// The caller's name; empty for a caller that is not known.
    std::string CallerName(const RemoteCall& call);
    /// Under `sect_`.
    void SendToClient(const CSClient& client, WireMessage event);
    void OnJobNote(const JobNote& note);
    void Deliver(const TFileInfoList& files);
    /// Who gets a received ENGDAT message: the user or group of its routing code, else the partner's users, else the
    /// clients that take what nobody else is named for; only users that may see the partner.
    std::vector<std::string> EngdatReceivers(const std::string& routingCode, const std::string& partner,
                                             const std::vector<std::string>& ofPartner);
    /// Puts the line into each receiver's inbox, then tells those online.
    void Announce(const CSInboxes::Delivery& delivery, const std::vector<std::string>& receivers, bool engdat,
                  TGPID jobId);

    // The functions, in cs_functions.cpp
    bool FindUser(RemoteCall& call);
    bool AddressList(RemoteCall& call);
    bool Messages(RemoteCall& call, bool clear);
    bool Jobs(RemoteCall& call);
    bool Inbox(RemoteCall& call);
    bool RemoveInboxLine(RemoteCall& call);
    bool UploadFolderFiles(RemoteCall& call);
    bool BeginJob(RemoteCall& call);
    bool CreateJob(RemoteCall& call);
    bool Upload(RemoteCall& call);
    bool DeleteUploads(RemoteCall& call);
    bool DeleteOwnJob(RemoteCall& call);
    bool JobState(RemoteCall& call);
    bool PartnerEngpart(RemoteCall& call);
    bool OpenDownload(RemoteCall& call, const Path& file);
    // The ENGDAT functions, in cs_engdat.cpp
    bool EngdatSettings(RemoteCall& call);
    bool EngdatJob(RemoteCall& call);
    bool EngpartJob(RemoteCall& call);
    /// Ends the caller's upload and gives it, when one was begun for a partner that the caller may still see.
    std::optional<EngdatUpload> TakeUpload(const RemoteCall& call);
    bool IncomingFile(RemoteCall& call, int function);
    bool Progress(RemoteCall& call, bool start);
    /// How often the OFTP partner table has changed since the server started. Under `sect_`.
    std::int64_t PartnerChanges();

    mutable std::mutex sect_;
    CSClientList clients_;
    CSInboxes inboxes_;
    CSUploads uploads_;
    std::unique_ptr<TScreenServer> server_;
    std::unique_ptr<CSUserJobs> jobs_;
    std::unique_ptr<Hook> hook_;
    std::shared_ptr<DBHeadMaster> partnerTable_; ///< kept, so that its edit count lasts while the server runs
    int moduleId_ = 0;                           ///< in the server: that of all its events
    ModuleRegistration engineModule_;
};

/// The start-up module "CS2".
void RegisterClientServer(Services& services);

} // namespace qx5
