#include "edi/convert/prefilter.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "edi/convert/persisted_variables.h"
#include "edi/convert/script_host.h"
#include "edi/convert/script_library.h"
#include "edi/model/definition_files.h"
#include "foundation/mem_file_stream.h"
#include "foundation/text.h"
#include "platform/folder_listing.h"
#include "script/host/compile.h"
#include "script/stream_object.h"

namespace qx5 {
namespace {

using script::Value;
using enum TScriptFilterResult;
using enum TDoFilterErrorMessageMode;

constexpr const char* kFilterFolder = "$MSGS$\\Filter";

const script::Library& FilterLibrary() {
    static const script::Library library = [] {
        auto result = script::Library::Extending(GeneralFunctions());
        result.Declare("const fiAbort = 0; fiUseInput = 1; fiUseOutput = 2; fiError = 3;"
                       "var ErrorText, Sourcename, Partner: String;");
        return result;
    }();
    return library;
}

std::optional<std::string> CheckDeclaration(const script::Routine& routine) {
    if (!SameText(routine.name, "Filter") || routine.Signature() == "(var TStream, var TStream, var Integer)")
        return std::nullopt;
    return WrongDeclarationText("Filter",
                                "procedure Filter( var InStream, outStream : TStream; var filterRes : Integer );");
}

std::shared_ptr<const script::Compilation> CompileFile(const Path& file) {
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    const Bytes text = ReadFile(file);
    return Scripts().Compiled("filter|" + text, [&] {
        const AnsiString source =
            text.starts_with(kUtf8Mark) ? ToAnsi(text.substr(kUtf8Mark.size())) : AnsiString(AsAnsi(text));
        return script::Compile(source, FilterLibrary(), {.mainBlockOptional = true, .checkRoutine = CheckDeclaration});
    });
}

/// Gives what the script has set `filterRes` to.
std::int64_t CallFilter(script::Instance& instance, const script::Routine& filter, Stream& input, Stream& output) {
    const script::StreamLoan in(instance.GetProgram(), input);
    const script::StreamLoan out(instance.GetProgram(), output);
    Value arguments[] = {in.Object(), out.Object(), Value::Integer(static_cast<int>(fiUseOutput))};
    instance.Call(filter, arguments);

    // `outStream` is a variable: the script may have put another stream into it.
    const std::int64_t result = arguments[2].AsInt();
    if (result == static_cast<int>(fiUseOutput) && arguments[1].AsObject() != out.Object().AsObject()) {
        Stream& other = script::StreamOf(arguments[1]);
        other.Seek(0);
        output.SetSize(0);
        output.Seek(0);
        CopyStream(other, output);
    }
    return result;
}

std::unique_ptr<Stream> CopyOf(Stream& input) {
    auto copy = std::make_unique<TMemFileStream>(input.Size());
    input.Seek(0);
    CopyStream(input, *copy);
    copy->Seek(0);
    return copy;
}

void ReportBlocked(const FilterRequest& request) {
    const std::string text = Format(TrEdi("Data blocked by filter \"%s\"."), request.filterName);
    if (request.msgMode == emUI)
        SysWatch().Error(text);
    else if (!request.ruleName.empty())
        SysWatch().Status(Format(TrEdi("Automation rule \"%s\": %s"), request.ruleName, text), kDetail);
    else
        SysWatch().Status(text, request.msgMode == emIncoming ? 0 : kDetail);
}

void ReportFailure(const std::string& text, const std::vector<TCompilerMessage>& messages) {
    if (messages.size() == 1)
        return SysWatch().ErrorFmt("%s: %s", text, messages.front().text);
    SysWatch().Error(text);
    for (const TCompilerMessage& message : messages)
        message.DoSysWatchMsg();
}

void Report(const FilterRequest& request, TScriptFilterResult result, const std::vector<TCompilerMessage>& messages) {
    const auto named = [&](const std::string& text) { return Format(text, request.filterName); };
    if (request.msgMode == emOnlyError && (result == fiUseInput || result == fiUseOutput))
        return;
    switch (result) {
    case fiAbort: return ReportBlocked(request);
    case fiUseInput: return SysWatch().Status(named(TrEdi("Data accepted by filter \"%s\".")), kDetail);
    case fiUseOutput: return SysWatch().Status(named(TrEdi("Data changed by filter \"%s\".")));
    case fiUserError:
        return ReportFailure(named(TrEdi("Executing filter \"%s\" returned an error as result")), messages);
    case fiCompilerError: return ReportFailure(named(TrEdi("Error compiling filter \"%s\"")), messages);
    default: return ReportFailure(named(TrEdi("Error executing filter \"%s\"")), messages);
    }
}

FilterOutcome RunRequest(const FilterRequest& request, Stream& input) {
    if (request.filterName.empty())
        return {fiUseOutput, request.copyFromFile ? CopyOf(input) : nullptr};

    TFilter filter(request.filterName);
    auto output = std::make_unique<TMemFileStream>();
    const TScriptFilterResult result = filter.Filter(input, *output, request.sourceName, request.partner);
    Report(request, result, filter.Messages());
    if (result == fiUseOutput)
        return {result, std::move(output)};
    if (result == fiUseInput && request.copyFromFile)
        return {fiUseOutput, CopyOf(input)};
    return {result};
}

} // namespace

FilterOutcome TFilter::DoFilter(const FilterRequest& request, Stream& input) {
    const std::int64_t position = input.Position();
    FilterOutcome outcome{fiFatalError};
    try {
        outcome = RunRequest(request, input);
    } catch (const std::exception& error) {
        SysWatch().ErrorWithStackDump(Format(TrEdi("Fatal error executing filter \"%s\": [%s] %s"), request.filterName,
                                             GradeTag(error), error.what()));
    }
    if (outcome.result != fiUseInput)
        input.Seek(position);
    return outcome;
}

TFilter::TFilter(std::string_view filterName, bool debug) : debug_(debug) {
    if (FileExists(filterName))
        fileName_ = filterName;
    else if (!filterName.empty())
        fileName_ = DefinitionPath(Format("%s\\%s.flt", kFilterFolder, filterName));
}

TScriptFilterResult TFilter::Filter(Stream& input, Stream& output, std::string_view sourceName,
                                    std::string_view partner) {
    input.Seek(0);
    messages_.clear();
    if (!FileExists(fileName_))
        return fileName_.empty() ? fiExecError : Fail(Format(TrEdi("Filter file \"%s\" not found."), fileName_));

    const auto compiled = CompileFile(fileName_);
    const script::Routine* filter = compiled->program ? compiled->program->FindRoutine("Filter") : nullptr;
    if (compiled->program && !filter)
        return Fail(TrEdi("Mandatory procedure \"Filter\" not found."));
    std::ranges::transform(compiled->messages, std::back_inserter(messages_),
                           filter ? TCompilerMessage::Short : TCompilerMessage::Long);
    if (!filter)
        return fiCompilerError;

    ScriptContext context;
    context.debug = debug_;
    script::Instance instance(compiled->program, Scripts().StopToken(), &context);
    instance.Global("Sourcename") = Value::String(ToAnsi(sourceName));
    instance.Global("Partner") = Value::String(ToAnsi(partner));
    LoadRegVars(instance);
    std::int64_t code = 0;
    try {
        code = CallFilter(instance, *filter, input, output);
    } catch (const script::ScriptError& error) {
        messages_.push_back({.text = EScriptException(error).what(), .position = error.Position()});
        return fiExecError;
    }
    SaveRegVars(instance);

    if (code < 0 || code > static_cast<int>(fiUserError))
        return Fail(Format(TrEdi("Illegal return value \"%s\""), std::to_string(code)));
    const auto result = static_cast<TScriptFilterResult>(code);
    if (const AnsiView text = instance.Global("ErrorText").AsString(); result == fiUserError && !text.empty())
        messages_.push_back({.text = ToUtf8(text)});
    (result == fiUseInput ? input : output).Seek(0);
    return result;
}

TScriptFilterResult TFilter::Fail(std::string text) {
    messages_.push_back({.text = std::move(text)});
    return fiExecError;
}

void TFilterCollection::ReloadFilters() {
    filterList_.clear();
    for (const std::string& name : DirContent(DefinitionPath(kFilterFolder), "*.flt"))
        filterList_.push_back(Path(name).stem());
}

std::string TFilterCollection::NoFilterCaption() {
    return "<" + TrEdi("no filter") + ">";
}

} // namespace qx5
