/*
 * Applies a partner's export rules to one received message and writes a file for each rule that
 * gets through. Export walks the rules under the automation lock and builds a short-lived
 * RuleExport for each one that fits. That object takes the data through a fixed chain: source
 * filter, conversion, default XML, target filter, write. A step that produces new data leaves it
 * in data_ for the next one, and a step that fails ends the chain with its reason in result_. The
 * names written so far outlive the single call, so that several messages of one received file can
 * be told apart.
 */
#include "ediprocessing/edi_auto_export.h"

#include "automation/automation_manager.h"
#include "automation/rule_validity.h"
#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "edi/convert/message_converter.h"
#include "edi/convert/prefilter.h"
#include "edi/flatfile/flatfile_header.h"
#include "edi/model/data_message.h"
#include "edi/model/definition_files.h"
#include "edi/model/generic_xml/data_model_to_xml.h"
#include "edi/model/msg_infos.h"
#include "edi/model/structure_reports.h"
#include "edi/xml/proc_instr.h"
#include "ediprocessing/edi_settings.h"
#include "ediprocessing/msg_list_item.h"
#include "ediprocessing/target_names.h"
#include "ediprocessing/user_export.h"
#include "filterengine/filters/ebcdic.h"
#include "foundation/mem_file_stream.h"
#include "foundation/stream_window.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text_match.h"

#include <optional>

namespace qx5 {
namespace {

// Export uses the value as an index into its table of result texts, so the order here and there
// must stay the same. EXP_NOMATCH has the empty text, and no action result is logged for it.
enum class ExportResult { EXP_NOMATCH, EXP_ERROR, EXP_ABORT, EXP_SUCCESS };

/// One rule applied to one message.
class RuleExport {
public:
    /// `rules` hold the rule, and save it when its counter moves.
    RuleExport(const TAutomationManager::LockedRules& rules, TAutoRule& rule, Stream& stream, const EdiPartner& partner,
               TMsgListItem* item, const std::string& fileName, const std::string& msgType, bool edifactUNG,
               std::set<Path>& exportedNames)
        : rules_(rules), rule_(rule), partner_(partner), item_(item), fileName_(fileName), msgType_(msgType),
          edifactUNG_(edifactUNG), exportedNames_(exportedNames) {
        // The steps rewind with Seek(0), so position 0 has to be the first byte of the message. A
        // message that starts at byte 500 of a larger stream is therefore read through a window
        // that begins there.
        if (stream.Position() == 0) {
            source_ = &stream;
        } else {
            // source_ now points into this object's own window_, so a RuleExport must not be
            // copied or moved once it is built.
            source_ = &window_.emplace(stream, stream.Position());
        }
    }

    // A step that the rule does not ask for returns true and leaves the data alone. The first
    // false ends the chain, and result_ then holds what Fail stored. Write decides its own result.
    ExportResult Run() {
        Prepare();
        if (!SourceFilter() || !Convert() || !DefaultXML() || !TargetFilter())
            return result_;
        return Write();
    }

private:
    std::string RuleName() const { return rule_.GetAlias(); }
    std::string Extra() const { return Format("%s / %s", partner_.name, fileName_); }
    std::string SourcePartnerName() const { return Partners().KeyCodeToName(rule_.sourceKeyCode); }

    // Gives false, so that a step can end with "return Fail()". Only an error marks the message's
    // entry as failed; an abort by a filter leaves its export state as it was.
    bool Fail(ExportResult result = ExportResult::EXP_ERROR) {
        result_ = result;
        if (result == ExportResult::EXP_ERROR && item_)
            item_->SetAction(TActionKind::exportState, EXPORTSTATE_FAILED, Now());
        return false;
    }

    /// The data as the rule has it: the message itself until a step gives other data.
    Stream& Data() { return data_ ? *data_ : *source_; }

    /// The data as a copy of the rule's own, for a step that may change it in place: a script may write into it.
    Stream& OwnData() {
        // The copy is made once at most. Later calls return the data as the earlier steps left it,
        // while the received stream stays unchanged for the rules that follow.
        if (!data_) {
            source_->Seek(0);
            data_ = std::make_unique<MemoryStream>(source_->ReadAll());
        }
        return *data_;
    }

