/*
 * Imports files from the folders of the import rules and sends the resulting messages to partners.
 * A timer tick collects the files, offers each to the matching rules in order, and the first rule
 * that does not ignore it decides its fate. The data then runs through character conversion,
 * filter, default XML and conversion, is archived and listed in the outbox, and is written to the
 * partner's outgoing folder with a send job. Later reports about the file find the outbox entry by
 * the file's id and update its state. Files that must not be tried again at each tick are
 * remembered in rejectedFiles_, which the tick and the rule changes clear.
 */
#include "automation/automation_manager.h"

#include "automation/rule_validity.h"
#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "edi/convert/message_converter.h"
#include "edi/convert/prefilter.h"
#include "edi/flatfile/flatfile_header.h"
#include "edi/messages/message_container.h"
#include "edi/model/data_message.h"
#include "edi/model/definition_files.h"
#include "edi/model/generic_xml/data_model_to_xml.h"
#include "edi/model/msg_infos.h"
#include "edi/xml/proc_instr.h"
#include "ediprocessing/edi_auto_convert.h"
#include "ediprocessing/edi_settings.h"
#include "ediprocessing/target_names.h"
#include "filterengine/filters/ebcdic.h"
#include "filterengine/flags/ext_file_info.h"
#include "foundation/dates.h"
#include "foundation/mem_file_stream.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "platform/text_match.h"
#include "platform/xml/xml_parse_error.h"

namespace qx5 {
namespace {

// Upper limit of files opened in one timer tick. What is left stays in its folder and is collected
// again: 25 files take three ticks of 10, 10 and 5 when each is moved away after its import.
constexpr std::size_t kFilesPerTick = 10;

bool IsImportRule(TAutoRule& rule) {
    return rule.GetRuleType() == TAutoRuleType::arEDIImport && rule.active && Validate(rule).Empty();
}

Path SourceFolder(const TAutoRule& rule) {
    return DirMan().Decode(rule.sourceDir);
}

// Needed because the files of all rules are merged into one set: a file found through one rule is
// offered only to rules whose folder is exactly its parent and whose mask fits.
bool RuleMatches(const TAutoRule& rule, const Path& file) {
    return file.parent_path() == SourceFolder(rule) && MatchesMask(file.filename().native(), rule.sourceMask);
}

/// The name of a message in the partner's outgoing folder: its own, made safe, or one after its id; with the id
/// behind it when a file of that name waits there already.
std::string OutgoingName(const Path& outgoing, const std::string& fileName, TGPID fileGPID) {
    std::string name = fileName.empty() ? Format("msg%s.tmp", GPIDToString(fileGPID)) : BareOutsideName(fileName);
    // The prepare folder counts too, since a file of that name may still be waiting there. A
    // second "order.edi" becomes "order.edi~" followed by the id of the file.
    if (FileExists(outgoing / name) || FileExists(outgoing / kPrepareFolder / name)) {
        const std::string renamed = name + "~" + GPIDToString(fileGPID);
        SysWatch().Hint(Format(Tr("The file \"%s\" already exists. Renaming new file \"%s\"."),
                               (outgoing / name).native(), renamed));
        name = renamed;
    }
    return name;
}

/// Writes the message without the marks that identified its type, and gives its size. It is written under a
/// hidden name and published whole, so that no job or poller sees half of it. `stream` is left at 0. Only an XML
/// document that carries the instruction is held in memory, as the document it is; other data is copied as it is
/// read.
std::int64_t WriteOutgoing(Stream& stream, const Path& target) {
    const ScopeExit rewind([&] { stream.Seek(0); });
    stream.Seek(0);
    std::optional<MemoryStream> unmarked = WithoutProcInstr(stream);
    // From here on the code reads whichever stream applies; the caller's stream is used directly
    // when there was no instruction to take out.
    Stream& data = unmarked ? *unmarked : stream;
    data.Seek(0);
    // Leaves the position behind an internal header if there is one, so the copy below starts with
    // the message itself.
    IdentifyAndSkipFlatFileHeader(data);
    const Path hidden = HiddenTempName(target.parent_path());
    std::int64_t bytes = 0;
    {
        TFileStreamEx file(hidden, FileMode::CreateNew);
        bytes = CopyStream(data, file);
        // The content is flushed to disk before the rename makes it visible under its final name.
        file.Sync();
    }
    // OutgoingName looked for a free name earlier, but another file may have taken it since. That
    // file is kept, the hidden one is removed, and the exception becomes a failed send in
    // SendMessageWith.
    if (!MoveFileNoReplace(hidden, target)) {
        DeleteFile(hidden);
        throw Exception(Format(Tr("The file \"%s\" appeared while it was written."), target.native()));
    }
    return bytes;
}

// The steps of an import rule, in their order. Each reads the data from its start and hands on what it made in a
// stream of its own, in memory while it is small and in a temporary file beyond, so that no step holds a large file.

using ImportResult = TEDIAutoConvert::TImportStreamResult;
/// How a step ends the import early; none goes on.
using Stop = std::optional<ImportResult>;

/// The data of an import as the steps pass it on: the file's own stream at first, then what each step made of it.
class ImportData {
public:
    // The file's stream is only borrowed and must outlive this object; AutoImport closes it after
    // the steps are done.
    explicit ImportData(Stream& file) : current_(&file) {}

