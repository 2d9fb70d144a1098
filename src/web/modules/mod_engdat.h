#pragma once

#include "platform/path.h"
#include "web/server_module.h"

namespace qx5 {

/// The job definition that one session edits in the ENGDAT form: the partner's settings node, with a file
/// description for each uploaded file.
struct TEngDatJobData {
    std::string pid;
    XmlDocument xml;
};

/// ENGDAT in the send wizard: for the partner chosen in "/odette" and the files uploaded there, the package's header
/// data is edited section by section and the package is built; received packages are shown with their files.
class TMOD_EngDat final : public TServerModule {
public:
    static constexpr std::string_view kModuleId = "/engdat";
    explicit TMOD_EngDat(WebContext& context);

private:
    ActionResult EvalEngdatXML(TRequestResponse& rr);
    ActionResult EvalEngdat(TRequestResponse& rr);
    ActionResult GetEngdatJobDefXML(TRequestResponse& rr);
    ActionResult Engdat(TRequestResponse& rr);
    ActionResult EngdatForm(TRequestResponse& rr);
    void FormInputExceptionHandler(const std::vector<TActionParameter>& rejected, TRequestResponse& rr);

    /// A fresh definition for the partner, stored in the locked area as "jobdata".
    TEngDatJobData& GetEngdatJobDefData(TModuleSession& area, const std::string& keyCode);
    /// The area's definition when it is the partner's, else a fresh one.
    TEngDatJobData& JobDataFor(TModuleSession& area, const std::string& keyCode);
    void AppendJobDefXML(TRequestResponse& rr, const TEngDatJobData& job);
    void UpdateJobData(TRequestResponse& rr, TModuleSession& area);
    /// None when the form is to be shown again, with the alert that says why.
    std::optional<ActionResult> CreateEngDatJob(TRequestResponse& rr, TModuleSession& area);
    std::string SelectedPartner();
    Path UploadFolder() const;
};

/// Moves the uploaded files into a work folder of their own and queues the package for them, which then outlives
/// the session; a build that is refused or fails puts them back. Throws 500 with the reason.
void QueueEngdatPackage(XmlDocument document, const Path& upload, const std::string& remoteID);

/// Names the data files of a received message in the internal form, read from `file` in `folder`: each description
/// gets the name it arrived under, its location code and the link name of its original file name (with ".tar" when
/// `addTar` and its data holds a tar archive). A sequence number that is not all digits names no file.
void AddDataFileNames(XmlNode message, std::string_view file, std::string_view loc, const Path& folder, bool addTar);

/// Whether a gzip- or zlib-compressed file holds a tar archive; false when it cannot be read.
bool TarInGZip(const Path& fileName);

} // namespace qx5
