#pragma once

#include "web/server_module.h"

namespace qx5 {

/// The default module: the start page, the layout's menu and the page that the layout frames.
class TMOD_Root final : public TServerModule {
public:
    static constexpr std::string_view kModuleId = "/root";
    explicit TMOD_Root(WebContext& context);

    ActionResult MenuXML(TRequestResponse& rr) override;
    /// "index.xsl" of the templates folder.
    static ActionResult DefaultLayout(const WebContext& context);

private:
    ActionResult Index(TRequestResponse& rr);
    ActionResult Menu(TRequestResponse& rr);
    ActionResult RootTemplate(TRequestResponse& rr);
};

/// The page that every failed request shows.
class TMOD_Error final : public TServerModule {
public:
    static constexpr std::string_view kModuleId = "/error";
    explicit TMOD_Error(WebContext& context);

private:
    ActionResult ErrorPage(TRequestResponse& rr);
};

/// The messages that the system leaves for the logged-in user, in pages of 150.
class TMOD_SysMsgs final : public TServerModule {
public:
    static constexpr std::string_view kModuleId = "/sysmsgs";
    static constexpr int cMSG_PAGE_SIZE = 150;
    explicit TMOD_SysMsgs(WebContext& context);

    ActionResult MenuXML(TRequestResponse& rr) override;

private:
    ActionResult SysMsgXML(TRequestResponse& rr);
    ActionResult SysMsg(TRequestResponse& rr);
};

} // namespace qx5
