#pragma once

#include "edi/messages/vda/vda_message_type.h"

namespace qx5 {

/// Whether the current printer is set to landscape, which makes the form's pages shorter.
bool PrintsLandscape();
/// The pages of the goods-accompanying form, on a grid of 110 columns.
MessageText VDA4912FormText(const TVDADataMessage& message, const VdaTextContext& context);

} // namespace qx5
