#pragma once

#include "common/events/odette_interface.h"
#include "remote/cs_callers.h"
#include "remote/cs_functions.h"
#include "remote/message_hub.h"
#include "remote/screen_server.h"

namespace qx5 {

/// What the client/server interface answers a login, as its clients read the number. Only `Accepted` ends the login.
enum class CSLoginAnswer : int {
    Accepted = 0,
    AlreadyOnline = 1, ///< another connection of the user is open, and the client did not ask to replace it
    NotAMember = -1,   ///< of the group that may use the interface
    UnknownUser = -2,
    WrongPassword = -3,
    NoLoginPossible = -4, ///< the remote users cannot be read; the answer's text says why
};

/// The function module "Client/Server" that remote client programs call: the partners a user may see, uploads that
/// become send jobs, the user's jobs, its message box, files received from partners and an inbox of deliveries.
/// It owns the server, which runs while remote operation is switched on.
///
/// Functions run on the connections' threads (`CSFunctions`). The message hub calls the hook with its own lock held
/// and the hook then takes the callers' lock, so the module never calls the hub while it holds that lock.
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

    /// The verdict on a login: its code (`CSLoginAnswer`), and for `NoLoginPossible` the text that says why.
    TScreenServer::LoginVerdict LoginCheck(const std::string& user, const std::string& password, bool force);

private:
    class Hook;
    struct JobNote {
        std::string user;
        TGPID jobId = 0;
        std::string partner;
        bool deleted = false;
    };

    void OnOptionsChanged();
    void RegisterEngineModule();
    /// Under the callers' lock.
    void BuildClients();
    void ConnectBegin(int connectionId, const std::string& user);
    void ConnectEnd(int connectionId);
    /// Under the callers' lock.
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

    CSCallers callers_;
    CSFunctions functions_;
    std::unique_ptr<TScreenServer> server_;
    std::unique_ptr<Hook> hook_;
    int moduleId_ = 0; ///< in the server: that of all its events
    ModuleRegistration engineModule_;
};

/// The start-up module "CS2".
void RegisterClientServer(Services& services);

} // namespace qx5
