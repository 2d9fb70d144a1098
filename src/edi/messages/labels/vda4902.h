#pragma once

#include "edi/messages/labels/label_choices.h"
#include "edi/messages/labels/vda4902_label.h"
#include "edi/messages/vda/vda_message_type.h"

namespace qx5 {

/// The dialog in which the operator picks the transport labels, the page format and the printer. The screens add it
/// as a service.
class I4902PrintDialog {
public:
    virtual ~I4902PrintDialog() = default;

    /// Shows the tree, whose checks the operator changes, with the format preset; `kltCaptions` names the formats as
    /// for KLT labels. Gives the chosen format, or none when cancelled.
    virtual std::optional<TVDA4902PrintFormat> Execute(LabelChoice& tree, TVDA4902PrintFormat format,
                                                       bool kltCaptions) = 0;
};

/// Prints VDA 4902 transport labels for the packages that a VDA 4913 message describes.
class TMessage4902 : public TMessageVDA {
public:
    void Init(std::string_view typeID) override;
    TMessageAutoProcessOptions AutoProcOptions(std::string_view partnerID) const override;
    /// Without asking. True when a run printed labels.
    bool Print(Stream& stream, std::string_view userData, int identity) override;
    bool PrintDlg(Stream& stream, std::string_view userData, int identity) override;
};

} // namespace qx5
