#pragma once

#include "edi/messages/vda/vda_message_type.h"

namespace qx5 {

/// Prints the VDA 4922 freight order for the forwarder from a VDA 4913 message: a page per transport, continuation
/// pages for long package lists, and up to four copies of every page, each with its own note.
class TMessage4922 : public TMessageVDA {
public:
    void Init(std::string_view typeID) override;
    TMessageAutoProcessOptions AutoProcOptions(std::string_view partnerID) const override;
    bool Print(Stream& stream, std::string_view userData, int identity) override;
    bool PrintDlg(Stream& stream, std::string_view userData, int identity) override;
};

} // namespace qx5
