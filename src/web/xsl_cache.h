#pragma once

#include "platform/xml/xslt.h"

#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qx5 {

/// Compiled style sheets by their text, so that a page that is asked for again is not compiled again. It keeps the
/// most recently used texts. A compiled sheet is lent to one transformation at a time: the XML library keeps some of
/// a transformation's state in the sheet (the order and type of an `xsl:sort` whose attributes are worked out from
/// the page), so two pages at once on one sheet could take each other's and free it twice. A text asked for by more
/// pages at once than it has sheets at rest is compiled once more.
class XslCache {
    struct Pool;

public:
    /// A sheet lent to its holder alone, given back when the lease ends.
    class Lease {
    public:
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease();

        std::string Transform(const XmlDocument& document) const { return sheet_.Transform(document); }

    private:
        friend class XslCache;
        Lease(XslCache& cache, std::shared_ptr<Pool> pool, XslStyleSheet sheet)
            : cache_(&cache), pool_(std::move(pool)), sheet_(std::move(sheet)) {}

        XslCache* cache_;
        std::shared_ptr<Pool> pool_;
        XslStyleSheet sheet_;
    };

    explicit XslCache(std::size_t capacity = 64) : capacity_(capacity) {}

    /// Throws `EXmlError` for a text that is no style sheet.
    Lease Get(const std::string& text);

    /// The sheets at rest for that text (for tests).
    std::size_t AtRest(const std::string& text);

private:
    using Order = std::list<std::string>;
    struct Pool {
        std::vector<XslStyleSheet> atRest; ///< guarded by the cache's mutex
    };
    struct Entry {
        std::shared_ptr<Pool> pool;
        Order::iterator place;
    };

    void GiveBack(Pool& pool, XslStyleSheet sheet);

    const std::size_t capacity_;
    std::mutex mutex_;
    Order order_; ///< most recent first
    std::unordered_map<std::string, Entry> sheets_;
};

} // namespace qx5
