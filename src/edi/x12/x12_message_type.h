#pragma once

#include "edi/messages/message_type_list.h"

namespace qx5 {

/// The class ID of X12 when the stream stands at an ISA segment of the standard width, followed by GS.
std::string IdentifyASCX12(Stream& stream);
/// The functional identifier code of the first group (GS01), such as "PO".
IdentifiedType IdentifyASCX12MsgType(Stream& stream);

/// The message type of every X12 code that "$DATA$\ascx12.dat" lists.
class TMessageASCX12Default final : public IMessageType {
public:
    void Init(std::string_view typeID) override;

    std::string GetName() const override { return name_; }
    std::string GetShortName() const override { return "ASCX12/" + typeID_; }
    std::string PreferredMsgStructFile() const override { return "ASCX12_" + typeID_ + ".msg"; }
    std::string IniFileSectionName() const override { return "ASCX12" + typeID_; }
    TMessageActions Actions(TMessageActionMode mode) const override;
    TMessageAutoProcessOptions AutoProcOptions(std::string_view partnerID) const override;

    std::optional<UniqueInfo> GetUniqueInfo(Stream& stream) override;
    /// Moves to the end: a file is one message.
    void SkipMessage(Stream& stream) override { stream.Seek(stream.Size()); }
    std::optional<MessageText> ToStrings(Stream& stream, std::string_view userData, int identity) override;
    bool Print(Stream& stream, std::string_view userData, int identity) override;
    bool PrintDlg(Stream& stream, std::string_view userData, int identity) override;

private:
    std::vector<std::string> ReadText(Stream& stream) const;
    bool PrintText(Stream& stream, bool withDialog) const;

    std::string typeID_;
    std::string name_;
};

} // namespace qx5
