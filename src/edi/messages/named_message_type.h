#pragma once

#include "edi/messages/message_type.h"

namespace qx5 {

/// The base of the flat-file and XML types. Their data does not name its type, so the installation lists them by name,
/// each with its structure file and the fields that identify a message. They can only be sent.
class NamedMessageType : public IMessageType {
public:
    /// Throws when the list's file is missing.
    void Init(std::string_view typeID) override;

    std::string GetName() const override { return longName_; }
    std::string GetShortName() const override;
    std::string PreferredMsgStructFile() const override { return msgFile_; }
    std::string IniFileSectionName() const override { return type_; }
    TMessageActions Actions(TMessageActionMode mode) const override;
    TMessageAutoProcessOptions AutoProcOptions(std::string_view partnerID) const override;

    void SkipMessage(Stream&) override {}
    std::optional<MessageText> ToStrings(Stream&, std::string_view, int) override { return std::nullopt; }
    bool Print(Stream&, std::string_view, int) override { return false; }
    bool PrintDlg(Stream&, std::string_view, int) override { return false; }

protected:
    /// The names of the identifying fields; empty where the list gives none.
    struct FieldNames {
        AnsiString date;
        AnsiString custNo;
        AnsiString id1;
        AnsiString id2;
    };

    /// `typeClass` is the class ID of the type list.
    explicit NamedMessageType(std::string_view typeClass) : typeClass_(typeClass) {}

    const FieldNames& Fields() const { return fields_; }

private:
    std::string typeClass_;
    std::string type_;
    std::string msgFile_;
    std::string longName_;
    FieldNames fields_;
};

/// What follows the first "|" of a type ID; all of it when there is none.
std::string NameOfType(std::string_view typeID);

/// Whether a comma list has the partner's key code, followed by a pattern that the file's name, without its folder and
/// whatever its case, matches.
bool MatchesPartnerPattern(std::string_view commaList, std::string_view keyCode, std::string_view fileName);

} // namespace qx5
