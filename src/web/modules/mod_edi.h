#pragma once

#include "web/server_module.h"

namespace qx5 {

class TMessageList;

/// The inbox and the outbox of the EDI processing as filtered message lists, limited to the user's partners.
class TMod_EDI final : public TServerModule {
public:
    static constexpr std::string_view kModuleId = "/edi";
    explicit TMod_EDI(WebContext& context);

    std::string GetModuleXMLTag() const override { return "edi"; }

private:
    ActionResult CreateEDIXmlList(TRequestResponse& rr, bool outbox);
};

} // namespace qx5
