#pragma once

#include "edi/messages/vda/vda_message_type.h"

namespace qx5 {

/// Delivery notes and transport data.
class TMessage4913 : public TMessageVDA {
public:
    void Init(std::string_view typeID) override;
    TMessageAutoProcessOptions AutoProcOptions(std::string_view partnerID) const override;
};

/// The control protocol of delivery notes.
class TMessage4913_ProtocolPrint : public TMessage4913 {
public:
    void Init(std::string_view typeID) override;
    TMessageAutoProcessOptions AutoProcOptions(std::string_view partnerID) const override;
};

} // namespace qx5