    // The class comes from the rule's source type, not from the type found for the message. It has
    // to run before the source filter and the conversion, which then see XML without processing
    // instructions and flat files without their header.
    void Prepare() {
        const std::string sourceClass = MsgTypList().ClassOfType(rule_.GetSourceMsgType());
        Data().Seek(0);
        if (SameText(sourceClass, "XML")) {
            RemoveProcInstr(OwnData());
        } else if (SameText(sourceClass, "FlatFile") && IdentifyAndSkipFlatFileHeader(Data())) {
            // Reading goes on from behind the skipped header, so the copy starts with the first
            // byte after it and a later Seek(0) does not bring the header back.
            data_ = std::make_unique<MemoryStream>(Data().ReadAll());
        }
        Data().Seek(0);
    }

    /// False when no data is left.
    bool ApplyFilter(const FilterRequest& request) {
        Stream& input = OwnData();
        input.Seek(0);
        FilterOutcome outcome = TFilter::DoFilter(request, input);
        // An abort and a rejection end differently: the abort is logged as "aborted" without
        // touching the entry, while an outcome that does not pass counts as an error and marks the
        // entry as failed.
        if (outcome.result == TScriptFilterResult::fiAbort)
            return Fail(ExportResult::EXP_ABORT);
        if (!outcome.Passes())
            return Fail();
        // This must be noted before the output is moved away, because the pointer is null
        // afterwards.
        changedByFilter_ = outcome.output != nullptr;
        if (outcome.output)
            data_ = std::move(outcome.output);
        // data_ is set even when the filter gave no output, since OwnData has created it above.
        data_->Seek(0);
        return true;
    }

    bool SourceFilter() {
        if (!rule_.sourceFilter.empty()) {
            SysWatch().Status(Format(Tr("Export rule \"%s\": Applying filter \"%s\"."), RuleName(), rule_.sourceFilter),
                              1);
            if (!ApplyFilter({.filterName = rule_.sourceFilter,
                              .sourceName = fileName_,
                              .partner = SourcePartnerName(),
                              .msgMode = TDoFilterErrorMessageMode::emOnlyError,
                              .ruleName = RuleName()}))
                return false;
        }
        SysWatch().Status(Format(Tr("Applying export rule \"%s\""), RuleName()));
        // "Changed" means that the filter handed back new output. The flag still belongs to the
        // source filter here, as the target filter runs later and sets it again.
        if (!rule_.sourceFilter.empty() && changedByFilter_)
            SysWatch().Status(Format(TrEdi("Data changed by filter \"%s\"."), rule_.sourceFilter));
        else if (!rule_.sourceFilter.empty())
            SysWatch().Status(Format(TrEdi("Data accepted by filter \"%s\"."), rule_.sourceFilter), 1);
        return true;
    }

    bool Convert() {
        // Without a conversion rule the data keeps its type, and only the line layout of VDA data
        // may change.
        if (rule_.convRule.empty()) {
            CutLongVdaLines();
            return true;
        }
        const std::string target = rule_.GetTargetDataType();
        SysWatch().Status(
            Format(Tr("Converting data using conversion rule \"%s\" (target type \"%s\")"), rule_.convRule, target));
        // Both parameters are optional and are joined into one text; with both settings on it is
        // CRLF,UseEdiUNA=1.
        std::vector<std::string> params;
        if (VdaCrlfFor(target))
            params.emplace_back("CRLF");
        if (Settings().Get(kEdiEdifactUNA))
            params.emplace_back("UseEdiUNA=1");
        try {
            TMessageConverter converter(StructurePath(rule_.convRule),
                                        {.destParams = ToCommaText(params), .partnerID = rule_.sourceKeyCode});
            // The output gets a stream of its own, because the input is the one data_ holds. It
            // may replace data_ only after Execute has finished reading.
            auto output = std::make_unique<MemoryStream>();
            Stream& input = OwnData(); // the mapping's scripts may write into it
            input.Seek(0);
            if (!converter.Execute(*output, input)) {
                SysWatch().Error(Tr("Conversion failed"), 0, Extra());
                return Fail();
            }
            SysWatch().Status(Tr("Conversion successful"));
            // Kept for Write, which offers this name to BuildTargetName together with the rule's
            // pattern and the source name.
            scriptName_ = converter.OutputFilename();
            data_ = std::move(output);
            data_->Seek(0);
            return true;
        } catch (const ESysWatchException&) {
            // This kind of exception ends the rule without a further log line here. The handlers
            // are tried from top to bottom, so the general one has to stay last.
            return Fail();
        } catch (const EMsgConvMissingSourceDef& missing) {
            SysWatch().Error(
                Format(Tr("Message definition file \"%s\" for conversion source not found."), missing.what()));
            return Fail();
        } catch (const std::exception& error) {
            SysWatch().ErrorWithStackDump(
                Format(Tr("Fatal error during conversion: [%s] %s"), GradeTag(error), error.what()));
            return Fail();
        }
    }

