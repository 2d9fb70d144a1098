#pragma once

#include "platform/ansi_string.h"
#include "platform/enum_set.h"
#include "platform/stream.h"

#include <optional>
#include <vector>

namespace qx5 {

enum class TMessageAction { maView, maPrint, maSkip, maSend };
using TMessageActions = EnumSet<TMessageAction>;

enum class TMessageActionMode { mamUndef, mamIncoming, mamOutgoing };

/// What automatic processing does with a message.
struct TMessageAutoProcessOptions {
    bool print = false;
    bool send = false;

    bool operator==(const TMessageAutoProcessOptions&) const = default;
};

/// The fields that tell one message from all others in the archive.
struct UniqueInfo {
    AnsiString date; ///< YYMMDD
    AnsiString custNo;
    AnsiString id1;
    AnsiString id2;
    AnsiString type;

    bool operator==(const UniqueInfo&) const = default;
};

/// A message as people read it, in a fixed-pitch font.
struct MessageText {
    std::vector<std::string> lines;
    std::string header;
    std::string footer;
};

/// One kind of business message within a syntax: an EDIFACT ORDERS of some release, a VDA 4913, a named flat file.
/// The streams hold one message from their position on. `identity` selects one of our own VDA identities.
class IMessageType {
public:
    virtual ~IMessageType() = default;

    /// Binds a new object to its type, before anything else is called.
    virtual void Init(std::string_view typeID) = 0;

    virtual std::string GetName() const = 0;
    virtual std::string GetShortName() const = 0;
    /// The name of the structure file, in "$MSGS$", that fits the type.
    virtual std::string PreferredMsgStructFile() const = 0;
    /// The type's section in the settings area "EDI".
    virtual std::string IniFileSectionName() const = 0;

    /// The actions offered for incoming or outgoing messages; for `mamUndef` every action of the type.
    virtual TMessageActions Actions(TMessageActionMode mode) const = 0;
    virtual TMessageAutoProcessOptions AutoProcOptions(std::string_view partnerID) const = 0;

    virtual std::optional<UniqueInfo> GetUniqueInfo(Stream& stream) = 0;
    /// Moves the stream past one message.
    virtual void SkipMessage(Stream& stream) = 0;
    /// None when the message cannot be read, or the type has no text.
    virtual std::optional<MessageText> ToStrings(Stream& stream, std::string_view userData, int identity) = 0;
    virtual bool Print(Stream& stream, std::string_view userData, int identity) = 0;
    /// Prints after a printer dialog.
    virtual bool PrintDlg(Stream& stream, std::string_view userData, int identity) = 0;
};

/// The settings "Print" (on by default) and "Send" (off) of a type's section.
TMessageAutoProcessOptions ReadAutoProcOptions(std::string_view section);
/// The setting "Copies" of a type's section.
int ReadPrintCopies(std::string_view section);

} // namespace qx5
