#include "packages/download_progress.h"

#include "common/oplog/sys_watch.h"
#include "platform/format.h"

#include <algorithm>
#include <limits>

namespace qx5 {

DownloadProgress::~DownloadProgress() {
    if (factor_ == 0)
        return;
    SysWatch().ProgressMax();
    SysWatch().Status(Format(TrCommon("Download of \"%s\": %s of %s bytes received."), url_, std::to_string(received_),
                             std::to_string(total_)));
}

void DownloadProgress::operator()(std::int64_t current, std::int64_t total) {
    if (total <= 0)
        return;
    received_ = current;
    total_ = total;
    if (factor_ == 0) {
        SysWatch().Status(Format(TrCommon("Downloading \"%s\": %s bytes."), url_, std::to_string(total)));
        constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
        factor_ = total / kLargest + 1;
        steps_ = total / factor_;
        SysWatch().ProgressInit(steps_);
    }
    const std::int64_t position = std::min(current, total) / factor_;
    if (told_ >= 0 && position < steps_ && (position - told_) * 100 < steps_)
        return;
    told_ = position;
    SysWatch().ProgressTo(position);
}

} // namespace qx5
