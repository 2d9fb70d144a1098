#pragma once

#include "foundation/login_throttle.h"
#include "web/server_module.h"

namespace qx5 {

/// Login, logout, the greeting after a login and the change of one's password.
class TMOD_User final : public TServerModule {
public:
    static constexpr std::string_view kModuleId = "/user";
    explicit TMOD_User(WebContext& context);

    ActionResult MenuXML(TRequestResponse& rr) override;

private:
    ActionResult loginresult(TRequestResponse& rr);
    ActionResult loginform(TRequestResponse& rr);
    ActionResult login(TRequestResponse& rr);
    ActionResult logout(TRequestResponse& rr);
    ActionResult changepwform(TRequestResponse& rr);
    ActionResult dochangepw(TRequestResponse& rr);
    /// The address's turn for a password check; 503 when too many wait already.
    static LoginThrottle::Attempt AwaitPasswordTurn(TRequestResponse& rr);
};

} // namespace qx5