    /// At its start.
    Stream& Get() {
        // Rewinds on each call, so a step need not care how far the one before it has read.
        current_->Seek(0);
        return *current_;
    }
    // Frees the stream of the previous step, so a reference taken from Get earlier must not be
    // used after this call. Steps therefore finish reading before they replace. The new stream
    // must not be null.
    void Replace(std::unique_ptr<Stream> next) {
        owned_ = std::move(next);
        current_ = owned_.get();
    }

    std::string scriptName; ///< the name that the conversion's script chose for its output

private:
    // Points to the borrowed file stream until the first Replace, then to owned_.
    Stream* current_;
    std::unique_ptr<Stream> owned_;
};

void FromEbcdic(ImportData& data) {
    Stream& source = data.Get();
    auto converted = std::make_unique<TMemFileStream>(source.Size());
    GermanEbcdicToAnsiStream(source, *converted, false);
    data.Replace(std::move(converted));
}

struct Prefiltered {
    Stop stop;
    bool changed = false; ///< the filter passed other data in the file's place
};

Prefiltered Prefilter(ImportData& data, const TAutoRule& rule, const Path& fileName, const std::string& partner) {
    // Without a filter the rule takes the data as it is: no stop and no change.
    if (rule.sourceFilter.empty())
        return {};
    FilterOutcome outcome = TFilter::DoFilter({.filterName = rule.sourceFilter,
                                               .sourceName = fileName.native(),
                                               .partner = partner,
                                               .msgMode = TDoFilterErrorMessageMode::emOnlyError,
                                               .ruleName = rule.GetAlias()},
                                              data.Get());
    // An abort means that this rule does not want the file. The result isrIgnore makes ImportFile
    // try the next matching rule, while any other refusal is an error that ends the import of the
    // file.
    if (outcome.result == TScriptFilterResult::fiAbort)
        return {ImportResult::isrIgnore};
    if (!outcome.Passes())
        return {ImportResult::isrError};
    // A filter that passes without output leaves the data untouched, and the log then says
    // accepted instead of changed.
    const bool changed = outcome.output != nullptr;
    if (changed)
        data.Replace(std::move(outcome.output));
    return {.changed = changed};
}

// Called after the filter, so a rule that ignored the file is not logged as applied, although the
// character conversion it reports has happened before.
void TellRuleApplied(const TAutoRule& rule, const Path& fileName, bool ebcdic, bool changed) {
    SysWatch().CurrentOperation()->SetKeyCode(rule.targetKeyCode);
    SysWatch().Status(Format(Tr("Applying import rule \"%s\" to file \"%s\""), rule.GetAlias(), fileName.native()));
    if (ebcdic)
        SysWatch().Status(Tr("Data converted from EBCDIC to ASCII."));
    if (!rule.sourceFilter.empty() && changed)
        SysWatch().Status(Format(TrEdi("Data changed by filter \"%s\"."), rule.sourceFilter));
    else if (!rule.sourceFilter.empty())
        SysWatch().Status(Format(TrEdi("Data accepted by filter \"%s\"."), rule.sourceFilter), 1);
}

/// A message in the default XML form becomes one in its own format.
Stop FromDefaultXml(ImportData& data, const std::string& extra) {
    // Data that is not in the default form goes on to the next step unchanged.
    const auto xml = TDataModel2XML::IdentifyXML(data.Get());
    if (!xml)
        return std::nullopt;
    SysWatch().Status(Format(Tr("Data identified as message using default XML format. Converting data to %s "
                                "format."),
                             xml->msgClassID));
    const std::string structure = PrefMsgStructFile(xml->msgTypeID);
    if (structure.empty() || !FileExists(StructurePath(structure))) {
        SysWatch().Error(Format(Tr("Message definition file \"%s\" not found"), structure), 0, extra);
        return ImportResult::isrError;
    }
    try {
        TDataMessage message = CreateDataMsg(StructurePath(structure), ReadingParams(xml->edifactUNG));
        const XmlDocument document = XmlDocument::Load(data.Get());
        if (!TDataModel2XML::XML2Data(document, message))
            return ImportResult::isrError; // an empty model must never be sent in the message's place
        // The result is built in a separate stream and put in place only once it is complete, so
        // every failure before that leaves the data as it was.
        auto native = std::make_unique<TMemFileStream>();
        if (!message.DataModel().WriteData(*native))
            throw Exception(Tr("The message could not be written in its own format."));
        data.Replace(std::move(native));
    } catch (const EXmlParseError&) {
        // Data that is no well-formed document goes on as it is.
    } catch (const std::exception& error) {
        SysWatch().Error(Format(Tr("Error converting from default XML format: [%s] %s"), GradeTag(error), error.what()),
                         0, extra);
        return ImportResult::isrError;
    }
    return std::nullopt;
}

/// Runs the rule's conversion.
Stop Convert(ImportData& data, const TAutoRule& rule, const std::string& extra) {
    // The output carries its type in these marks, which is how EvaluateOutgoingMessage can
    // identify it later. WriteOutgoing takes them off again before the file goes to the partner.
    std::vector<std::string> params{"WriteInternalHeader=1", "WriteProcessingInstructions=1"};
    if (Settings().Get(kEdiEdifactUNA))
        params.emplace_back("UseEdiUNA=1");
    SysWatch().Status(Format(Tr("Converting data using conversion rule \"%s\" (target type \"%s\")"), rule.convRule,
                             rule.GetTargetDataType()));
    try {
        TMessageConverter converter(StructurePath(rule.convRule),
                                    {.destParams = ToCommaText(params), .partnerID = rule.targetKeyCode});
        // The converter reads the old data while it writes here; the two are exchanged only after
        // success.
        auto output = std::make_unique<TMemFileStream>();
        if (!converter.Execute(*output, data.Get())) {
            SysWatch().Error(Tr("Conversion failed"), 0, extra);
            return ImportResult::isrError;
        }
        SysWatch().Status(Tr("Conversion successful"));
        // Later offered to SendName as one of the sources for the name that the partner sees.
        data.scriptName = converter.OutputFilename();
        data.Replace(std::move(output));
    } catch (const ESysWatchException&) {
        // Ends the import without a log entry of its own, unlike the handlers below.
        return ImportResult::isrError;
    } catch (const EMsgConvMissingSourceDef& missing) {
        SysWatch().Error(Format(Tr("Message definition file \"%s\" for conversion source not found."), missing.what()));
        return ImportResult::isrError;
    } catch (const std::exception& error) {
        SysWatch().ErrorWithStackDump(
            Format(Tr("Fatal error during conversion: [%s] %s"), GradeTag(error), error.what()));
        return ImportResult::isrError;
    }
    return std::nullopt;
}

/// Whether data of a type the container identified may go without a conversion; the error is logged.
bool TakesMessageType(const TAutoRule& rule, const std::string& messageType, const std::string& extra) {
    // The identified type comes first and the type that the rule requires second. Results 0 and 2
    // let the data pass, any other one rejects it.
    const int compatible = CompatibleTypes(messageType, rule.GetTargetDataType());
    if (compatible == 0 || compatible == 2)
        return true;
    SysWatch().Error(Format(Tr("Data contains unexpected message type. Import rule requires \"%s\", but data "
                               "is identified as \"%s\""),
                            rule.GetTargetDataType(), messageType),
                     0, extra);
    return false;
}

/// XML for the partner carries the processing instruction that names it.
void MarkXml(ImportData& data, const TAutoRule& rule) {
    // Reached by converted and unconverted data alike; data for a rule with another kind of target
    // passes through without change.
    if (CompatibleTypes("XML|", rule.GetTargetDataType()) != 1)
        return;
    // When no marked document comes back, the data stays as it is.
    if (auto marked = AddProcInstr(data.Get(), {.partner = rule.targetKeyCode}))
        data.Replace(std::make_unique<MemoryStream>(std::move(*marked)));
}

void TellPartner(const TAutoRule& rule, const std::string& partner, TGPID fileGPID) {
    const OperationPtr current = SysWatch().CurrentOperation();
    // Opened only when the current operation runs under another id, so that the partner is
    // recorded under the id of the file. The scope lasts until the function returns.
    std::optional<OperationScope> own;
    if (current->GetGPID() != fileGPID)
        own.emplace(SysWatch().BeginOperation("AutoImport", rule.targetKeyCode, fileGPID));
    SysWatch().ActionResult("partner", partner);
}

/// The name to send the data under, from the rule's pattern; none, with the error logged, when it cannot be made.
std::optional<std::string> SendName(const TAutomationManager::LockedRules& rules, TAutoRule& rule, const Path& fileName,
                                    const std::string& scriptName, const std::string& extra) {
    try {
        // The counter belongs to the rule and may be advanced by this call.
        const TargetName name = BuildTargetName(
            {.pattern = rule.targetFilename, .sourceName = fileName.filename().native(), .scriptName = scriptName},
            rule.targetCounter);
        if (name.counterChanged)
            try {
                // Saved at once, before the message goes out, so that a restart does not hand out
                // the same number again. If saving fails, the name is still used and only a
                // warning is logged.
                rules.Save();
            } catch (const std::exception& error) {
                SysWatch().Warning(Format(Tr("Error saving changed counter for target file name (\"[%s] %s\"). %s"),
                                          GradeTag(error), error.what(), Tr("Possibility of duplicate send names.")));
            }
        return name.file.filename().native();
    } catch (const std::exception& error) {
        SysWatch().Error(error.what(), 0, extra);
        return std::nullopt;
    }
}

} // namespace

void TEDIAutoConvert::AutoRulesChanged() {
    // A changed rule may accept what was refused before, so each remembered file gets another
    // chance.
    ClearRejectedFiles();
}

void TEDIAutoConvert::ClearRejectedFiles() {
    rejectedFiles_.clear();
}

std::vector<Path> TEDIAutoConvert::CollectImportFiles(const TAutomationManager::LockedRules& rules,
                                                      std::vector<TAutoRule*>& importRules) {
    // The set gives a file once even when several rules find it, and in a fixed order. With the
    // masks "*.edi" and "*.*" on one folder, "a.edi" appears once and ImportFile offers it to both
    // rules.
    std::set<Path> files;
    for (TAutoRule& rule : *rules) {
        if (!IsImportRule(rule))
            continue;
        const Path folder = SourceFolder(rule);
        const std::vector<std::string> names = DirContent(folder, rule.sourceMask);
        if (names.empty())
            continue;
        // Points into the locked rules, so the pointers are good only while the caller holds that
        // lock. The order of the rules is kept, because it decides which rule is asked first.
        importRules.push_back(&rule);
        for (const std::string& name : names)
            if (!rejectedFiles_.contains(folder / name))
                files.insert(folder / name);
    }
    return {files.begin(), files.end()};
}

void TEDIAutoConvert::ImportTimerOnTimer() {
    // Keeps a tick from starting inside another one, or while the EDI operation is already linked
    // by other work.
    if (bImportTimerProcActive_ || SysWatch().TestIsParallelOpLinked(ediOp_.Get()))
        return;
    TAutomationManager* automation = AutoManager();
    if (!automation)
        return;
    bImportTimerProcActive_ = true;
    EnableImportTimer(false);
    // Declared before the operation and the rule lock, which are therefore released before the
    // timer is started again. It also covers the early returns and exceptions below.
    const ScopeExit finally([this] {
        RestoreImportTimer();
        bImportTimerProcActive_ = false;
    });
    try {
        const OperationScope linked = SysWatch().LinkParallelOp(ediOp_.Get());
        // Held for the whole tick: the rule pointers, the counters and the saving of the rules all
        // depend on it.
        const auto rules = automation->Lock();
        if (!rejectedFiles_.empty()) {
            // A changed filter script can turn a refusal into an acceptance although the rule
            // itself is the same, so the whole memory is cleared.
            for (TAutoRule& rule : *rules)
                if (IsImportRule(rule) && rule.SourceFilterChanged())
                    rejectedFiles_.clear();
            // Forgets files that are gone, so that a new file arriving under the same name is not
            // skipped.
            std::erase_if(rejectedFiles_, [](const Path& file) { return !FileExists(file); });
        }
        std::vector<TAutoRule*> importRules;
        const std::vector<Path> files = CollectImportFiles(rules, importRules);
        // Returns before the operation is begun, so an idle tick logs no import.
        if (files.empty())
            return;
        const OperationScope importOp = SysWatch().BeginOperation("AutoImport");
        std::size_t opened = 0;
        for (const Path& file : files) {
            if (opened == kFilesPerTick)
                break;
            // Files that cannot be opened yet do not count, so that they never crowd out the others.
            std::unique_ptr<Stream> stream = inaccessFiles_.TryOpenFile(file);
            if (!stream)
                continue;
            ++opened;
            // Caught for each file separately, so the remaining files of the tick are still
            // imported.
            try {
                ImportFile(rules, file, importRules, std::move(stream));
            } catch (const std::exception& error) {
                // Offered again only when the rules change, so that one file cannot stop every tick.
                LogFault(error, Format("%s %s", Format(Tr("Fatal error: [%s] %s"), GradeTag(error), error.what()),
                                       Format(Tr("\"%s\" is imported again once its import rule changes."),
                                              file.filename().native())));
                rejectedFiles_.insert(file);
            }
        }
        if (importOp->ErrorCount() > 0)
            SysWatch().ActionResult("AutoImport", "false");
    } catch (const std::exception& error) {
        LogFault(error, Format("%s %s", Format(Tr("Fatal error: [%s] %s"), GradeTag(error), error.what()),
                               Tr("The import is tried again at its next turn.")));
    }
}

void TEDIAutoConvert::ImportFile(const TAutomationManager::LockedRules& rules, const Path& file,
                                 const std::vector<TAutoRule*>& importRules, std::unique_ptr<Stream> stream) {
    const OperationPtr operation = SysWatch().CurrentOperation();
    // The operation is shared by all files of the tick; without this the key code of the previous
    // file's rule would stick to this one.
    operation->SetKeyCode({});
    TGPID fileGPID = ExtFileInfo().GetGID(file);
    // A file that is already known keeps its id, which ties its log entries and its outbox entry
    // together. Otherwise a new id is drawn and registered for the file.
    if (fileGPID != 0) {
        SysWatch().SetGPID(fileGPID);
    } else {
        fileGPID = SysWatch().GetNewGPID(file.filename().native());
        ExtFileInfo().HandleNewFile(file, fileGPID);
    }
    SysWatch().Status(Format(Tr("Processing file \"%s\""), file.native()), 1);
    bool taken = false;
    for (TAutoRule* rule : importRules) {
        if (!RuleMatches(*rule, file))
            continue;
        // A rule that ignored the file may have read some of it, so the next one starts at the
        // beginning again.
        stream->Seek(0);
        // True means that the rule dealt with the file, even if the import failed; then no further
        // rule is tried and the stream is already closed.
        if ((taken = AutoImport(rules, stream, file, *rule, fileGPID)))
            break;
    }
    if (!taken) {
        SysWatch().Error(Format(Tr("File \"%s\" rejected by all filters."), file.native()));
        rejectedFiles_.insert(file);
    } else if (FileExists(file)) {
        // It could not be moved aside: it must not be imported and sent again at the next tick.
        rejectedFiles_.insert(file);
    } else {
        rejectedFiles_.erase(file);
    }
}

// Returns false only when the rule ignored the file, and leaves the stream open for the next rule
// in that case. Success and error both end with the file being moved to a backup folder, each to
// its own.
bool TEDIAutoConvert::AutoImport(const TAutomationManager::LockedRules& rules, std::unique_ptr<Stream>& stream,
                                 const Path& fileName, TAutoRule& rule, TGPID fileGPID) {
    if (!stream)
        return false;
    const TImportStreamResult result = AutoImportStream(rules, *stream, fileName, rule, fileGPID);
    if (result == TImportStreamResult::isrIgnore)
        return false;
    // The file has to be closed before it is moved, since an open handle can block the move.
    stream.reset();
    const bool success = result == TImportStreamResult::isrSuccess;
    // The id is released only when the file is really gone. If the move fails, ImportFile finds
    // the file still there and remembers it, so it is not imported a second time.
    if (MoveFileToBackup(fileName, success ? "EDIImport_Success" : "EDIImport_Error"))
        ExtFileInfo().HandleDeleteFile(fileGPID, fileName);
    if (success)
        SysWatch().ActionResult("AutoImport", "true");
    return true;
}

// Runs the steps in an order they depend on: characters are converted before the filter reads the
// data, and default XML is turned into the native format before the rule's conversion sees it. The
// first step that stops ends the import with its result.
TEDIAutoConvert::TImportStreamResult TEDIAutoConvert::AutoImportStream(const TAutomationManager::LockedRules& rules,
                                                                       Stream& stream, const Path& fileName,
                                                                       TAutoRule& rule, TGPID fileGPID) {
    using enum TImportStreamResult;
    const EdiPartner target{rule.targetKeyCode, Partners().KeyCodeToName(rule.targetKeyCode)};
    const std::string extra = fileName.native();
    ImportData data(stream);
    const bool ebcdic = rule.sourceCharset == TCharacterSet::csEBCDIC;
    if (ebcdic)
        FromEbcdic(data);
    const Prefiltered filtered = Prefilter(data, rule, fileName, target.name);
    if (filtered.stop)
        return *filtered.stop;
    TellRuleApplied(rule, fileName, ebcdic, filtered.changed);
    if (const Stop stop = FromDefaultXml(data, extra))
        return *stop;
    // Only unconverted data is checked against the type that the rule requires. With a conversion,
    // the type follows from the conversion rule.
    if (!rule.convRule.empty()) {
        if (const Stop stop = Convert(data, rule, extra))
            return *stop;
    } else {
        // Serves only to identify the data, and is gone before the later steps run.
        TMessageContainer container;
        container.LoadFromStream(data.Get());
        if (container.MessageType().empty()) {
            ReportUnidentified(container.TypeHint(), extra);
            return isrError;
        }
        if (!TakesMessageType(rule, container.MessageType(), extra))
            return isrError;
    }
    MarkXml(data, rule);
    TellPartner(rule, target.name, fileGPID);
    // Made only after conversion and checks have passed, so a file that fails there does not use
    // up a number of the rule's counter.
    const std::optional<std::string> sendName = SendName(rules, rule, fileName, data.scriptName, extra);
    if (!sendName)
        return isrError;
    // The operation is already linked by the timer tick, hence false. An entry means that the
    // message is archived and listed; whether it could be sent is in the entry's state, so a
    // failed send still counts as a successful import.
    TMsgListItem* entry = EvaluateOutgoingMessage(data.Get(), target, false, fileGPID, rule.procOptions, *sendName);
    if (!entry)
        return isrError;
    // Up to 256 characters the full path is recorded, from 257 on only the file name.
    const std::string source = fileName.native().size() < 257 ? fileName.native() : fileName.filename().native();
    entry->SetAction(TActionKind::source, 1, Now(), source);
    return isrSuccess;
}

// Returns the outbox entry, or null when the data is not identified, not stored, or has no message
// class. In the last case the entry has been added already and stays in the outbox.
TMsgListItem* TEDIAutoConvert::EvaluateOutgoingMessage(Stream& stream, const EdiPartner& partner, bool linkParallelOp,
                                                       TGPID fileGPID, TProcessingOptions procOpts,
                                                       const std::string& fileName) {
    using enum TProcessingOption;
    EnableImportTimer(false);
    const ScopeExit restoreTimer([this] { RestoreImportTimer(); });
    std::optional<OperationScope> linked;
    // Links only when asked to and when no caller has done it; the optional keeps the link until
    // the method returns.
    if (linkParallelOp && !SysWatch().TestIsParallelOpLinked(ediOp_.Get()))
        linked.emplace(SysWatch().LinkParallelOp(ediOp_.Get()));
    const OperationScope evalOp = SysWatch().BeginOperation("EvalOut", partner.keyCode, fileGPID);
    store_.Outbox().BeginUpdate();
    // Ends the update on every return below, so the outbox is not left in its update state.
    const ScopeExit endUpdate([this] {
        store_.Outbox().EndUpdate();
        SysWatch().Status(Tr("Automatic EDI processing finished"));
    });
    SysWatch().Status(Tr("Automatic EDI processing (outgoing)"));
    SysWatch().Status(Format(Tr("Partner: %s"), partner.name));
    const IdentifiedType type = MsgTypList().IdentifyMessageType(stream);
    if (type.typeID.empty()) {
        ReportUnidentified(type.typeHint, fileName);
        return nullptr;
    }
    SysWatch().Status(Tr("Adding message to archive and outbox"), 1);
    TMsgListItem* entry = AddToDatabase(stream, partner.keyCode, TEDIViewMode::evmOutbox);
    if (!entry) {
        SysWatch().Error(Tr("Adding message reference to outbox failed"));
        return nullptr;
    }
    // Recorded before any sending, so the entry shows the intended name even when the message is
    // not sent now.
    entry->SetActionExtra(TActionKind::send, fileName);
    const auto classes = MsgTypList().GetClasses(type.typeID);
    if (classes.empty()) {
        SysWatch().Error(Format(Tr("Fatal error: No message class found for identified type (%s)"), type.typeID));
        return nullptr;
    }
    SysWatch().Status(Format(Tr("Processing message %d of %d (message type \"%s\")"), 1, 1, type.typeID));
    // Decided by the first class that gives an instance and not changed after that. If the first
    // says no and the second would say yes, the message is printed as each class wants but not
    // sent.
    std::optional<bool> send;
    for (const MessageTypeClass& msgClass : classes) {
        const auto instance = TMessageTypeList::CreateInstanceOf(type.typeID, msgClass);
        if (!instance)
            continue;
        // Each class prints from the start of the data; the one before may have read it to the
        // end.
        stream.Seek(0);
        if (Print(*instance, stream, nullptr, procOpts, false, partner)) {
            SysWatch().Status(Tr("Printing message"), 1);
            entry->SetAction(TActionKind::print, PRINTSTATE_PRINTED, Now());
        }
        // With the override the options passed in decide alone; otherwise the message type's own
        // setting for this partner does.
        if (!send)
            send = procOpts.Contains(poOverrideDefaultEDI) ? procOpts.Contains(poSendEDI)
                                                           : instance->AutoProcOptions(partner.keyCode).send;
    }
    // Stands behind the loop so that the message goes out once, however many classes its type has.
    if (send.value_or(false)) {
        SysWatch().Status(Tr("Sending message"), 1);
        stream.Seek(0);
        SendMessage(stream, *entry, fileGPID, fileName);
    }
    return entry;
}

// For callers without the archive's lock. The two overloads differ only in how the entry's state
// is set; the sending itself is shared.
bool TEDIAutoConvert::SendMessage(Stream& stream, TMsgListItem& item, TGPID fileGPID, const std::string& fileName) {
    return SendMessageWith([&item](TActionKind kind, int state, DateTime when) { item.SetAction(kind, state, when); },
                           stream, item, fileGPID, fileName);
}

// For a caller that already holds the archive's lock, such as one that got the entry together with
// it; the lock is handed on with each change of state.
bool TEDIAutoConvert::SendMessage(const ArchiveLockHeld& held, Stream& stream, TMsgListItem& item, TGPID fileGPID,
                                  const std::string& fileName) {
    return SendMessageWith([&](TActionKind kind, int state, DateTime when) { item.SetAction(held, kind, state, when); },
                           stream, item, fileGPID, fileName);
}

// Does the sending for both overloads: chooses a free name, publishes the file, then creates the
// job. Every outcome ends up in the entry through the given setter, and true is returned only when
// a job exists.
bool TEDIAutoConvert::SendMessageWith(const SetSendAction& set, Stream& stream, const TMsgListItem& item,
                                      TGPID fileGPID, const std::string& fileName) {
    const OperationScope sendOp = SysWatch().BeginOperation("SENDMSG", item.partnerID, fileGPID);
    // Marks the entry as failed, clears the state of an earlier receipt and logs the reason. The
    // logged error is also what makes the check at the end report the failure.
    const auto failed = [&](const std::string& reason) {
        set(TActionKind::send, SENDSTATE_FAILED, Now());
        set(TActionKind::xerp, XERPSTATE_NONE, {});
        SysWatch().Error(Format(Tr("Start sending %s. %s"), Tr("failed"), reason));
    };
    bool started = false;
    try {
        const auto partner = Partners().CreatePartnerInstance(item.partnerID);
        if (!partner) {
            failed(Format(Tr("Unknown partner KeyCode \"%s\"."), item.partnerID));
        } else {
            const Path outgoing = DirMan().Decode(partner->GetDirOutgoing());
            try {
                ForceDirectories(outgoing);
            } catch (const EOSError&) {
                failed(Format(Tr("Outgoing directory \"%s\" doesn't exist and can't be created."), outgoing.native()));
                // This return skips the check at the end of the method, so the result is reported
                // here.
                SysWatch().ActionResult("send", "failure");
                return false;
            }
            const std::string name = OutgoingName(outgoing, fileName, fileGPID);
            const Path target = outgoing / name;
            const std::int64_t bytes = WriteOutgoing(stream, target);
            // The outgoing file is registered under the same id as the message, which lets reports
            // about the file lead back to the outbox entry.
            if (partner->GetUseFileFlags())
                ExtFileInfo().HandleNewFile(target, fileGPID);
            // Comes after the file is complete under its final name, because the job finds it by
            // that name in the outgoing folder.
            const TGPID job = partner->StartSendJob(TFileStringList{{name, fileGPID}});
            // An id of 0 means that there is no job; the entry then shows a failed send.
            if (job == 0) {
                failed(Tr("No send job was created."));
            } else {
                SysWatch().Status(
                    Format(Tr("Start sending %s. %s"), Tr("successful"),
                           Format(Tr("Local file name: \"%s\" (%d bytes written)"), target.native(), bytes)));
                // Connects this operation with the job, so the log can be followed from the
                // message to its transfer.
                SysWatch().LinkToGPID(job);
                set(TActionKind::send, SENDSTATE_JOBCREATED, Now());
                set(TActionKind::xerp, XERPSTATE_NONE, {});
                started = true;
            }
        }
    } catch (const std::exception& error) {
        // A failed write or job is recorded in the entry and does not reach the caller, who only
        // sees false.
        failed(error.what());
    }
    if (sendOp->ErrorCount() > 0)
        SysWatch().ActionResult("send", "failure");
    return started;
}

void TEDIAutoConvert::FileSent(std::string_view virtualName, bool success, TGPID fileGPID) {
    // The entry comes back with its lock, which stays held until the method returns; that is why
    // the state is set through the overload taking the lock. An id without an entry is ignored, as
    // not every file sent is a listed message.
    auto found = store_.Outbox().FindMsg_Lock(-1, fileGPID);
    if (!found)
        return;
    const OperationScope sentOp = SysWatch().BeginOperation("FILESENT", found->item->partnerID, fileGPID);
    found->item->SetAction(found->lock, TActionKind::send, success ? SENDSTATE_SENT : SENDSTATE_FAILED, Now());
    // Success is reported as the time of sending, from year to minute, and not as a plain word.
    SysWatch().ActionResult("send", success ? DateTimeToStrFmt("YYYYMMDDhhnn", Now()) : std::string("failure"));
    SysWatch().ActionResult("virtualname", virtualName);
}

void TEDIAutoConvert::PreprocError(DateTime time, TGPID fileGPID) {
    // Messages archived outside any operation are stored with id 0, so a search for 0 could hit an
    // unrelated entry.
    if (fileGPID == 0)
        return;
    auto found = store_.Outbox().FindMsg_Lock(-1, fileGPID);
    if (!found)
        return;
    const OperationScope sentOp = SysWatch().BeginOperation("FILESENT", found->item->partnerID, fileGPID);
    // Uses the time that came with the error, not the time of this call.
    found->item->SetAction(found->lock, TActionKind::send, SENDSTATE_FAILED, time);
    SysWatch().ActionResult("send", "failure");
}

void TEDIAutoConvert::EerpReceived(TGPID fileGPID) {
    auto found = store_.Outbox().FindMsg_Lock(-1, fileGPID);
    if (!found)
        return;
    const OperationScope eerpOp = SysWatch().BeginOperation("EERP", found->item->partnerID, fileGPID);
    // The receipt is for the whole file, so the state is set on the top-level entry even when the
    // search found a single message of it.
    TMsgListItem& entry = found->item->TopLevel();
    SysWatch().ActionResult("EERPRecieved", "success");
    try {
        entry.SetAction(found->lock, TActionKind::xerp, XERPSTATE_EERP, Now());
    } catch (const std::exception&) {
        // A failure to set the state is logged here and not passed on to whoever reported the
        // receipt.
        SysWatch().Error(Tr("Error setting xERPState."));
    }
}

} // namespace qx5