    /// VDA records of more than 128 characters are cut into lines where the type's settings ask for CR LF.
    void CutLongVdaLines() {
        const std::string source = rule_.GetSourceMsgType();
        // The source type decides here, because without a conversion the data still has it.
        // Convert asks the same question for the target type.
        if (!SameText(MsgTypList().ClassOfType(source), "VDASatz") || !VdaCrlfFor(source))
            return;
        Data().Seek(0);
        // The cut text is complete before data_ is assigned, so the data being read may be the
        // very stream that is replaced.
        data_ = std::make_unique<MemoryStream>(CutVdaLines(Data().ReadAll()));
    }

    /// A rule without conversion that names a message type without its release, such as "DESADV", takes the
    /// messages of every release; their default XML follows each message's own type.
    std::string DefaultXmlType() const {
        // After a conversion the data is no longer of the message's own type, so the rule's target
        // type stands as it is.
        const std::string target = rule_.GetTargetDataType();
        return rule_.convRule.empty() && CompatibleTypes(target, msgType_) == 1 ? msgType_ : target;
    }

    bool DefaultXML() {
        if (!rule_.saveAsDefXML)
            return true;
        const std::string structure = PrefMsgStructFile(DefaultXmlType());
        const Path file = StructurePath(structure);
        // A type without a definition and a definition whose file is absent end the same way: the
        // rule fails and nothing is written.
        if (structure.empty() || !FileExists(file)) {
            SysWatch().Error(Format(Tr("Error converting to default XML format: Target type message definition file "
                                       "\"%s\" not found"),
                                    structure));
            return Fail();
        }
        try {
            TDataMessage message = CreateDataMsg(file, ReadingParams(edifactUNG_));
            Data().Seek(0);
            // A large message goes to a temporary file as it is written, not into memory.
            auto xml = std::make_unique<TMemFileStream>();
            if (!TDataModel2XML::WriteXML(message, Data(), *xml)) {
                // Asked after the failure, to tell a structure fault that is already reported from
                // a new one. The new one is thrown to the handler below, which logs it.
                if (StructureReports::ReportedBroken())
                    return NotExportedAsBroken();
                throw Exception(Tr("The data does not fit the target type's structure."));
            }
            data_ = std::move(xml);
            data_->Seek(0);
            SysWatch().Status(Format(Tr("Data converted to default %s XML format"), DefaultXmlType()));
            return true;
        } catch (const std::exception& error) {
            // The writer may also fail with an exception on a broken structure, so the same
            // question is needed on this path.
            if (StructureReports::ReportedBroken())
                return NotExportedAsBroken();
            LogFault(error,
                     Format(Tr("Error converting to default XML format: [%s] %s"), GradeTag(error), error.what()));
            return Fail();
        }
    }

    /// The fault in the message's structure has been reported at its arrival, with its place.
    bool NotExportedAsBroken() {
        SysWatch().Error(Format(Tr("Export rule \"%s\": the message is not exported as XML, as its structure is "
                                   "broken (reported at its arrival)."),
                                RuleName()));
        return Fail();
    }

    bool TargetFilter() {
        if (rule_.targetFilter.empty())
            return true;
        // Works on the result of the conversion and the XML step, or on a fresh copy of the
        // message when neither gave new data. The source name is still that of the received file.
        return ApplyFilter({.filterName = rule_.targetFilter, .sourceName = fileName_, .partner = SourcePartnerName()});
    }

