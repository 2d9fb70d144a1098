/*
 * Prepares a file that an operator adds by hand, up to the bytes to archive. The file is copied
 * into memory and then decoded, filtered, read from XML and converted, as far as each is asked
 * for. Last come the checks that a received file passes, made on the final data. Steps hand over a
 * new stream, and a null one ends the import.
 */
#include "ediprocessing/user_import.h"

#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "edi/convert/message_converter.h"
#include "edi/convert/prefilter.h"
#include "edi/messages/message_container.h"
#include "edi/messages/message_type_list.h"
#include "edi/model/definition_files.h"
#include "edi/model/generic_xml/data_model_to_xml.h"
#include "edi/model/msg_infos.h"
#include "edi/model/structure_reports.h"
#include "ediprocessing/arrival_checks.h"
#include "ediprocessing/edi_settings.h"
#include "ediprocessing/user_conversion.h"
#include "filterengine/filters/ebcdic.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/xml/xml.h"

#include <set>

namespace qx5 {
namespace {

// Fills the message's data model from the generic XML and writes it out again in the message's own
// format. Text that does not parse as XML is no failure and comes back unchanged; a missing
// structure file or a failed reading or writing gives null.
std::unique_ptr<Stream> FromXml(Stream& data, const std::string& msgType) {
    const Path structure = StructurePath(PrefMsgStructFile(msgType));
    if (!FileExists(structure)) {
        // The XML itself is no message to archive.
        SysWatch().Error(Format(TrEdi("Message definition file \"%s\" not found"), structure.native()));
        return nullptr;
    }
    TDataMessage message = CreateDataMsg(structure, ReadingParams(false));
    data.Seek(0);
    // Kept as bytes because the same text is needed again when parsing fails.
    const Bytes text = data.ReadAll();
    std::optional<XmlDocument> document;
    try {
        document = XmlDocument::Parse(text);
    } catch (const std::exception&) {
        return std::make_unique<MemoryStream>(text); // not XML after all: archived as it is
    }
    if (!TDataModel2XML::XML2Data(*document, message))
        return nullptr;
    auto written = std::make_unique<MemoryStream>();
    if (!message.DataModel().WriteData(*written))
        return nullptr;
    written->Seek(0);
    return written;
}

std::string ConversionParams(const TMsgInfos& infos) {
    std::vector<std::string> params;
    // Only a result of exactly 1 switches an option on here, which is stricter than the export's
    // test, where any result that is not negative will do.
    if (CompatibleTypes("FLATFILE|", infos.typeID) == 1)
        params.emplace_back("WriteInternalHeader=1");
    if (CompatibleTypes("XML|", infos.typeID) == 1)
        params.emplace_back("WriteProcessingInstructions=1");
    if (Settings().Get(kEdiEdifactUNA))
        params.emplace_back("UseEdiUNA=1");
    return ToCommaText(params);
}

std::unique_ptr<Stream> Convert(Stream& data, const UserImportRequest& request) {
    // The request holds the converter without its folder, so it is resolved once and the same path
    // serves for reading, converting and the log entry.
    const Path file = StructurePath(request.convFile);
    return RunUserConversion(file, [&]() -> std::unique_ptr<Stream> {
        TMessageConverter converter(
            file, {.destParams = ConversionParams(ReadMsgInfos(file)), .partnerID = request.partnerKeyCode});
        auto output = std::make_unique<MemoryStream>();
        data.Seek(0);
        if (!converter.Execute(*output, data))
            SysWatch().RaiseError(Tr("Conversion failed"));
        output->Seek(0);
        return output;
    });
}

/// The checks that a received file passes, on the data as it is archived, each finding logged in the import's
/// operation: a file imported by hand is judged as it would be had it come from the partner. False when a received
/// file would not be archived.
bool CheckAsReceived(Stream& data, const UserImportRequest& request) {
    const std::string name = request.fileName.filename().native();
    const std::string extra = Format("%s / %s", Partners().KeyCodeToName(request.partnerKeyCode), name);
    const ArrivalChecks checks({name, extra});
    data.Seek(0);
    TMessageContainer container;
    container.LoadFromStream(data);
    // Only this check can reject the file. The structure reading below reports what it finds, but
    // its outcome does not change the return value.
    if (!checks.Check(container, data))
        return false;
    // XML data and message classes without a structure check skip the loop and count as passed.
    if (ChecksReceivedStructure(container.MessageClass()) && !container.IsXML()) {
        data.Seek(0);
        const Bytes received = data.ReadAll();
        // One set serves all messages of the file, so it must stay outside the loop.
        std::set<std::string> unchecked;
        for (int message = 0; message < container.GetCount(); ++message) {
            container.SetMsgPointer(message);
            // A message without an identified type is passed over; the others are still read.
            if (container.MessageType().empty())
                continue;
            // The scope has to be a named object: a temporary would end before ReadStructure runs
            // on the next line.
            const StructureReportScope structure(name, received, container.MsgOrigin(), extra);
            ArrivalChecks::ReadStructure(container, unchecked);
        }
    }
    // The checks have moved the position, and the caller gets this same stream to archive.
    data.Seek(0);
    return true;
}

} // namespace

std::unique_ptr<Stream> PrepareUserImport(Stream& file, const UserImportRequest& request) {
    // Reads from where the stream stands, without rewinding it. The later steps work on the copy,
    // which can be rewound as often as they need.
    std::unique_ptr<Stream> data = std::make_unique<MemoryStream>(file.ReadAll());
    // Decoding comes first because the filter, the XML parser and the converter all get the
    // decoded text.
    if (request.ebcdic) {
        auto decoded = std::make_unique<MemoryStream>();
        data->Seek(0);
        GermanEbcdicToAnsiStream(*data, *decoded, false);
        decoded->Seek(0);
        data = std::move(decoded);
    }
    if (!request.preFilter.empty()) {
        data->Seek(0);
        FilterOutcome outcome = TFilter::DoFilter({.filterName = request.preFilter,
                                                   .sourceName = request.fileName.native(),
                                                   .partner = Partners().KeyCodeToName(request.partnerKeyCode),
                                                   .msgMode = TDoFilterErrorMessageMode::emUI},
                                                  *data);
        // A blocked file, and one that the script failed on, leave nothing to import.
        if (!outcome.Passes())
            return nullptr;
        // Without an output from the filter, the data from before it stays in use.
        if (outcome.output)
            data = std::move(outcome.output);
    }
    if (request.isXML) {
        // FromXml can fail by throwing or by returning null. Only the exception is logged here;
        // both end the import.
        try {
            data = FromXml(*data, request.msgType);
        } catch (const std::exception& error) {
            SysWatch().Error(Format(TrEdi("Error importing file: %s"), error.what()));
            return nullptr;
        }
        if (!data)
            return nullptr;
    }
    if (!request.convFile.empty())
        data = Convert(*data, request);
    // A failed conversion arrives here as null, and the order of the two tests keeps it from being
    // dereferenced.
    if (!data || !CheckAsReceived(*data, request))
        return nullptr;
    return data;
}

} // namespace qx5
