#pragma once

#include "platform/error.h"

#include <string>
#include <string_view>

namespace qx5::script {

/// A place in a script's text. Row and column count from 1; row 0 means "nowhere".
struct SourcePos {
    int row = 0;
    int column = 0;
    int offset = 0; ///< characters before this place
};

/// A finding of the compiler.
struct Message {
    enum class Kind { Error, Warning, Hint };

    Kind kind = Kind::Error;
    std::string text;
    SourcePos position;
};

/// What went wrong in a running script. Scripts see it as `ExceptionType`, so the order is fixed.
enum class Fault {
    None,
    OutOfRange,
    DivideByZero,
    MathError,
    NilObject,
    TypeMismatch,
    OutOfMemory,
    StackOverflow,
    Custom,    ///< from `RaiseException`
    Exception, ///< from `raise` or from a routine of the host
};

/// A failure of a running script. A script can catch it; one that it does not catch reaches the host.
class ScriptError : public Exception {
public:
    ScriptError(Fault fault, const std::string& message);
    /// An exception object of the given class.
    ScriptError(std::string className, const std::string& message);

    Fault GetFault() const { return fault_; }
    /// The exception class that `on E: … do` goes by.
    const std::string& ClassName() const { return className_; }
    /// The statement that failed, and the routine that holds it (empty for the main block).
    const SourcePos& Position() const { return position_; }
    const std::string& RoutineName() const { return routineName_; }

    /// Records where the failure arose. The first place stays.
    void Locate(const SourcePos& position, std::string_view routineName);

private:
    Fault fault_;
    std::string className_;
    SourcePos position_;
    std::string routineName_;
};

/// Ends a script whose stop token was triggered. Scripts cannot catch it.
class ScriptStopped : public Exception {
public:
    ScriptStopped();
};

} // namespace qx5::script