    ExportResult Write() {
        // The character set changes last, since the filters, the conversion and the XML writer
        // before it work on the text as it was.
        if (rule_.targetCharset == TCharacterSet::csEBCDIC) {
            Data().Seek(0);
            auto converted = std::make_unique<MemoryStream>();
            GermanAnsiToEbcdicStream(Data(), *converted, {}, false);
            data_ = std::move(converted);
        }
        Path target;
        try {
            const TargetName name =
                BuildTargetName({.pattern = rule_.targetFilename, .sourceName = fileName_, .scriptName = scriptName_},
                                rule_.targetCounter);
            target = name.file;
            // The counter is saved before the file is written. If the saving fails, no file exists
            // under a name that the next export would use again.
            if (name.counterChanged)
                SaveCounter();
        } catch (const std::exception& error) {
            SysWatch().Error(error.what(), 0, Extra());
            Fail();
            return result_;
        }
        // Messages of one received file must not overwrite each other; a file of an earlier delivery is replaced.
        if (exportedNames_.contains(target))
            target = NotYetWritten(target);
        try {
            const std::int64_t written = Publish(target);
            // Remembered only after the file is complete, so a failed attempt does not take the
            // name away from the next message.
            exportedNames_.insert(target);
            if (item_) {
                // A failure sticks across the rules of one message: if the first rule fails and
                // the second writes its file, the entry stays failed, though with the second
                // rule's time and path.
                const bool failedBefore = item_->Action(TActionKind::exportState).state == EXPORTSTATE_FAILED;
                item_->SetAction(TActionKind::exportState, failedBefore ? EXPORTSTATE_FAILED : EXPORTSTATE_EXPORTED,
                                 Now(), target.native());
            }
            SysWatch().Status(Format(Tr("Data saved to file \"%s\". %d bytes written."), target.native(), written));
            return ExportResult::EXP_SUCCESS;
        } catch (const std::exception& error) {
            SysWatch().ErrorWithStackDump(
                Format(Tr("Error saving data to file \"%s\": %s"), target.native(), error.what()));
            // Set here rather than through Fail, because the entry should also name the target
            // that could not be written.
            if (item_)
                item_->SetAction(TActionKind::exportState, EXPORTSTATE_FAILED, Now(), target.native());
            return ExportResult::EXP_ERROR;
        }
    }

    /// Writes the data durably as `target`; a large result that already lies in a temporary file is moved there
    /// rather than copied. Gives its size.
    std::int64_t Publish(const Path& target) {
        // The default XML step makes such a stream. The cast gives null when a later step has
        // replaced it or when data_ is empty, and then the data is copied, as it is for XML that
        // stayed in memory.
        if (auto* spilled = dynamic_cast<TMemFileStream*>(data_.get()); spilled && spilled->IsTempFile()) {
            // Taken before the move, after which the stream no longer has its file.
            const std::int64_t size = spilled->Size();
            spilled->MoveTempFile(target);
            return size;
        }
        Data().Seek(0);
        DurableFile output(target);
        const std::int64_t written = CopyStream(Data(), output);
        // Reached only after the whole copy, so an error while copying leaves the output
        // uncommitted.
        output.Commit();
        return written;
    }

    void SaveCounter() {
        try {
            rules_.Save();
        } catch (const std::exception& error) {
            // Thrown on with the consequence added to the text. Write catches it, logs it and
            // marks the entry as failed.
            throw Exception(Format(Tr("Error saving changed counter for target file name (\"[%s] %s\"). %s"),
                                   GradeTag(error), error.what(),
                                   Tr("Export aborted to prevent subsequent exports from overwriting data.")));
        }
    }

    /// The first of "name~0", "name~1" ... that this received file has not written yet.
    Path NotYetWritten(const Path& target) const {
        // The loop ends because the set is finite. With "out.xml" and "out.xml~0" in it, the
        // result is "out.xml~1". The disk is not looked at, so a "~0" file of an earlier delivery
        // is replaced like any other.
        for (int n = 0;; ++n)
            if (Path next(target.native() + "~" + std::to_string(n)); !exportedNames_.contains(next))
                return next;
    }

