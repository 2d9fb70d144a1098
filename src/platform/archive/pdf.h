#pragma once

#include "platform/error.h"
#include "platform/stream.h"

#include <functional>

namespace qx5 {

class EPdfError : public Exception {
public:
    using Exception::Exception;
};

/// Writes the first embedded file whose name `wanted` accepts. False when there is none.
/// The document is the whole of `pdf`. Throws `EPdfError` when it cannot be read.
bool SavePdfAttachment(Stream& pdf, const std::function<bool(const std::string& name)>& wanted, Sink& target);

} // namespace qx5
