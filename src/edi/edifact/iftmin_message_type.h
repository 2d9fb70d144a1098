#pragma once

#include "edi/edifact/edifact_message_type.h"

namespace qx5 {

/// The transport instruction for vehicles after VDA recommendation 008 (IFTMIN of release 97B). It has a German text
/// of its own.
class TMessageEDIFACT_IFTMIN : public TMessageEDIFACTDefault {
protected:
    std::vector<std::string> GetMessageText(IDataModel& model, std::string_view separator) override;
};

} // namespace qx5
