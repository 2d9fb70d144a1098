#pragma once

#include "platform/xml/xslt.h"

#include <list>
#include <mutex>
#include <unordered_map>

namespace qx5 {

/// Compiled style sheets by their text, so that a page that is asked for again is not compiled again. It keeps the
/// most recently used ones.
class XslCache {
public:
    explicit XslCache(std::size_t capacity = 64) : capacity_(capacity) {}

    /// Throws `EXmlError` for a text that is no style sheet.
    XslStyleSheet Get(const std::string& text);

private:
    using Order = std::list<std::string>;
    struct Entry {
        XslStyleSheet sheet;
        Order::iterator place;
    };

    const std::size_t capacity_;
    std::mutex mutex_;
    Order order_; ///< most recent first
    std::unordered_map<std::string, Entry> sheets_;
};

} // namespace qx5
