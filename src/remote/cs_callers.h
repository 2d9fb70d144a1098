#pragma once

#include "remote/cs_client.h"
#include "remote/cs_inboxes.h"
#include "remote/cs_uploads.h"
#include "remote/cs_user_jobs.h"
#include "remote/screen_server.h"

#include <memory>
#include <mutex>
#include <optional>

namespace qx5 {

class DBHeadMaster;

/// What the client/server module and its functions share: the clients, their inboxes and uploads, the users' jobs
/// and the partner table whose changes the clients follow.
///
/// `Lock` guards the clients and the partner table; files are streamed without it. The inboxes and the uploads have
/// locks of their own, taken under it or alone, never the other way.
class CSCallers {
public:
    /// The caller's name and the partners it may see, read under the lock.
    struct CallerView {
        std::string user;
        std::vector<TPartnerInfo> visible;
    };

    CSCallers();
    ~CSCallers();
    CSCallers(const CSCallers&) = delete;
    CSCallers& operator=(const CSCallers&) = delete;

    [[nodiscard]] std::unique_lock<std::mutex> Lock() const { return std::unique_lock(mutex_); }

    /// Under the lock.
    CSClientList& Clients() { return clients_; }
    CSInboxes& Inboxes() { return inboxes_; }
    CSUploads& Uploads() { return uploads_; }
    /// Null while the server is off.
    CSUserJobs* Jobs() const { return jobs_.get(); }
    void SetJobs(std::unique_ptr<CSUserJobs> jobs) { jobs_ = std::move(jobs); }

    /// The caller's entry, when integer 0 names it. Under the lock.
    CSClient* Caller(const RemoteCall& call);
    /// None for a caller that is not known.
    std::optional<CallerView> ViewOfCaller(const RemoteCall& call);
    /// The caller's name; empty for a caller that is not known.
    std::string CallerName(const RemoteCall& call);
    /// The partner of that name, when the user may see it.
    std::optional<TPartnerInfo> VisiblePartner(const std::string& user, std::string_view partner);

    /// How often the OFTP partner table has changed since it was first asked. Under the lock.
    std::int64_t PartnerChanges();
    /// Lets go of the partner table, whose count starts anew when it is next asked. Under the lock.
    void ForgetPartnerTable() { partnerTable_.reset(); }

private:
    mutable std::mutex mutex_;
    CSClientList clients_;
    CSInboxes inboxes_;
    CSUploads uploads_;
    std::unique_ptr<CSUserJobs> jobs_;
    std::shared_ptr<DBHeadMaster> partnerTable_; ///< kept, so that its edit count lasts while the server runs
};

} // namespace qx5
