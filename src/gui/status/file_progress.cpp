/*
 * Turns byte counts into a bar position and a text, and reports whether either changed.
 */
#include "gui/status/file_progress.h"

#include "foundation/numbers.h"

namespace qx5 {

void FileProgress::SetFileSize(std::int64_t size) {
    maxBytes_ = FileSizeToString(size);
    // 1000 bytes give 5 bytes a step; 150 bytes give 0, so the bar then counts single bytes up to
    // 150.
    factor_ = size / kSteps;
    if (factor_ != 0) {
        maximum_ = kSteps;
    } else {
        factor_ = 1;
        maximum_ = size;
    }
    text_.clear();
}

bool FileProgress::SetFileProgress(std::int64_t bytes) {
    std::string text = FileSizeToString(bytes);
    if (!marquee_)
        text += "/" + maxBytes_;
    // The factor is rounded down, so 1150 bytes at 5 a step would reach 230; the cap holds it at
    // 200.
    const std::int64_t step = std::min(bytes / factor_, maximum_);
    const bool changed = text != text_ || (!marquee_ && step != position_);
    text_ = std::move(text);
    if (!marquee_)
        position_ = step;
    return changed;
}

void FileProgress::SetProgressToMax() {
    marquee_ = false;
    position_ = maximum_;
    text_.clear();
}

CellProgress FileProgress::Cell() const {
    return {.maximum = maximum_, .position = position_, .marquee = marquee_, .text = text_};
}

} // namespace qx5
