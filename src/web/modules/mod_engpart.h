#pragma once

#include "platform/path.h"
#include "web/server_module.h"

namespace qx5 {

/// ENGDAT packages from the ENGPART directory: the user picks the sending and the receiving department and end
/// receiver, the header follows from the two profiles, file data comes from the partner's data formats and CAD
/// systems or is typed in, and the package is built for the files uploaded in "/odette".
class TMOD_EngPart final : public TServerModule {
public:
    static constexpr std::string_view kModuleId = "/engpart";
    explicit TMOD_EngPart(WebContext& context);

    /// The job being assembled in one session.
    struct TEngPartJob {
        std::string partnerKey;
        XmlDocument AbsData;
        XmlDocument EmpfData;
        XmlDocument JobData;
        std::string engVersion = "1";
    };

private:
    ActionResult EngPart(TRequestResponse& rr);
    ActionResult EngPartXML(TRequestResponse& rr);
    ActionResult GetJobDataXMLAction(TRequestResponse& rr);
    ActionResult EngPartFiles(TRequestResponse& rr);

    void EngPartXML(TRequestResponse& rr, TModuleSession& area, const std::string& keyCode);
    void getJobDataXML(TRequestResponse& rr, TModuleSession& area);
    ActionResult createEngDatJob(TModuleSession& area, const std::string& keyCode);
    std::string SelectedPartner();
    Path UploadFolder() const;
};

} // namespace qx5
