#pragma once

#include "web/server_module.h"

namespace qx5 {

/// The send wizard: pick a partner, upload files into the session's folder, remove some again, and create the job
/// that moves them into the partner's outgoing folder.
class TMOD_Odette final : public TServerModule {
public:
    static constexpr std::string_view kModuleId = "/odette";
    explicit TMOD_Odette(WebContext& context);

    ActionResult MenuXML(TRequestResponse& rr) override;

private:
    ActionResult PSelect(TRequestResponse& rr);
    ActionResult TempDirectory(TRequestResponse& rr);
    ActionResult SimpleJob(TRequestResponse& rr);
    void TempDirXML(TRequestResponse& rr);
    void DateiUpload(TRequestResponse& rr);
    void DateiLoeschen(TRequestResponse& rr);
    void CreateSimpleJob(TRequestResponse& rr);
    std::string SelectedPartner();
    Path UploadFolder() const;
};

/// A size as the file step shows it: the number with two decimals, grouped as the language has it, and its unit.
std::pair<std::string, std::string> SizeForDisplay(std::int64_t bytes, std::string_view language);

} // namespace qx5
