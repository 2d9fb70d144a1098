#pragma once

#include "platform/xml/xslt.h"

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qx5 {

/// Compiled style sheets by their text, so that a page that is asked for again is not compiled again. It keeps the
/// most recently used texts. Pages at once share a compiled sheet, but for one that sorts in an order, a type, a case
/// order or a language worked out from the page: the XML library keeps that in the sheet while it sorts and frees it
/// after, so two pages at once on one sheet could take each other's and free it twice. Such a sheet is lent to one
/// transformation at a time, and compiled once more when more pages at once ask for it than it has at rest. A shared
/// sheet is compiled once: pages that ask for it while it is being compiled wait for that one.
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

    /// The sheets at rest for that text (for tests); a shared sheet is always at rest.
    std::size_t AtRest(const std::string& text);
    /// The sheets compiled so far (for tests).
    std::size_t Compilations();

    /// Whether a sheet of this text must be lent to one transformation at a time.
    static bool LentAlone(const std::string& text);

private:
    using Order = std::list<std::string>;
    struct Pool {
        bool lentAlone = false;
        bool compiling = false;            ///< a page compiles the shared sheet; guarded by the cache's mutex
        std::vector<XslStyleSheet> atRest; ///< guarded by the cache's mutex; a shared sheet stays here when lent
    };
    struct Entry {
        std::shared_ptr<Pool> pool;
        Order::iterator place;
    };

    void GiveBack(Pool& pool, XslStyleSheet sheet);

    const std::size_t capacity_;
    std::size_t compilations_ = 0; ///< guarded by the mutex
    std::mutex mutex_;
    std::condition_variable compiled_; ///< a shared sheet's compiling has ended
    Order order_;                      ///< most recent first
    std::unordered_map<std::string, Entry> sheets_;
};

} // namespace qx5
