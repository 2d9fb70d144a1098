/*
 * Tells who is calling and which partners that user may see. `ViewOfCaller`, `CallerName` and
 * `VisiblePartner` take the lock themselves and return copies that stay valid after it. `Caller`
 * and `PartnerChanges` expect it to be held. The mutex is not recursive, so code that holds the
 * lock must not call the first three.
 */
#include "remote/cs_callers.h"

#include "common/folders/dir_manager.h"
#include "foundation/db/db_head_master.h"
#include "foundation/db/db_manager.h"
#include "partners/oftp_partner_base.h"

namespace qx5 {

CSCallers::CSCallers() = default;
CSCallers::~CSCallers() = default;

// The pointer is good only while the lock is held, and null when id, user and connection do not
// belong together.
CSClient* CSCallers::Caller(const RemoteCall& call) {
    return clients_.ForCaller(call.message.Integer(0), call.connection.User(), call.connection.ConnectionID());
}

std::optional<CSCallers::CallerView> CSCallers::ViewOfCaller(const RemoteCall& call) {
    const auto lock = Lock();
    const CSClient* client = Caller(call);
    if (!client)
        return std::nullopt;
    return CallerView{.user = client->user, .visible = client->VisiblePartners()};
}

std::string CSCallers::CallerName(const RemoteCall& call) {
    const auto lock = Lock();
    const CSClient* client = Caller(call);
    return client ? client->user : std::string();
}

std::optional<TPartnerInfo> CSCallers::VisiblePartner(const std::string& user, std::string_view partner) {
    const auto lock = Lock();
    const CSClient* client = clients_.Find(user);
    return client ? client->VisiblePartner(partner) : std::nullopt;
}

std::int64_t CSCallers::PartnerChanges() {
    try {
        // Opened at the first question and then kept; a failed attempt leaves it null, so the next
        // call tries again.
        if (!partnerTable_)
            partnerTable_ = DBMan().GetHeadMaster(DirMan().Decode(std::string(kOFTPPartnerTable)));
        return partnerTable_->GetState().editCount;
    } catch (const std::exception&) {
        return 0; // no table yet, or one that cannot be read: there is nothing to reload
    }
}

} // namespace qx5
