/*
 * Compiles the one script of a converter and runs its functions for the rules of the target
 * message. CompileScript first gathers which functions the rules name and in what role, so that a
 * wrong declaration is reported while compiling, and then creates the instance that the other
 * methods use. BindRule looks up a rule's functions and keeps them by target node for Check and
 * Map, while FillFree looks its own up on each call. Call turns script errors into
 * EScriptException, which RunLogged logs and the rule methods let through.
 */
#include "edi/convert/global_script_mapper.h"

#include "common/oplog/sys_watch.h"
#include "edi/convert/field_values.h"
#include "edi/convert/persisted_variables.h"
#include "edi/convert/script_host.h"
#include "edi/convert/script_messages.h"
#include "foundation/mem_file_stream.h"
#include "foundation/text.h"
#include "platform/scope_exit.h"
#include "script/host/compile.h"
#include "script/stream_object.h"

#include <set>

namespace qx5 {
namespace {

using script::Routine;
using script::Value;

constexpr const char* kMapMissing =
    TrEdiNoop("Mapping function \"%s\" in assignment to field \"%s\" not found in script.");
constexpr const char* kCheckMissing =
    TrEdiNoop("Check function \"%s\" in assignment to field \"%s\" not found in script.");

// An entry point is checked only if the script has it. The signature is compared as text with what
// Signature() gives, so its spacing counts; the declaration is only shown in the error text.
struct EntryPoint {
    const char* name;
    const char* signature;
    const char* declaration;
};

constexpr EntryPoint kEntryPoints[] = {
    {"PreProcessData", "(TStream, TStream): Boolean",
     "function PreProcessData( InStream, OutStream : TStream ) : Boolean;"},
    {"PostProcessData", "(TStream, TStream): Boolean",
     "function PostProcessData( InStream, OutStream : TStream ) : Boolean;"},
    {"OnInitialization", "()", "procedure OnInitialization();"},
    {"OnFinalization", "()", "procedure OnFinalization();"},
};

/// What a rule uses a function for.
enum class Role { map, check, freeMap, freeCheck };

struct RoleDemand {
    const char* signature;
    const char* complaint;
};

/// In the order of `Role`.
constexpr RoleDemand kRoleDemands[] = {
    {"(String, String, Variant): Variant",
     TrEdiNoop(
         "'%s' is used as mapping function (external) but doesn't match required declaration 'function ( DestID : String; SourceID : String; Input : Variant ) : Variant'.")},
    {"(String, String, Variant): Boolean",
     TrEdiNoop(
         "'%s' is used as check function (external) but doesn't match required declaration 'function ( DestID : String; SourceID : String; Input : Variant ) : Boolean;'.")},
    {"(String): Variant",
     TrEdiNoop(
         "'%s' is used as mapping function (fill free) but doesn't match required declaration 'function ( DestID : String ) : Variant;'.")},
    {"(String): Boolean",
     TrEdiNoop(
         "'%s' is used as check function (fill free) but doesn't match required declaration 'function ( DestID : String ) : Boolean;'.")},
};

/// Roles with the upper-case names of the functions that play them.
using FunctionUses = std::set<std::pair<Role, std::string>>;

FunctionUses UsesOf(IDataModel& target) {
    FunctionUses uses;
    const auto add = [&](Role role, AnsiView name) { uses.emplace(role, UpperCase(AsBytes(name))); };
    ForEachFieldBelow(target, target.GetRootNode(), [&](Node* field) {
        if (const auto* rule = dynamic_cast<TNodeSourceExtern2*>(target.GetNodeSource(field))) {
            add(Role::map, rule->MapFunc());
            add(Role::check, rule->CheckFunc());
        } else if (const auto* free = dynamic_cast<TNodeSourceFillFree2*>(target.GetNodeSource(field))) {
            add(Role::freeMap, free->MapFunc());
            add(Role::freeCheck, free->CheckFunc());
        }
    });
    return uses;
}

// Gives the complaint about a routine, or nothing when its declaration is accepted. Every role is
// checked and the four signatures differ, so no function can play two roles: one used for both
// mapping and checking would have to return a Variant and a Boolean.
std::optional<std::string> CheckDeclaration(const Routine& routine, const FunctionUses& uses) {
    const std::string signature = routine.Signature();
    for (const EntryPoint& entry : kEntryPoints) {
        if (SameText(routine.name, entry.name) && signature != entry.signature)
            return WrongDeclarationText(entry.name, entry.declaration);
    }
    for (const auto& [role, name] : uses) {
        const RoleDemand& demand = kRoleDemands[static_cast<int>(role)];
        if (SameText(routine.name, name) && signature != demand.signature)
            return Format(TrEdi(demand.complaint), routine.name);
    }
    return std::nullopt;
}

const script::Library& GlobalScriptLibrary() {
    static const script::Library library = [] {
        auto result = script::Library::Extending(MessageFunctions());
        // Global() looks these variables up by name in CompileScript, SetConvStatus and
        // GetOutputFilename, so a name changed here must be changed there too.
        result.Declare("var ConverterStatus, Dest, Source: Integer; OutputFilename: String; RepeatFill: Boolean;");
        return result;
    }();
    return library;
}

} // namespace

bool TScriptMapper2::CompileScript(AnsiView source, IDataModel& target, const Guid& editor) {
    const FunctionUses uses = UsesOf(target);
    // The key has to hold everything that the result depends on. The same source can pass for one
    // set of rules and fail for another, so the uses go in as well as the text. Each name is
    // preceded by its length, which keeps neighbouring parts apart: ABC in the role map gives
    // |0|3|ABC.
    std::string key = "global";
    for (const auto& [role, name] : uses)
        key += Format("|%d|%d|", role, name.size()) + name;
    key.append("\n").append(AsBytes(source));

    const auto compiled = Scripts().Compiled(key, [&] {
        return script::Compile(source, GlobalScriptLibrary(), {.checkRoutine = [&](const Routine& routine) {
                                   return CheckDeclaration(routine, uses);
                               }});
    });
    for (const script::Message& message : compiled->messages)
        TCompilerMessage::Short(message).DoSysWatchMsg(ScriptExtra(editor, message.position));
    if (!compiled->program)
        return false;
    // A second successful call replaces the instance, and repeatFill_ would then point into the
    // destroyed one, so the two are set together.
    script_.emplace(compiled->program, Scripts().StopToken(), &context_);
    repeatFill_ = &script_->Global("RepeatFill");
    return true;
}

bool TScriptMapper2::BeginConversion() {
    // The stored values are loaded first so that OnInitialization and the main block can already
    // use them. The main block is skipped if OnInitialization fails; a script without
    // OnInitialization counts as having passed it.
    LoadRegVars(*script_);
    return RunLogged(Find("OnInitialization")) && RunLogged(&script_->GetProgram().MainBlock());
}

void TScriptMapper2::FinishConversion() {
    // The result is not looked at: a failure is logged, and the variables are saved all the same.
    // Saving comes last so that it includes what OnFinalization changed.
    RunLogged(Find("OnFinalization"));
    SaveRegVars(*script_);
}

void TScriptMapper2::SetConvStatus(ConverterStatus status) {
    script_->Global("ConverterStatus").SetInt(static_cast<int>(status));
    if (status == ConverterStatus::assigning) {
        script_->Global("Source").SetInt(ScriptContext::kSourceHandle);
        script_->Global("Dest").SetInt(ScriptContext::kDestHandle);
    }
}

std::optional<AnsiString> TScriptMapper2::BindRule(Node* target) {
    const auto* rule = dynamic_cast<TNodeSourceExtern2*>(context_.dest->GetNodeSource(target));
    if (!rule)
        return std::nullopt;
    // Names are resolved and both ID arguments built once here, so that Check and Map need only a
    // node lookup for each value. A rule of another kind has returned above and gets no entry.
    rules_[target] = {.map = FindRuleFunction(rule->MapFunc(), kMapMissing, rule->Field()),
                      .check = FindRuleFunction(rule->CheckFunc(), kCheckMissing, rule->Field()),
                      .destID = Value::String(context_.dest->GetFieldname(target)),
                      .sourceID = Value::String(rule->Field())};
    return rule->Field();
}

bool TScriptMapper2::Check(Node* source, Node* target) {
    // Needs an earlier BindRule for the target, as at() throws std::out_of_range for an unknown
    // node.
    const BoundRule& rule = rules_.at(target);
    return !rule.check || CallWithInput(*rule.check, rule, source).AsBool();
}

bool TScriptMapper2::Map(Node* source, Node* target, bool& repeatFill) {
    const BoundRule& rule = rules_.at(target);
    if (!rule.map)
        return false;
    // The script's variable carries the flag both ways. It starts with the caller's value, so a
    // function that does not touch it hands the same value back. If the function throws, nothing
    // is stored and the caller's flag stays as it was.
    repeatFill_->SetInt(repeatFill);
    StoreVariant(*context_.dest, target, CallWithInput(*rule.map, rule, source));
    repeatFill = repeatFill_->AsBool();
    return true;
}

// Gives an empty value for a rule of another kind, for a check that returns false and for a rule
// without a mapping function. The mapping function is looked up only after the check has passed,
// so a missing one goes unreported until then.
Value TScriptMapper2::FillFree(Node* target) {
    const auto* rule = dynamic_cast<TNodeSourceFillFree2*>(context_.dest->GetNodeSource(target));
    if (!rule)
        return {};
    const AnsiString name = context_.dest->GetFieldname(target);
    Value destID[] = {Value::String(name)};
    const Routine* check = FindRuleFunction(rule->CheckFunc(), kCheckMissing, name);
    if (check && !Call(*check, destID).AsBool())
        return {};
    const Routine* map = FindRuleFunction(rule->MapFunc(), kMapMissing, name);
    return map ? Call(*map, destID) : Value();
}

std::string TScriptMapper2::EndlessLoopText(Node* source, std::span<Node* const> targets, const std::string& calls) {
    if (targets.size() == 1) {
        const auto& rule = dynamic_cast<TNodeSourceExtern2&>(*context_.dest->GetNodeSource(targets.front()));
        return Format(TrEdi("Infinite RepeatFill loop detected in \"%s\". Aborted after %s calls."), rule.MapFunc(),
                      calls);
    }
    return Format(
        TrEdi("Infinite RepeatFill loop detected on assinging source value from \"%s\". Aborted after %s calls."),
        context_.source->GetNodeShortName(source), calls);
}

/// Null for an empty name.
const Routine* TScriptMapper2::FindRuleFunction(AnsiView name, const char* missingText, AnsiView field) const {
    const Routine* routine = Find(AsBytes(name));
    // An empty name means a rule without a function and passes. A name that the script lacks is
    // logged here, because Convert ends on EInternalConvException without logging anything.
    if (!routine && !name.empty()) {
        SysWatch().ErrorFmt(TrEdi(missingText), name, field);
        throw EInternalConvException();
    }
    return routine;
}

Value TScriptMapper2::Call(const Routine& routine, std::span<Value> arguments) {
    try {
        return script_->Call(routine, arguments);
    } catch (const script::ScriptError& error) {
        throw EScriptException(error);
    }
}

Value TScriptMapper2::CallWithInput(const Routine& routine, const BoundRule& rule, Node* source) {
    Value arguments[] = {rule.destID, rule.sourceID, FieldToVariant(*context_.source, source)};
    return Call(routine, arguments);
}

/// Runs a routine that the script need not have. False when it fails.
bool TScriptMapper2::RunLogged(const Routine* routine) {
    try {
        if (routine)
            Call(*routine);
        return true;
    } catch (const EScriptException& error) {
        SysWatch().Error(error.what());
        return false;
    }
}

std::unique_ptr<Stream> TScriptMapper2::ProcessData(const char* entryPoint, Stream& data) {
    const Routine* routine = Find(entryPoint);
    if (!routine)
        return nullptr;
    // Runs on every way out, also when the script throws, so that the caller can fall back to the
    // same data from the same position.
    const ScopeExit restore([&data, position = data.Position()] { data.Seek(position); });
    auto output = std::make_unique<TMemFileStream>();
    const script::StreamLoan in(script_->GetProgram(), data);
    const script::StreamLoan out(script_->GetProgram(), *output);
    Value streams[] = {in.Object(), out.Object()};
    if (!Call(*routine, streams).AsBool()) {
        if (context_.debug)
            SysWatch().Status(Format(TrEdi("%s returned false, using unmodified data"), entryPoint), kDetail);
        return nullptr;
    }

    output->Seek(0);
    SysWatch().Status(Format(TrEdi("Data modified by %s script function"), entryPoint), kDetail);
    // An empty output still replaces the data; to keep the unmodified data the function has to
    // return false.
    if (output->Size() == 0)
        SysWatch().Warning(Format(TrEdi("Output of script function %s is emtpy"), entryPoint));
    return output;
}

} // namespace qx5
