/*
 * Turns what the script engine finds, while compiling or running, into text for the operator and
 * entries in the system log. A script message becomes a `TCompilerMessage`, which keeps kind and
 * position beside the text, so that the kind can pick the log level later. A run-time error
 * becomes an exception with a complete text and the position as a separate value. Extras tie a log
 * entry to an editor window.
 */
#include "edi/convert/script_messages.h"

#include "common/oplog/sys_watch.h"

namespace qx5 {
namespace {

using Kind = script::Message::Kind;

std::string RuntimeErrorText(const script::ScriptError& error) {
    const std::string what = error.GetFault() == script::Fault::Exception
                                 ? Format(TrEdi("Script exception [%s] \"%s\""), error.ClassName(), error.what())
                                 : Format(TrEdi("Script error \"%s\""), error.what());
    const std::string where = Format(TrEdi("in line %d, column %d"), error.Position().row, error.Position().column);
    if (error.RoutineName().empty())
        return Format("%s %s", what, where);
    return Format(TrEdi("%s in \"%s\" %s"), what, error.RoutineName(), where);
}

} // namespace

TCompilerMessage TCompilerMessage::Short(const script::Message& message) {
    return {message.kind, message.text, message.position};
}

TCompilerMessage TCompilerMessage::Long(const script::Message& message) {
    const char* kind = message.kind == Kind::Error ? "Error" : message.kind == Kind::Warning ? "Warning" : "Hint";
    const script::SourcePos& position = message.position;
    return {message.kind, Format("[%s] (%d:%d): %s", kind, position.row, position.column, message.text), position};
}

std::string TCompilerMessage::ToString() const {
    // Row 0 stands for a finding without a place, so no line and column are added.
    if (position.row == 0)
        return text;
    return Format(TrEdi("\"%s\" in line %d, column %d."), text, position.row, position.column);
}

void TCompilerMessage::DoSysWatchMsg(MessageExtra extra) const {
    switch (typ) {
    case Kind::Error: return SysWatch().Error(ToString(), 0, std::move(extra));
    case Kind::Warning: return SysWatch().Warning(ToString(), 0, std::move(extra));
    case Kind::Hint: return SysWatch().Hint(ToString(), 0, std::move(extra));
    }
}

EScriptException::EScriptException(const script::ScriptError& error)
    : Exception(RuntimeErrorText(error)), position(error.Position()) {}

std::string WrongDeclarationText(std::string_view entryPoint, std::string_view required) {
    return Format(TrEdi("Declaration of %s doesn't match required declaration '%s'."), entryPoint, required);
}

MessageExtra MappingExtra(const Guid& window, AnsiView field) {
    // An empty window gives a null extra, and the message is logged without a link to an editor.
    return window.IsEmpty() ? MessageExtra() : std::make_shared<const TSWExtraData_Mapping>(window, field);
}

MessageExtra ScriptExtra(const Guid& window, const script::SourcePos& position) {
    return window.IsEmpty() ? MessageExtra() : std::make_shared<const TSWExtraData_Script>(window, position.offset);
}

} // namespace qx5
