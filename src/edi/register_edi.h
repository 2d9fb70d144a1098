#pragma once

#include "platform/services.h"

namespace qx5 {

/// Adds the registries of syntaxes, views, dictionaries and message types, and fills them. The message types are
/// those of the type lists in the data root, so the shipped files are in place before.
void RegisterEdi(Services& services);

} // namespace qx5
