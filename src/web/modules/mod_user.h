#pragma once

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
};

} // namespace qx5
