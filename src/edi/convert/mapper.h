#pragma once

#include "edi/convert/script_library.h"
#include "edi/model/data_model.h"
#include "platform/error.h"

#include <memory>
#include <optional>

namespace qx5 {

/// Ends a conversion quietly: the reason has been logged.
class EInternalConvException : public Exception {
public:
    EInternalConvException() : Exception("The conversion was ended.") {}
};

/// What scripts see as `ConverterStatus`.
enum class ConverterStatus { assigning = 1, filling = 2 };

/// Runs the scripts of one converter. `target` is always a field of the converter's message whose rule has been bound.
class Mapper {
public:
    virtual ~Mapper() = default;

    /// Sets up the variables for a conversion. False, and logged, when the script fails at that.
    virtual bool BeginConversion() = 0;
    /// Keeps the persisted variables of a conversion that has succeeded.
    virtual void FinishConversion() = 0;

    /// Each gives the data to go on with in place of `data`, or null. They leave the position of `data` alone.
    virtual std::unique_ptr<Stream> PreProcessData(Stream&) { return nullptr; }
    virtual std::unique_ptr<Stream> PostProcessData(Stream&) { return nullptr; }
    virtual bool HasPostProcessData() const { return false; }

    /// The messages behind the scripts' handles. Null takes one away.
    void SetSource(IDataModel* source) { context_.source = source; }
    void SetDest(IDataModel* dest) { context_.dest = dest; }
    virtual void SetConvStatus(ConverterStatus status) = 0;
    virtual AnsiString GetOutputFilename() = 0;

    /// Prepares the rule of a field. Gives the name of the source field that it takes, if it takes one.
    /// Throws `EInternalConvException` when the rule's script is missing or faulty.
    virtual std::optional<AnsiString> BindRule(Node* target) = 0;

    /// Whether the current value of `source` is to be assigned.
    virtual bool Check(Node* source, Node* target) = 0;
    /// Stores what the rule's script makes of that value; the script may change `repeatFill`.
    /// False when the rule has no script.
    virtual bool Map(Node* source, Node* target, bool& repeatFill) = 0;
    /// The value of a "fill free" rule; empty when there is none.
    virtual script::Value FillFree(Node* target) = 0;

    /// The error text for a RepeatFill that never ends. `calls` is the formatted count.
    virtual std::string EndlessLoopText(Node* source, std::span<Node* const> targets, const std::string& calls) = 0;

protected:
    ScriptContext context_;
};

} // namespace qx5