    // The references point to objects of Export and its caller, so a RuleExport must not outlive
    // the loop pass that created it.
    const TAutomationManager::LockedRules& rules_;
    TAutoRule& rule_;
    const EdiPartner& partner_;
    // May be null; the export then runs and logs as usual but records no state.
    TMsgListItem* item_;
    const std::string& fileName_;
    const std::string& msgType_;
    bool edifactUNG_;
    std::set<Path>& exportedNames_;
    /// The message from where the rule found it, read in place: its owner restores the position after the rule. Data
    /// in memory stays what it is, so that a reader may take it as such.
    Stream* source_ = nullptr;
    // Filled only when the message does not start at position 0; source_ then points to it.
    std::optional<StreamWindow> window_;
    std::unique_ptr<Stream> data_; ///< none while the rule works on the message itself
    bool changedByFilter_ = false;
    std::string scriptName_;
    ExportResult result_ = ExportResult::EXP_NOMATCH;
};

bool Applies(const TAutoRule& rule, const std::string& partnerID, const std::string& msgType) {
    if (rule.GetRuleType() != TAutoRuleType::arEDIExport || !rule.active || rule.sourceKeyCode != partnerID)
        return false;
    // Results 0 to 2 count as a match, and a negative one or one above 2 leaves the rule out.
    // Result 1 is the case in which DefaultXmlType may turn to the message's own type.
    const int compatible = CompatibleTypes(rule.GetSourceMsgType(), msgType);
    return compatible >= 0 && compatible <= 2;
}

// True means that the rule is to be skipped. The message's entry is not marked as failed, since no
// export was tried.
bool ReportInvalid(const TAutoRule& rule) {
    const TAutoRuleValidityReasons reasons = Validate(rule);
    if (reasons.Empty())
        return false;
    // The target is a name pattern, so the folder is its parent: "/out/edi/x.xml" gives
    // "/out/edi".
    const std::string folder = Path(rule.targetFilename).parent_path().native();
    if (reasons.Contains(TAutoRuleValidity::avTargetDirNotFound))
        SysWatch().Error(Format(Tr("Export rule \"%s\" not applyable: Target directory \"%s\" does not exists and "
                                   "cannot be created. Rule skipped."),
                                rule.GetAlias(), folder));
    else if (reasons.Contains(TAutoRuleValidity::avTargetDirNoWriteAccess))
        SysWatch().Error(Format(Tr("Export rule \"%s\" not applyable: Missing wite permissions for target directory "
                                   "\"%s\". Rule skipped."),
                                rule.GetAlias(), folder));
    else
        SysWatch().Warning(
            Format(Tr("Invalid rule \"%s\": %s"), rule.GetAlias(), AutoRuleValidityReasons2Str(reasons, &rule)), 1);
    return true;
}

} // namespace

void EdiAutoExport::Export(Stream& stream, const EdiPartner& partner, TMsgListItem* item, const std::string& msgType,
                           bool edifactUNG, const std::string& fileName) {
    TAutomationManager* automation = AutoManager();
    if (!automation)
        return;
    // Held for the whole loop, because the rules are used by reference and their counters are
    // changed and saved inside it.
    const auto rules = automation->Lock();
    const std::int64_t position = stream.Position();
    SysWatch().Status(Format(Tr("Automatic export: Testing %d rules."), rules->GetCount()));
    for (TAutoRule& rule : *rules) {
        // The cheap match comes first, so an invalid rule is reported only when it would have
        // applied to this message.
        if (!Applies(rule, partner.keyCode, msgType) || ReportInvalid(rule))
            continue;
        // The scope lasts until the end of this pass, so the rule's log lines and its action
        // result belong to one operation.
        const OperationScope exportOp = SysWatch().BeginOperation("AutoExport", partner.keyCode);
        // RuleExport takes the position at its construction as the start of the message, so this
        // has to come before it.
        stream.Seek(position);
        const ExportResult result =
            RuleExport(rules, rule, stream, partner, item, fileName, msgType, edifactUNG, exportedNames_).Run();
        constexpr std::string_view kResults[] = {"", "failure", "aborted", "success"};
        if (result != ExportResult::EXP_NOMATCH)
            SysWatch().ActionResult("AutoExport", kResults[static_cast<int>(result)]);
        // Also done after the last rule, so the caller finds the stream where it left it.
        stream.Seek(position);
    }
}

} // namespace qx5
