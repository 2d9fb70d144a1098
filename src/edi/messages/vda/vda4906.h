#pragma once

#include "edi/messages/vda/vda_message_type.h"

namespace qx5 {

/// The invoice. It is viewed in detail, and printed as a one-page summary, in detail or both.
class TMessage4906 : public TMessageVDA {
public:
    TMessageAutoProcessOptions AutoProcOptions(std::string_view partnerID) const override;
    bool Print(Stream& stream, std::string_view userData, int identity) override;
    bool PrintDlg(Stream& stream, std::string_view userData, int identity) override;

protected:
    TFontInfo FontInfo() const override { return {.maxLines = 72, .maxCharsPerLine = 83}; }

private:
    struct Forms {
        bool collective;
        bool detailed;
    };

    bool PrintForms(Stream& stream, Forms forms, int identity, int copies) const;
};

} // namespace qx5
