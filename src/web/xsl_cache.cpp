#include "web/xsl_cache.h"

namespace qx5 {

XslStyleSheet XslCache::Get(const std::string& text) {
    {
        const std::scoped_lock lock(mutex_);
        if (const auto found = sheets_.find(text); found != sheets_.end()) {
            order_.splice(order_.begin(), order_, found->second.place);
            return found->second.sheet;
        }
    }
    // Compiled outside the lock: two threads may compile the same text, and the second one's copy is dropped.
    XslStyleSheet sheet = XslStyleSheet::Parse(text);
    const std::scoped_lock lock(mutex_);
    if (sheets_.contains(text))
        return sheet;
    order_.push_front(text);
    sheets_.emplace(text, Entry{sheet, order_.begin()});
    if (sheets_.size() > capacity_) {
        sheets_.erase(order_.back());
        order_.pop_back();
    }
    return sheet;
}

} // namespace qx5
