#pragma once

#include "edi/messages/vda/vda_message_type.h"

namespace qx5 {

/// The delivery instruction (call-off).
class TMessage4905 : public TMessageVDA {
public:
    void Init(std::string_view typeID) override;
};

} // namespace qx5
