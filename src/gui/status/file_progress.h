#pragma once

#include "gui/widgets/tree_list_model.h"

namespace qx5 {

/// The bar of a file in transfer: 200 steps, so that most progress reports move nothing and repaint nothing.
/// A file of unknown size gets a moving bar that shows only the amount so far.
class FileProgress {
public:
    static constexpr std::int64_t kSteps = 200;

    explicit FileProgress(std::int64_t fileSize = 0) { SetFileSize(fileSize); }

    void SetFileSize(std::int64_t size);
    void SetMarquee(bool marquee) { marquee_ = marquee; }
    /// True when what the bar shows has changed.
    bool SetFileProgress(std::int64_t bytes);
    void SetProgressToMax();

    CellProgress Cell() const;

private:
    std::string maxBytes_;
    std::int64_t factor_ = 1;
    std::int64_t maximum_ = kSteps;
    std::int64_t position_ = 0;
    bool marquee_ = false;
    std::string text_;
};

} // namespace qx5
