#pragma once

#include "platform/xml/xslt.h"

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace qx5 {

/// Compiled style sheets by their text, so that a page that is asked for again is not compiled again. It keeps the
/// most recently used texts. Pages at once share one compiled sheet: a transformation only reads it, and a sort works
/// out an order, a type, a case order or a language taken from the page for its own list, never in the sheet. A sheet
/// is compiled once: pages that ask for it while it is being compiled wait for that one.
class XslCache {
public:
    /// A compiled sheet held for one page; it outlives its text's place in the cache.
    class Lease {
    public:
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) = delete;

        std::string Transform(const XmlDocument& document) const { return sheet_.Transform(document); }

    private:
        friend class XslCache;
        explicit Lease(XslStyleSheet sheet) : sheet_(std::move(sheet)) {}

        XslStyleSheet sheet_;
    };

    explicit XslCache(std::size_t capacity = 64) : capacity_(capacity) {}

    /// Throws `EXmlError` for a text that is no style sheet.
    Lease Get(const std::string& text);

    /// The sheets compiled and kept for that text, none or one (for tests).
    std::size_t AtRest(const std::string& text);
    /// The sheets compiled so far (for tests).
    std::size_t Compilations();

private:
    using Order = std::list<std::string>;
    struct Pool {
        bool compiling = false;             ///< a page compiles the sheet; guarded by the cache's mutex
        std::optional<XslStyleSheet> sheet; ///< guarded by the cache's mutex
    };
    struct Entry {
        std::shared_ptr<Pool> pool;
        Order::iterator place;
    };

    const std::size_t capacity_;
    std::size_t compilations_ = 0; ///< guarded by the mutex
    std::mutex mutex_;
    std::condition_variable compiled_; ///< a sheet's compiling has ended
    Order order_;                      ///< most recent first
    std::unordered_map<std::string, Entry> sheets_;
};

} // namespace qx5
