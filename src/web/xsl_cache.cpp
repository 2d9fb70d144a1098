#include "web/xsl_cache.h"

#include <optional>

namespace qx5 {

XslCache::Lease XslCache::Get(const std::string& text) {
    std::shared_ptr<Pool> pool;
    {
        std::unique_lock lock(mutex_);
        auto found = sheets_.find(text);
        if (found == sheets_.end()) {
            order_.push_front(text);
            found = sheets_.emplace(text, Entry{std::make_shared<Pool>(), order_.begin()}).first;
            if (sheets_.size() > capacity_) {
                sheets_.erase(order_.back()); // a sheet held by a page goes with its lease
                order_.pop_back();
            }
        } else {
            order_.splice(order_.begin(), order_, found->second.place);
        }
        pool = found->second.pool;
        // Pages that come at once for a sheet not compiled yet, a burst after the start, would each compile it, and
        // compiling takes the XML library's global lock at every name: fifteen at once held up all pages for 90 ms.
        compiled_.wait(lock, [&] { return !pool->compiling; });
        if (pool->sheet)
            return Lease(*pool->sheet);
        pool->compiling = true;
    }
    // Compiled outside the lock; a text that is no style sheet leaves an empty pool, which ages out, and the pages
    // that waited for it try it themselves.
    const auto compiled = [&](std::optional<XslStyleSheet> sheet) {
        {
            const std::scoped_lock lock(mutex_);
            compilations_ += sheet.has_value();
            pool->compiling = false;
            pool->sheet = std::move(sheet);
        }
        compiled_.notify_all();
    };
    try {
        XslStyleSheet sheet = XslStyleSheet::Parse(text);
        compiled(sheet);
        return Lease(std::move(sheet));
    } catch (...) {
        compiled(std::nullopt);
        throw;
    }
}

std::size_t XslCache::Compilations() {
    const std::scoped_lock lock(mutex_);
    return compilations_;
}

std::size_t XslCache::AtRest(const std::string& text) {
    const std::scoped_lock lock(mutex_);
    const auto found = sheets_.find(text);
    return found != sheets_.end() && found->second.pool->sheet ? 1 : 0;
}

} // namespace qx5
