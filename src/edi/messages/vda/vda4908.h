#pragma once

#include "edi/messages/vda/vda_message_type.h"

namespace qx5 {

/// The credit note. Its type ID carries the version of the records, as in "4908|02".
class TMessage4908 : public TMessageVDA {
public:
    void Init(std::string_view typeID) override;
    TMessageAutoProcessOptions AutoProcOptions(std::string_view partnerID) const override;
};

/// The control protocol of a credit note.
class TMessage4908_ProtocolPrint : public TMessage4908 {
public:
    void Init(std::string_view typeID) override;
    TMessageAutoProcessOptions AutoProcOptions(std::string_view partnerID) const override;
};

} // namespace qx5
