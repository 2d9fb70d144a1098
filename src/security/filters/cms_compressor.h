#pragma once

#include "platform/services.h"

namespace qx5 {

/// Lets the compression filters read and write CMS compressed data.
void RegisterCmsCompressor(Services& services);

} // namespace qx5
