#include "packages/download_progress.h"

#include "common/oplog/sys_watch.h"
#include "platform/format.h"

#include <algorithm>
#include <limits>

namespace qx5 {

namespace {

/// Without a size, the bytes so far are told first at one MiB and then at each doubling.
constexpr std::int64_t kFirstUnsizedMark = std::int64_t{1} << 20;

} // namespace

DownloadProgress::~DownloadProgress() {
    if (factor_ != 0) {
        SysWatch().ProgressMax();
        SysWatch().Status(Format(TrCommon("Download of \"%s\": %s of %s bytes received."), url_,
                                 std::to_string(received_), std::to_string(total_)));
    } else if (unsizedMark_ != 0) {
        SysWatch().Status(Format(TrCommon("Download of \"%s\": %s bytes received."), url_, std::to_string(received_)));
    }
}

void DownloadProgress::operator()(std::int64_t current, std::int64_t total) {
    if (total <= 0)
        return Unsized(current);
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

void DownloadProgress::Unsized(std::int64_t current) {
    // A bar needs a size; what came so far is told as a line of the screens, which the log's file does not keep.
    if (current <= 0 || factor_ != 0)
        return;
    received_ = current;
    if (unsizedMark_ == 0) {
        SysWatch().Status(Format(TrCommon("Downloading \"%s\": the server gives no size."), url_));
        unsizedMark_ = kFirstUnsizedMark;
    }
    if (current < unsizedMark_)
        return;
    while (unsizedMark_ <= current)
        unsizedMark_ *= 2;
    SysWatch().Post(TSWMessageType::smtStatus,
                    Format(TrCommon("Download of \"%s\": %s bytes so far."), url_, std::to_string(current)), 0, {},
                    true);
}

} // namespace qx5
