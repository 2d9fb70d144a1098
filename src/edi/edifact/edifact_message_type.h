#pragma once

#include "common/printing/text_printer.h"
#include "edi/messages/message_type_list.h"
#include "edi/model/data_message.h"

namespace qx5 {

/// The type of an interchange's first message: elements 0065, 0054 and 0057 of its UNH, as in "DELFOR|96A|".
IdentifiedType IdentifyEDIFACTMsgType(Stream& stream);

/// The message type of every EDIFACT message that the installation lists.
class TMessageEDIFACTDefault : public IMessageType {
public:
    void Init(std::string_view typeID) override;

    std::string GetName() const override { return name_; }
    std::string GetShortName() const override { return shortName_; }
    std::string PreferredMsgStructFile() const override { return msgFileName_; }
    std::string IniFileSectionName() const override { return iniSection_; }
    TMessageActions Actions(TMessageActionMode mode) const override;
    TMessageAutoProcessOptions AutoProcOptions(std::string_view partnerID) const override;

    std::optional<UniqueInfo> GetUniqueInfo(Stream& stream) override;
    /// Moves to the end: a file has been split before, so a stream holds one message.
    void SkipMessage(Stream& stream) override { stream.Seek(stream.Size()); }
    std::optional<MessageText> ToStrings(Stream& stream, std::string_view userData, int identity) override;
    bool Print(Stream& stream, std::string_view userData, int identity) override;
    bool PrintDlg(Stream& stream, std::string_view userData, int identity) override;

protected:
    /// `separator` is the line that draws a rule: markup on paper, and empty on the screen.
    virtual std::vector<std::string> GetMessageText(IDataModel& model, std::string_view separator);

private:
    std::optional<std::vector<std::string>> ReadText(Stream& stream, std::string_view separator);
    std::optional<PrintJob> PreparePrintJob(Stream& stream);

    std::string name_;
    std::string shortName_;
    std::string iniSection_;
    std::string msgFileName_;
};

} // namespace qx5
