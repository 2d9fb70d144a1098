#pragma once

#include "edi/model/data_message.h"
#include "platform/error.h"
#include "platform/guid.h"

#include <optional>

namespace qx5 {

class Mapper;

/// The structure file of a converter's source is missing. The text is the file's name; nothing has been logged.
class EMsgConvMissingSourceDef : public Exception {
public:
    using Exception::Exception;
};

struct ConverterOptions {
    std::string destParams{}; ///< a comma text of "name=value" for the target's model
    std::string partnerID{};  ///< the partner's key code; each partner has its own increments
    bool debug = false;       ///< the script's `DebugMsg` writes to the log
    Guid debugContext{};      ///< of an editor window: log messages then say which field or script line they are about
};

/// Turns a message into one of another kind, in any syntax, by the rules and scripts of a converter file (.cnv).
///
/// The target keeps its data, so each message needs a new converter; that is cheap, because definition files and
/// compiled scripts are shared. An object belongs to one thread.
class TMessageConverter {
public:
    /// Throws `EMsgConvMissingSourceDef`, and `ESysWatchException` when the script does not compile.
    explicit TMessageConverter(const Path& convFile, ConverterOptions options = {});
    ~TMessageConverter();

    /// Converts the message at the position of `source`, which stays, and writes the result to `target`.
    /// False when it fails for a reason that has been logged. What it throws has not been logged: an endless
    /// RepeatFill, the failure of a "fill free" function, or `script::ScriptStopped` when the program is stopping.
    bool Execute(Stream& target, Stream& source);
    /// The same without the script's pre- and post-processing, giving the filled target in place of its text.
    /// After that the converter is of no further use.
    std::optional<TDataMessage> Execute_ENGDAT(Stream& source);

    /// The file name that the script has asked for in the last conversion; empty for none.
    const std::string& OutputFilename() const { return outputFilename_; }
    /// The message class of the target.
    const std::string& MsgClassID() const { return msgClassID_; }
    /// The description of the source's structure file.
    const std::string& ExtSrcDesc() const { return extSrcDesc_; }
    /// The source's structure file, relative to the definitions folder.
    const std::string& ExtSrcMsgFile() const { return extSrcMsgFile_; }
    /// What the target's structure needs besides itself, such as the flat-file definition it extends; empty for none.
    std::string GetTargetDependencies() const { return dest_ ? dest_->DataModel().GetDependencies() : std::string(); }

private:
    void UseSourceStructure(const std::string& name);
    bool Convert(Stream& source);
    bool WriteTarget(Stream& target);

    std::string fileName_;
    ConverterOptions options_;
    std::optional<TDataMessage> dest_;
    std::unique_ptr<Mapper> mapper_;
    std::string msgClassID_;
    std::string extSrcMsgFile_;
    std::string extSrcDesc_;
    std::string outputFilename_;
};

} // namespace qx5
