#pragma once

#include "platform/stream.h"
#include "security/cms/cms_result.h"

namespace qx5 {

/// Writes `input`, from its position on, as CMS compressed data (RFC 3274). Throws when a stream fails.
void CmsCompress(Stream& input, Sink& output, const CmsProgress& progress = {});

/// Unpacks the CMS compressed data at the position of `input`. A faulty envelope is a result, and nothing is written;
/// faulty zlib data inside a sound one throws `ECompressionError`.
CmsResult CmsDecompress(Stream& input, Sink& output, const CmsProgress& progress = {});

} // namespace qx5
