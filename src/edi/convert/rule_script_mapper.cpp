#include "edi/convert/rule_script_mapper.h"

#include "common/oplog/sys_watch.h"
#include "edi/convert/field_values.h"
#include "edi/convert/script_host.h"
#include "edi/convert/script_messages.h"
#include "foundation/text.h"
#include "script/host/compile.h"

namespace qx5 {
namespace {

using script::Instance;
using script::Routine;
using script::Value;

const script::Library& RuleLibrary() {
    static const script::Library library = [] {
        auto result = script::Library::Extending(MessageFunctions());
        result.Declare("var Input, Output: Variant; Source, Dest, CallCount, ConverterStatus: Integer;"
                       "    RepeatFill, CheckResult: Boolean; OutputFilename: String;");
        return result;
    }();
    return library;
}

/// The converter's declared variables follow those of the library.
Value& Declared(Instance& instance, std::size_t index) {
    return instance.Global(*instance.GetProgram().Globals()[RuleLibrary().GetDeclarations()->Globals().size() + index]);
}

std::optional<std::string> CheckDeclaration(const Routine& routine) {
    for (const char* name : {"DoMap", "DoCheck"}) {
        if (SameText(routine.name, name) && !routine.parameters.empty())
            return WrongDeclarationText(name, Format("procedure %s;", name));
    }
    return std::nullopt;
}

} // namespace

bool TScriptMapper::BeginConversion() {
    variables_ = ParseGlobalVars(declarations_).variables;
    return true;
}

std::optional<AnsiString> TScriptMapper::BindRule(Node* target) {
    const TNodeSource* rule = context_.dest->GetNodeSource(target);
    if (const auto* free = dynamic_cast<const TNodeSourceFillFree*>(rule))
        Compile(target, free->MapFun());
    const auto* external = dynamic_cast<const TNodeSourceExtern*>(rule);
    if (!external)
        return std::nullopt;
    Compile(target, external->MapFunc());
    return external->Field();
}

bool TScriptMapper::Check(Node* source, Node* target) {
    const auto rule = scripts_.find(target);
    if (rule == scripts_.end())
        return true;
    Instance& instance = *rule->second.instance;
    const Routine* doCheck = instance.GetProgram().FindRoutine("DoCheck");
    if (!doCheck)
        return true;
    Prepare(instance, source);
    instance.Global("CheckResult").SetInt(true);
    return Run(instance, *doCheck) && instance.Global("CheckResult").AsBool();
}

bool TScriptMapper::Map(Node* source, Node* target, bool& repeatFill) {
    const auto rule = scripts_.find(target);
    if (rule == scripts_.end())
        return false;
    if (const std::optional<Value> output = RunDoMap(rule->second, source)) {
        StoreVariant(*context_.dest, target, *output);
        if (rule->second.instance->GetProgram().FindRoutine("DoMap"))
            repeatFill = rule->second.instance->Global("RepeatFill").AsBool();
    } else {
        context_.dest->SetFieldData(target, {});
    }
    return true;
}

Value TScriptMapper::FillFree(Node* target) {
    const auto rule = scripts_.find(target);
    if (rule == scripts_.end() || !Check(nullptr, target))
        return {};
    return RunDoMap(rule->second, nullptr).value_or(Value());
}

std::string TScriptMapper::EndlessLoopText(Node*, std::span<Node* const>, const std::string& calls) {
    return Format(TrEdi("Infinite RepeatFill loop detected. Aborted after %s calls."), calls);
}

/// `lines` is the script as a comma text.
void TScriptMapper::Compile(Node* target, AnsiView lines) {
    const AnsiString source = JoinLines(ParseCommaText(lines));
    if (IsBlank(source) || scripts_.contains(target))
        return;
    const std::string key =
        Format("rule|%d|", declarations_.size()).append(AsBytes(declarations_)).append(AsBytes(source));
    const auto compiled = Scripts().Compiled(key, [&] {
        return script::Compile(source, BuildLibrary(),
                               {.mainBlockOptional = true,
                                .acceptUnits = false,
                                .acceptRegistry = false,
                                .checkRoutine = CheckDeclaration});
    });
    if (!compiled->program) {
        const auto operation = SysWatch().BeginOperation("Script");
        for (const script::Message& message : compiled->messages)
            SysWatch().ErrorFmt("%s%d (%s)", TCompilerMessage::Long(message).text, message.position.offset, source);
        throw EInternalConvException();
    }
    scripts_[target].instance = std::make_unique<Instance>(compiled->program, Scripts().StopToken(), &context_);
}

script::Library TScriptMapper::BuildLibrary() const {
    auto library = script::Library::Extending(RuleLibrary());
    for (const TScriptGlobalVar& variable : variables_)
        library.AddVariable(variable.name, *variable.type);
    return library;
}

/// `source` is null for a "fill free" rule.
void TScriptMapper::Prepare(Instance& instance, Node* source) {
    instance.Reset();
    for (std::size_t i = 0; i < variables_.size(); ++i)
        Declared(instance, i) = variables_[i].value;
    instance.Global("Dest").SetInt(ScriptContext::kDestHandle);
    instance.Global("ConverterStatus").SetInt(static_cast<int>(status_));
    if (source) {
        instance.Global("Source").SetInt(ScriptContext::kSourceHandle);
        const Value input = FieldToVariant(*context_.source, source);
        const bool plainReal = input.GetKind() == Value::Kind::Currency || input.GetKind() == Value::Kind::DateTime;
        instance.Global("Input") = plainReal ? Value::Real(input.AsReal()) : input;
    }
}

/// False when the script fails. The declared variables keep what it has put into them either way.
bool TScriptMapper::Run(Instance& instance, const Routine& procedure) {
    bool succeeded = true;
    try {
        instance.Call(procedure);
    } catch (const script::ScriptError& error) {
        SysWatch().Error(std::string("ScriptMapper Runtime-Error: ") + error.what());
        succeeded = false;
    }
    for (std::size_t i = 0; i < variables_.size(); ++i)
        variables_[i].value = Declared(instance, i);
    return succeeded;
}

/// None when the script fails; an empty value when it has no `DoMap`.
std::optional<Value> TScriptMapper::RunDoMap(RuleScript& rule, Node* source) {
    Instance& instance = *rule.instance;
    const Routine* doMap = instance.GetProgram().FindRoutine("DoMap");
    if (!doMap)
        return Value();
    Prepare(instance, source);
    instance.Global("Output") = Value::Integer(0);
    instance.Global("OutputFilename") = Value::String(outputFilename_);
    instance.Global("CallCount").SetInt(++rule.callCount);
    if (!Run(instance, *doMap))
        return std::nullopt;
    outputFilename_ = instance.Global("OutputFilename").AsString();
    return instance.Global("Output");
}

} // namespace qx5
