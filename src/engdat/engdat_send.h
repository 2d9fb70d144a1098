#pragma once

#include "filterengine/engine/filter_engine.h"
#include "platform/date_time.h"
#include "platform/path.h"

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

} // namespace qx5
