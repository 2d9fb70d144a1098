/*
 * Presents the tail of another stream by shifting each position by a fixed start; it keeps no
 * position itself.
 */
#include "foundation/stream_window.h"

#include "platform/error.h"

#include <algorithm>

namespace qx5 {

StreamWindow::StreamWindow(Stream& whole, std::int64_t start) : whole_(whole), start_(start) {
    whole_.Seek(start_);
}

void StreamWindow::Write(BytesView /*data*/) {
    throw EStreamError("A window on a stream is only read.");
}

std::int64_t StreamWindow::Size() const {
    // A start past the end gives 0: a whole of 100 bytes and a start of 120 would otherwise give
    // -20.
    return std::max<std::int64_t>(0, whole_.Size() - start_);
}

void StreamWindow::Seek(std::int64_t position) {
    if (position < 0)
        throw EStreamError("A stream cannot be positioned in front of its start.");
    whole_.Seek(start_ + position);
}

void StreamWindow::SetSize(std::int64_t /*size*/) {
    throw EStreamError("A window on a stream is only read.");
}

} // namespace qx5
