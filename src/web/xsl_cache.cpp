#include "web/xsl_cache.h"

#include <optional>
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
        std::unique_lock lock(mutex_);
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
        // Pages that come at once for a sheet not compiled yet, a burst after the start, would each compile it, and
        // compiling takes the XML library's global lock at every name: fifteen at once held up all pages for 90 ms.
        if (!pool->lentAlone)
            compiled_.wait(lock, [&] { return !pool->compiling; });
        if (!pool->atRest.empty()) {
            XslStyleSheet sheet = pool->atRest.back();
            if (pool->lentAlone)
                pool->atRest.pop_back();
            return Lease(*this, std::move(pool), std::move(sheet));
        }
        pool->compiling = !pool->lentAlone;
    }
    // Compiled outside the lock; a text that is no style sheet leaves an empty pool, which ages out, and the pages
    // that waited for it try it themselves.
    const auto compiled = [&](std::optional<XslStyleSheet> sheet) {
        {
            const std::scoped_lock lock(mutex_);
            compilations_ += sheet.has_value();
            if (pool->lentAlone)
                return;
            pool->compiling = false;
            if (sheet)
                pool->atRest.push_back(std::move(*sheet));
        }
        compiled_.notify_all();
    };
    try {
        XslStyleSheet sheet = XslStyleSheet::Parse(text);
        compiled(sheet);
        return Lease(*this, std::move(pool), std::move(sheet));
    } catch (...) {
        compiled(std::nullopt);
        throw;
    }
}

void XslCache::GiveBack(Pool& pool, XslStyleSheet sheet) {
    const std::scoped_lock lock(mutex_);
    pool.atRest.push_back(std::move(sheet));
}

std::size_t XslCache::Compilations() {
    const std::scoped_lock lock(mutex_);
    return compilations_;
}

std::size_t XslCache::AtRest(const std::string& text) {
    const std::scoped_lock lock(mutex_);
    const auto found = sheets_.find(text);
    return found == sheets_.end() ? 0 : found->second.pool->atRest.size();
}

} // namespace qx5
