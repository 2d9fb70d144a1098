/*
 * Converts an item's data inside the filter engine, either through a conversion file or through a
 * prefilter script. Both ways fetch the input item, settle the partner (the configured value, or
 * else one from the item's metadata) and hand new data on with PassData. The script's verdict may
 * instead release the inputs or pass them through unchanged. The conversion logs its failures and
 * ends with frError before PassData is reached, so no half-converted output goes on.
 */
#include "ediprocessing/convert_filters.h"

#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "edi/convert/message_converter.h"
#include "edi/convert/prefilter.h"
#include "edi/model/data_message.h"
#include "ediprocessing/edi_filters.h"
#include "foundation/text.h"
#include "platform/file_names.h"
#include "platform/files.h"

namespace qx5 {
namespace {

using enum TFilterResult;

// A bare name such as "inv.cnv" becomes "$MSGS$\inv.cnv"; a name with either kind of slash goes to
// Decode as it stands.
Path ConversionFile(const std::string& name) {
    const bool bare = name.find_first_of("/\\") == std::string::npos;
    // Definition files are found whatever their case, as everywhere else.
    return ResolveCaseBlind(DirMan().Decode(bare ? "$MSGS$\\" + name : name));
}

} // namespace

PropertyTable TFilter_Convert::Properties() {
    return {Required("ConvFile", convFile_), Optional("PartnerID", partnerID_), Optional("ConvParams", convParams_)};
}

TFilterResult TFilter_Convert::Execute() {
    TPinItem& input = GetInputItem();
    const std::string partnerID = partnerID_.empty() ? input.metaData.GetValue("PartnerKey") : partnerID_;
    const Path file = ConversionFile(convFile_);
    if (!FileExists(file)) {
        SysWatch().Error(Format(Tr("Conversion file \"%s\" not found."), file.native()));
        return frError;
    }
    std::unique_ptr<Stream> output;
    std::string outputName;
    try {
        TMessageConverter converter(file, {.destParams = ToCommaText(convParams_), .partnerID = partnerID});
        output = NewDataStream();
        if (!converter.Execute(*output, InputData())) {
            SysWatch().Error(Tr("Error converting data"));
            return frError;
        }
        outputName = std::string(Trim(converter.OutputFilename()));
    } catch (const ESysWatchException&) {
        SysWatch().Error(Tr("Error converting data"));
        return frError;
    } catch (const std::exception& error) {
        LogFault(error, Format(Tr("Error converting data: [%s] %s"), GradeTag(error), error.what()));
        return frError;
    }
    const Path folder = input.fileName.parent_path();
    // The converter has just written to this stream, so it is rewound before it is handed on.
    output->Seek(0);
    TPinItem& copy = PassData(std::move(output));
    const std::string msgType = ReadMsgInfos(file).typeID;
    if (!msgType.empty())
        ReadUniqueInfo(msgType, copy.GetStream(), copy.metaData);
    if (!outputName.empty()) {
        // With an input in "/in", the name "a.edi" gives "/in/a.edi", while "out\a.edi" brings its
        // own folder and becomes "out/a.edi". An empty name leaves the copy's file name alone.
        const Path named(ReplaceAll(outputName, "\\", "/"));
        copy.fileName = named.has_parent_path() ? named : folder / named;
    }
    return frOK;
}

TFilterResult TFilter_ScriptFilter::Execute() {
    TPinItem& input = GetInputItem();
    const std::string partnerID = partnerID_.empty() ? input.metaData.GetValue("PartnerID") : partnerID_;
    FilterOutcome outcome = TFilter::DoFilter(
        {.filterName = filterName_, .sourceName = input.fileName.native(), .partner = partnerID}, InputData());
    switch (outcome.result) {
    case TScriptFilterResult::fiAbort: ReleaseInputs(); return frBreak;
    case TScriptFilterResult::fiUseInput: PassThrough(); return frOK;
    case TScriptFilterResult::fiUseOutput: PassData(std::move(outcome.output)); return frOK;
    default: return frError;
    }
}

} // namespace qx5
