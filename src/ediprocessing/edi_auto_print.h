#pragma once

#include "automation/auto_rule.h"
#include "edi/messages/message_type.h"
#include "ediprocessing/edi_partner.h"
#include "platform/date_time.h"

#include <map>
#include <optional>
#include <string>

namespace qx5 {

struct TPrintRule;
class TMsgListItem;

/// The EDI module's printing of the messages that it takes in and sends, where their type and partner ask for it. A
/// machine without a printer, or a type without one chosen, is told once and again each hour, rather than with an
/// error for every message.
class EdiAutoPrint {
public:
    /// Prints one message with one of its type's classes, when that is due. `item` gets the print state.
    bool Print(IMessageType& msg, Stream& stream, TMsgListItem* item, TProcessingOptions procOpts, bool incoming,
               const EdiPartner& partner);

private:
    bool PrinterAvailable();
    bool PrinterChosen(const TPrintRule& rule, const std::string& typeName);

    std::optional<DateTime> noPrinterWarned_;               ///< when a missing printer was last reported
    std::map<std::string, DateTime> noPrinterChosenWarned_; ///< by message type, when it was last reported
};

} // namespace qx5
