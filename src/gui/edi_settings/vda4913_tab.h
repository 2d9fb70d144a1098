#pragma once

#include "gui/options/message_type_tabs.h"

namespace qx5 {

/// The tab of VDA 4913 delivery notes: which printouts the automatic processing makes, and for which partners.
std::unique_ptr<OptionPage> CreateVda4913Tab(const MessageTypeTab& tab);

} // namespace qx5
