#include "web/xsl_cache.h"

#include <regex>

namespace qx5 {

XslCache::Lease::~Lease() {
    if (pool_ && pool_->lentAlone)
        cache_->GiveBack(*pool_, std::move(sheet_));
}

bool XslCache::LentAlone(const std::string& text) {
    static const std::regex worksOut(R"(<xsl:sort\b[^>]*\b(order|data-type|case-order|lang)\s*=\s*["'][^"']*\{)");
    return std::regex_search(text, worksOut);
}

XslCache::Lease XslCache::Get(const std::string& text) {
    std::shared_ptr<Pool> pool;
    {
        const std::scoped_lock lock(mutex_);
        auto found = sheets_.find(text);
        if (found == sheets_.end()) {
            order_.push_front(text);
            auto pool = std::make_shared<Pool>();
            pool->lentAlone = LentAlone(text);
            found = sheets_.emplace(text, Entry{std::move(pool), order_.begin()}).first;
            if (sheets_.size() > capacity_) {
                sheets_.erase(order_.back()); // a sheet lent from it goes with its lease
                order_.pop_back();
            }
        } else {
            order_.splice(order_.begin(), order_, found->second.place);
        }
        pool = found->second.pool;
        if (!pool->atRest.empty()) {
            XslStyleSheet sheet = pool->atRest.back();
            if (pool->lentAlone)
                pool->atRest.pop_back();
            return Lease(*this, std::move(pool), std::move(sheet));
        }
    }
    // Compiled outside the lock; a text that is no style sheet leaves an empty pool, which ages out. Two pages that
    // ask for a new shared sheet at once may both compile it; the second copy is kept only while its page needs it.
    XslStyleSheet sheet = XslStyleSheet::Parse(text);
    if (!pool->lentAlone) {
        const std::scoped_lock lock(mutex_);
        if (pool->atRest.empty())
            pool->atRest.push_back(sheet);
    }
    return Lease(*this, std::move(pool), std::move(sheet));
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
