/*
 * Runs one conversion from a source stream to a target message. The constructor reads the
 * converter file, checks that the source structure exists and picks the mapper by header version.
 * Convert then reads the source into a temporary message, lets AssignmentPass carry values over
 * and FillPass add the rest, both into dest_. Execute wraps this in the pre- and post-processing
 * hooks and writes the result, whereas Execute_ENGDAT skips the hooks and gives the target message
 * away. In both, FinishConversion runs only after these steps have succeeded.
 */
#include "edi/convert/message_converter.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "edi/convert/assignment_pass.h"
#include "edi/convert/fill_pass.h"
#include "edi/convert/global_script_mapper.h"
#include "edi/convert/rule_script_mapper.h"
#include "edi/messages/message_type_list.h"
#include "edi/model/definition_files.h"
#include "foundation/mem_file_stream.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "platform/scope_exit.h"

namespace qx5 {
namespace {

constexpr int kFirstGlobalScriptVersion = 4;

/// The one structure file that the rules of an older converter name.
std::string SourceFileOfRules(IDataModel& dest) {
    AnsiString found;
    // Rules that lack a file or a field are passed over. The first file found sets the expectation
    // and a differing one throws; without any, the result is empty.
    ForEachFieldBelow(dest, dest.GetRootNode(), [&](Node* field) {
        const auto* rule = dynamic_cast<TNodeSourceExtern*>(dest.GetNodeSource(field));
        if (!rule || rule->MsgFile().empty() || rule->Field().empty())
            return;
        if (!found.empty() && found != rule->MsgFile())
            throw Exception(Format(TrEdi("Wrong ExtSrc. Expected \"%s\", found \"%s\"."), found, rule->MsgFile()));
        found = rule->MsgFile();
    });
    return ToUtf8(found);
}

/// False when `step` fails; `failureText` is then logged with the exception's class and text.
bool RunProcessingStep(const char* failureText, const std::function<void()>& step) {
    // ScriptStopped is caught first and passed on, or the general handler could turn a stop into
    // an ordinary logged failure.
    try {
        step();
        return true;
    } catch (const script::ScriptStopped&) {
        throw;
    } catch (const std::exception& error) {
        LogFault(error, Format(TrEdi(failureText), GradeTag(error), error.what()));
        return false;
    }
}

auto KeepPosition(Stream& stream) {
    return ScopeExit([&stream, position = stream.Position()] { stream.Seek(position); });
}

} // namespace

// dest_ reads options_, and msgClassID_ reads dest_. Members are initialised in the order in which
// the class declares them, so that order must be kept.
TMessageConverter::TMessageConverter(const Path& convFile, ConverterOptions options)
    : fileName_(convFile.filename()), options_(std::move(options)),
      dest_(CreateDataMsg(convFile, {.lines = ParseCommaText(options_.destParams)})), msgClassID_(dest_->info.classID) {
    if (dest_->info.headerVersion < kFirstGlobalScriptVersion) {
        UseSourceStructure(SourceFileOfRules(dest_->DataModel()));
        mapper_ = std::make_unique<TScriptMapper>(dest_->globalVars);
        return;
    }
    UseSourceStructure(dest_->extSourceFile);
    auto mapper = std::make_unique<TScriptMapper2>(options_.debug);
    if (!mapper->CompileScript(dest_->globalScript, dest_->DataModel(), options_.debugContext))
        SysWatch().RaiseError(Format(TrEdi("Mapping script syntax error in conversion \"%s\""), fileName_));
    mapper_ = std::move(mapper);
}

TMessageConverter::~TMessageConverter() = default;

bool TMessageConverter::Execute(Stream& target, Stream& source) {
    const auto restore = KeepPosition(source);
    const auto operation = SysWatch().BeginOperation("MsgConv");
    std::unique_ptr<Stream> prepared;
    // The chain stops at the first step that fails, so nothing is written after a failed Convert.
    // The prepared stream is declared outside the lambda because Convert still reads it.
    const bool converted =
        mapper_->BeginConversion() &&
        RunProcessingStep(TrEdiNoop("Fatal error while executing script function PreProcessData: [%s] %s"),
                          [&] { prepared = mapper_->PreProcessData(source); }) &&
        Convert(prepared ? *prepared : source) && WriteTarget(target);
    if (converted)
        mapper_->FinishConversion();
    return converted;
}

std::optional<TDataMessage> TMessageConverter::Execute_ENGDAT(Stream& source) {
    const auto restore = KeepPosition(source);
    const auto operation = SysWatch().BeginOperation("MsgConv");
    if (!mapper_->BeginConversion() || !Convert(source))
        return std::nullopt;
    mapper_->FinishConversion();
    // The mapper still points into dest_, which goes to the caller here. Afterwards dest_ is empty
    // and Convert would throw std::bad_optional_access, so this converter cannot convert again.
    mapper_->SetDest(nullptr);
    return std::exchange(dest_, std::nullopt);
}

void TMessageConverter::UseSourceStructure(const std::string& name) {
    const Path file = StructurePath(name);
    if (!FileExists(file))
        throw EMsgConvMissingSourceDef(name);
    extSrcMsgFile_ = name;
    extSrcDesc_ = ReadMsgInfos(file).description;
}

bool TMessageConverter::Convert(Stream& source) {
    IDataModel& dest = dest_.value().DataModel();
    const bool usesGroups = MsgTypList().IdentifyMessageType(source).edifactUNG;
    const TDataMessage message = CreateDataMsg(StructurePath(extSrcMsgFile_), ReadingParams(usesGroups));
    if (!message.DataModel().ReadData(source))
        return false;

    mapper_->SetSource(&message.DataModel());
    // Declared after the message, so it runs before the message is destroyed and the mapper keeps
    // no dangling pointer.
    const ScopeExit forgetSource([this] { mapper_->SetSource(nullptr); });
    mapper_->SetDest(&dest);
    try {
        mapper_->SetConvStatus(ConverterStatus::assigning);
        AssignmentPass(message.DataModel(), dest, *mapper_, options_.debugContext).Run();
        // Read between the passes: a name that a script sets while filling is not picked up.
        outputFilename_ = ToUtf8(mapper_->GetOutputFilename());
        mapper_->SetConvStatus(ConverterStatus::filling);
        FillPass(dest, *mapper_, fileName_, options_.partnerID).Run();
        return true;
    } catch (const EInternalConvException&) {
        return false;
    }
}

bool TMessageConverter::WriteTarget(Stream& target) {
    if (!mapper_->HasPostProcessData())
        return dest_->DataModel().WriteData(target);

    TMemFileStream written;
    if (!dest_->DataModel().WriteData(written))
        return false;
    written.Seek(0);
    std::unique_ptr<Stream> processed;
    if (!RunProcessingStep(TrEdiNoop("Fatal error while executing script function PostProcessData: [%s] %s"),
                           [&] { processed = mapper_->PostProcessData(written); }))
        return false;
    // PostProcessData leaves the position alone, so the written data is still at its start when it
    // serves as the fallback. Up to here the target is untouched.
    CopyStream(processed ? *processed : written, target);
    return true;
}

} // namespace qx5
