#pragma once

#include "filterengine/engine/filter_engine.h"
#include "jobs/list/standing_job_packer.h"
#include "platform/date_time.h"
#include "platform/path.h"
#include "platform/xml/xml.h"

#include <string>
#include <vector>

namespace qx5 {

class TOFTPPartnerRead;

/// Whether the partner's record asks for ENGDAT packages (versions 1 to 3).
bool SendsEngdat(const TOFTPPartnerRead& partner);

/// Sends the files to a partner whose record asks for ENGDAT as one package, with the partner's stored settings and
/// default file description. The files move into a work folder of their own and become the package's; when the
/// build fails, they go back where they were. Throws when the files cannot be packed (two of the same name, a file
/// that is gone) or the filter engine is not running; the files then stay, and `onFinished` is not called.
void SendFilesAsEngdat(const TOFTPPartnerRead& partner, const std::vector<Path>& files, DateTime nextTry = {},
                       TRunOnceFinishedEvent onFinished = {});

/// Queues the package of a job document whose files wait in `folder` under the given names: they move into a work
/// folder of their own, so that the build outlives the caller's session, and go back into `folder` when the build is
/// refused or fails. Throws with the reason; the files are then back.
void QueueEngdatFromFolder(XmlDocument document, const Path& folder, const std::vector<std::string>& names,
                           std::string remoteID);

/// Packs a standing job's files for a partner whose record asks for ENGDAT. A package's own files go as they are, and
/// files that cannot be packed now stay in the folder for the next run.
class EngdatStandingJobPacker final : public IStandingJobPacker {
public:
    void Pack(const TPartnerDB& partner, TFileList& files) override;
};

} // namespace qx5
