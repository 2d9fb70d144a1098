#pragma once

#include "edi/messages/vda/vda_message_type.h"

// The printouts that list the fields of each record, and that of the sequenced call-off.

namespace qx5 {

inline constexpr int kMaxLines4916 = 82;

MessageText VDA4906DetailedText(const TVDADataMessage& message, const VdaTextContext& context);
MessageText VDA4907Text(const TVDADataMessage& message, const VdaTextContext& context);
MessageText VDA4908Text(const TVDADataMessage& message, const VdaTextContext& context);
MessageText VDA4915Text(const TVDADataMessage& message, const VdaTextContext& context);
MessageText VDA4916Text(const TVDADataMessage& message, const VdaTextContext& context);
MessageText VDA4920Text(const TVDADataMessage& message, const VdaTextContext& context);
MessageText VDA4921Text(const TVDADataMessage& message, const VdaTextContext& context);
MessageText VDA4927Text(const TVDADataMessage& message, const VdaTextContext& context);

} // namespace qx5
