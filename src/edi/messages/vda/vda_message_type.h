#pragma once

#include "common/printing/text_printer.h"
#include "common/settings/settings.h"
#include "edi/messages/message_type_list.h"
#include "edi/messages/vda/vda_data_message.h"

namespace qx5 {

/// Tells the type from the first record.
IdentifiedType IdentifyVDAMsgTypes(Stream& stream);

/// What a printout needs to know beside the message.
struct VdaTextContext {
    std::string_view partner; ///< its name
    int identity = 0;         ///< the position of our own address in `VDAPrf()`
};

/// What is fixed about one VDA message type.
struct VdaTypeInfo {
    std::string typeID;
    std::string shortName;
    std::string longName;
    TMessageActions allActions;
    TMessageActions inActions;
    TMessageActions outActions;
    std::string msgStructFileDE;
    std::string msgStructFileEN;
    MessageText (*getMessageText)(const TVDADataMessage&, const VdaTextContext&) = nullptr; ///< null without a text
    std::string iniSection = {}; ///< empty when it is the type ID
};

/// The base of all VDA message types, and the class of those that need nothing of their own.
class TMessageVDA : public IMessageType {
public:
    void Init(std::string_view typeID) override;

    std::string GetName() const override { return type_.longName; }
    std::string GetShortName() const override { return type_.shortName; }
    /// That of the operator's language, if it exists.
    std::string PreferredMsgStructFile() const override;
    std::string IniFileSectionName() const override;
    TMessageActions Actions(TMessageActionMode mode) const override;
    TMessageAutoProcessOptions AutoProcOptions(std::string_view partnerID) const override;

    std::optional<UniqueInfo> GetUniqueInfo(Stream& stream) override;
    void SkipMessage(Stream& stream) override;
    /// These three leave the stream's position, and throw when the structure file is missing.
    std::optional<MessageText> ToStrings(Stream& stream, std::string_view userData, int identity) override;
    bool Print(Stream& stream, std::string_view userData, int identity) override;
    bool PrintDlg(Stream& stream, std::string_view userData, int identity) override;

protected:
    virtual TFontInfo FontInfo() const;

    std::optional<TVDADataMessage> ReadMessage(Stream& stream) const;
    /// Prints on the current printer, as one job.
    bool PrintText(MessageText text, const TFontInfo& font, int copies) const;
    /// The setting "Copies" of the type's section.
    int Copies() const;
    /// Shows the print dialog, preset from the type's section. Gives the copies; none when it is cancelled.
    std::optional<int> AskForPrinter() const;

    VdaTypeInfo type_;

private:
    bool PrintMessage(Stream& stream, std::string_view userData, int identity, int copies);
};

/// A setting of a VDA section; `fallback` counts when it is neither stored nor declared.
template <typename T>
auto VdaSetting(std::string_view section, std::string_view key, const T& fallback) {
    return Settings().GetGlobalDef(std::string("EDI|VDA|").append(section).append("|").append(key), fallback);
}

void DefVdaSetting(std::string_view section, std::string_view key, SettingValue defaultValue);
/// Declares "Printer", "Paper", "Orientation" and "Bin".
void DefVdaPrinterSettings(std::string_view section);
/// Declares those, and what else the types of call-offs have.
void DefVdaCallOffSettings(std::string_view section);

/// Whether a comma text of key codes lets the partner through: an empty list, or no partner, always does.
bool ListAdmitsPartner(std::string_view keyCodes, std::string_view partnerID);
/// Whether a comma text holds the key code, or the name, of the partner with that name.
bool ListNamesPartner(std::string_view list, std::string_view partnerName);

} // namespace qx5
