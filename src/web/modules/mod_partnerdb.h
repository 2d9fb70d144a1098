#pragma once

#include "web/server_module.h"

namespace qx5 {

struct WebUser;

/// The partners that a remote user may see, their details, the files waiting in their incoming folders and those
/// already sent; downloads, and with the right to delete, moving a file to the trash.
class TMOD_PartnerDB final : public TServerModule {
public:
    static constexpr std::string_view kModuleId = "/partnerdb";
    explicit TMOD_PartnerDB(WebContext& context);

    ActionResult MenuXML(TRequestResponse& rr) override;

private:
    ActionResult PartnerListXML(TRequestResponse& rr);
    ActionResult PartnerXML(TRequestResponse& rr);
    ActionResult PartnerFileListXML(TRequestResponse& rr);
    ActionResult PartnerInDir(TRequestResponse& rr);
    ActionResult DeleteFile(TRequestResponse& rr);
    ActionResult GetFile(TRequestResponse& rr);
    /// The partner's "partner" element, found by its key code.
    XmlNode PartnerNode(TRequestResponse& rr, std::string_view keyCode) const;
};

/// 26 characters beginning with "ENG".
bool IsEngDatFile(std::string_view name);
/// An ENGDAT file name ending with "001": the one that stands for its transmission.
bool IsEngDatHeaderFile(std::string_view name);

} // namespace qx5
