#pragma once

#include "common/oplog/message_data.h"
#include "platform/ansi_string.h"
#include "platform/guid.h"
#include "script/error.h"

namespace qx5 {

/// A finding about a script, from compiling or running it.
struct TCompilerMessage {
    script::Message::Kind typ = script::Message::Kind::Error;
    std::string text;
    script::SourcePos position{};

    static TCompilerMessage Short(const script::Message& message);
    /// The text also names the kind and the place: "[Error] (3:7): …".
    static TCompilerMessage Long(const script::Message& message);

    /// The text, with its line and column where it has them.
    std::string ToString() const;
    /// Logs that as an error, a warning or a hint.
    void DoSysWatchMsg(MessageExtra extra = {}) const;
};

/// A script failed at run time. The text says how, in which routine, and at which line and column.
class EScriptException : public Exception {
public:
    explicit EScriptException(const script::ScriptError& error);

    script::SourcePos position;
};

/// The text for a declaration that is not the one which an entry point must have.
std::string WrongDeclarationText(std::string_view entryPoint, std::string_view required);

/// Lets the editor window that started a conversion show the target field that a log message is about.
struct TSWExtraData_Mapping : TSWExtraData {
    TSWExtraData_Mapping(const Guid& editor, AnsiView fieldName) : window(editor), field(fieldName) {}

    Guid window;
    AnsiString field;
};

/// The same for a place in the script's text.
struct TSWExtraData_Script : TSWExtraData {
    TSWExtraData_Script(const Guid& editor, int offset) : window(editor), editPos(offset) {}

    Guid window;
    int editPos;
};

/// These give nothing for an empty `window`.
MessageExtra MappingExtra(const Guid& window, AnsiView field);
MessageExtra ScriptExtra(const Guid& window, const script::SourcePos& position);

} // namespace qx5
