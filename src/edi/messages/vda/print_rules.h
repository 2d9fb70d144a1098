#pragma once

#include "common/printing/text_printer.h"
#include "edi/messages/message_type.h"
#include "platform/error.h"

namespace qx5 {

/// The printer of a rule cannot be selected.
class EPrintRulesException : public Exception {
public:
    using Exception::Exception;
};

/// The printer and the own identity for messages in which a field has a certain value.
struct TPrintRule {
    std::string conditionField; ///< the name of a node
    std::string conditionValue;
    PrinterSettings printer;
    int identityNum = 0; ///< the `idNum` of an own address; 0 for the default one

    /// Makes the rule's printer the current one. Throws `EPrintRulesException`.
    void SetPrinterSettings() const;

    /// The identity as a position in `VDAPrf()`; 0 when it is gone.
    int GetIdentity() const;
    void SetIdentity(int position);

    std::string ToString() const;
    /// Throws for a malformed text.
    static TPrintRule FromString(std::string_view text);

    bool operator==(const TPrintRule&) const = default;
};

/// The print rules of one message type, as its section of the EDI settings holds them.
class TPrintRules {
public:
    explicit TPrintRules(std::string msgIniSection) : msgIniSection_(std::move(msgIniSection)) {}

    void Load();
    void Save() const;

    /// The first rule whose condition the message meets, else the default rule. The stream's position stays.
    const TPrintRule& MatchingRule(const IMessageType& msgType, Stream& stream) const;

    TPrintRule defaultRule;
    std::vector<TPrintRule> rules;

private:
    std::string Key(std::string_view name) const;

    std::string msgIniSection_;
};

} // namespace qx5
