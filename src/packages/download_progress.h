#pragma once

#include <cstdint>
#include <string>

namespace qx5 {

/// The progress of one download in the operation log, where the package dialog shows it: set up once the size is
/// known, moved as the bytes come, and ended when the download ends, whether it succeeded or not. Sizes are scaled
/// to fit the log's 32-bit progress, and the position is told each time it has moved by a hundredth. The log's
/// file keeps no progress, so it gets a line with the size at the start and one with what came at the end. Where the
/// server gives no size, the screens are told the bytes that came so far, at each doubling from one MiB on.
class DownloadProgress {
public:
    explicit DownloadProgress(std::string url) : url_(std::move(url)) {}
    ~DownloadProgress();
    DownloadProgress(const DownloadProgress&) = delete;
    DownloadProgress& operator=(const DownloadProgress&) = delete;

    /// The bytes received, and those announced or 0 while unknown.
    void operator()(std::int64_t current, std::int64_t total);

private:
    void Unsized(std::int64_t current);

    std::string url_;
    std::int64_t total_ = 0;
    std::int64_t received_ = 0;
    std::int64_t factor_ = 0; ///< 0 until the progress is set up
    std::int64_t steps_ = 0;
    std::int64_t told_ = -1;
    std::int64_t unsizedMark_ = 0; ///< 0 until bytes came without a size; then where they are told next
};

} // namespace qx5
