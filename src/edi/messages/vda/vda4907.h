/*
 * Declares the VDA 4907 message type, which supplies its own description and automatic processing
 * options.
 */
#pragma once

#include "edi/messages/vda/vda_message_type.h"

namespace qx5 {

/// The payment advice.
class TMessage4907 : public TMessageVDA {
public:
    void Init(std::string_view typeID) override;
    TMessageAutoProcessOptions AutoProcOptions(std::string_view partnerID) const override;
};

} // namespace qx5
