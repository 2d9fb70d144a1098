#include "web/xsl_cache.h"

namespace qx5 {

XslCache::Lease::~Lease() {
    if (pool_)
        cache_->GiveBack(*pool_, std::move(sheet_));
}

XslCache::Lease XslCache::Get(const std::string& text) {
    std::shared_ptr<Pool> pool;
    {
        const std::scoped_lock lock(mutex_);
        auto found = sheets_.find(text);
        if (found == sheets_.end()) {
            order_.push_front(text);
            found = sheets_.emplace(text, Entry{std::make_shared<Pool>(), order_.begin()}).first;
            if (sheets_.size() > capacity_) {
                sheets_.erase(order_.back()); // a sheet lent from it goes with its lease
                order_.pop_back();
            }
        } else {
            order_.splice(order_.begin(), order_, found->second.place);
        }
        pool = found->second.pool;
        if (!pool->atRest.empty()) {
            XslStyleSheet sheet = std::move(pool->atRest.back());
            pool->atRest.pop_back();
            return Lease(*this, std::move(pool), std::move(sheet));
        }
    }
    // Compiled outside the lock; a text that is no style sheet leaves an empty pool, which ages out.
    return Lease(*this, std::move(pool), XslStyleSheet::Parse(text));
}

void XslCache::GiveBack(Pool& pool, XslStyleSheet sheet) {
    const std::scoped_lock lock(mutex_);
    pool.atRest.push_back(std::move(sheet));
}

std::size_t XslCache::AtRest(const std::string& text) {
    const std::scoped_lock lock(mutex_);
    const auto found = sheets_.find(text);
    return found == sheets_.end() ? 0 : found->second.pool->atRest.size();
}

} // namespace qx5
