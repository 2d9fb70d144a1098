#pragma once

#include "edi/messages/vda/vda_message_type.h"

namespace qx5 {

/// Prints MAN just-in-sequence labels from a VDA 4913 message: for every package one label per 18 chassis entries,
/// with the package number as bar code and the package's weights.
class TMessage4913_MANJIS : public TMessageVDA {
public:
    void Init(std::string_view typeID) override;
    TMessageAutoProcessOptions AutoProcOptions(std::string_view partnerID) const override;
    /// Logs what keeps it from printing.
    bool Print(Stream& stream, std::string_view userData, int identity) override;
    bool PrintDlg(Stream& stream, std::string_view userData, int identity) override;
};

} // namespace qx5
