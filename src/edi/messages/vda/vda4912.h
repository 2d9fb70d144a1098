#pragma once

#include "edi/messages/vda/vda_message_type.h"

namespace qx5 {

/// The form that accompanies the goods, printed from VDA 4913 data, and its annex for sequenced deliveries.
class TMessage4912 : public TMessageVDA {
public:
    void Init(std::string_view typeID) override;
    TMessageAutoProcessOptions AutoProcOptions(std::string_view partnerID) const override;
    bool Print(Stream& stream, std::string_view userData, int identity) override;
    bool PrintDlg(Stream& stream, std::string_view userData, int identity) override;

protected:
    TFontInfo FontInfo() const override;

private:
    bool PrintAnnex(Stream& stream, int copies) const;
};

} // namespace qx5
