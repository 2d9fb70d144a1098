/*
 * Saves one message to a file in a fixed chain: conversion, or removal of internal headers when
 * none is chosen, then default XML, post filter and writing. Each step replaces the stream
 * `result` with its own output. The first step that fails ends the export before the target file
 * is opened. The two VDA helpers decide whether records become lines and cut them.
 */
#include "ediprocessing/user_export.h"

#include "common/errors/fault_report.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "edi/convert/message_converter.h"
#include "edi/convert/prefilter.h"
#include "edi/flatfile/flatfile_header.h"
#include "edi/messages/message_type_list.h"
#include "edi/model/definition_files.h"
#include "edi/model/generic_xml/data_model_to_xml.h"
#include "edi/model/msg_infos.h"
#include "edi/xml/proc_instr.h"
#include "ediprocessing/edi_settings.h"
#include "ediprocessing/user_conversion.h"
#include "foundation/mem_file_stream.h"
#include "foundation/text.h"
#include "platform/durable_file.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text_match.h"

namespace qx5 {
namespace {

// The line ending follows the type that the conversion file names, not the type of the message
// being exported.
std::string ConversionParams(const Path& convFile) {
    std::vector<std::string> params;
    const TMsgInfos infos = ReadMsgInfos(convFile);
    if (VdaCrlfFor(infos.typeID))
        params.emplace_back("CRLF");
    if (Settings().Get(kEdiEdifactUNA))
        params.emplace_back("UseEdiUNA=1");
    return ToCommaText(params);
}

/// The converted data, or none when the conversion does not apply or fails (logged).
std::unique_ptr<Stream> Convert(Stream& data, const UserExportRequest& request) {
    return RunUserConversion(request.convFile, [&]() -> std::unique_ptr<Stream> {
        TMessageConverter converter(
            request.convFile, {.destParams = ConversionParams(request.convFile), .partnerID = request.partnerKeyCode});
        const std::string source = ReadMsgInfos(request.convFile).extSourceType;
        // A negative result means that the message's type does not fit the conversion's source
        // type. The null returned here passes through RunUserConversion without a second log
        // entry.
        if (CompatibleTypes(source, request.msgType) < 0) {
            SysWatch().Error(TrEdi("Selected conversion not applicable on selected source message."));
            return nullptr;
        }
        auto output = std::make_unique<MemoryStream>();
        data.Seek(0);
        if (!converter.Execute(*output, data)) {
            SysWatch().Error(Tr("Conversion failed"));
            return nullptr;
        }
        // Writing leaves the position at the end; without this the next step would read nothing.
        output->Seek(0);
        return output;
    });
}

/// The data without the internal headers that only this system reads.
std::unique_ptr<Stream> Plain(Stream& data, const std::string& msgType) {
    data.Seek(0);
    // This moves the position past the header, so ReadAll below copies only what follows it. The
    // processing instruction is then removed from the copy, and the caller's stream keeps its
    // content.
    IdentifyAndSkipFlatFileHeader(data);
    auto plain = std::make_unique<MemoryStream>(data.ReadAll());
    RemoveProcInstr(*plain);
    plain->Seek(0);
    // Two conditions must hold: the type belongs to the class "VDASatz", and its settings ask for
    // CR LF.
    if (SameText(MsgTypList().ClassOfType(msgType), "VDASatz") && VdaCrlfFor(msgType))
        plain = std::make_unique<MemoryStream>(CutVdaLines(plain->ReadAll()));
    return plain;
}

std::unique_ptr<Stream> DefaultXml(Stream& data, const std::string& msgType) {
    try {
        data.Seek(0);
        const bool grouped = MsgTypList().IdentifyMessageType(data).edifactUNG;
        // Identifying the type reads from the stream, so it goes back to the start before WriteXML
        // reads the whole message.
        data.Seek(0);
        TDataMessage message = CreateDataMsg(StructurePath(PrefMsgStructFile(msgType)), ReadingParams(grouped));
        // A large interchange is written while it is read, into a temporary file, and not held in memory as a tree.
        auto xml = std::make_unique<TMemFileStream>();
        // Raised as an exception so that a misfit takes the same path as other failures: one log
        // entry and a null result.
        if (!TDataModel2XML::WriteXML(message, data, *xml))
            throw Exception(Tr("The data does not fit the target type's structure."));
        xml->Seek(0);
        SysWatch().Status(Format(Tr("Data converted to default %s XML format"), msgType));
        return xml;
    } catch (const std::exception& error) {
        SysWatch().Error(Format(Tr("Error converting to default XML format: [%s] %s"), GradeTag(error), error.what()));
        return nullptr;
    }
}

} // namespace

// A section named "X" is looked up as "EDI|VDA|X|CRLF". An unknown type or an empty section name
// gives false, as does a missing setting.
bool VdaCrlfFor(const std::string& type) {
    const auto instance = MsgTypList().CreateInstance(type);
    const std::string section = instance ? instance->IniFileSectionName() : std::string();
    return !section.empty() && Settings().GetGlobalDef("EDI|VDA|" + section + "|CRLF", false);
}

Bytes CutVdaLines(BytesView data) {
    const AnsiString text(AsAnsi(data));
    AnsiString cut;
    // A line of 300 characters becomes pieces of 128, 128 and 44. The break ends a line at its
    // last piece, so exactly 128 characters give one line and no empty one after it. Empty lines
    // are dropped, except that one at the very start still gives a CR LF, because `cut` is empty
    // then.
    for (AnsiView line : SplitLines(text))
        for (; !line.empty() || cut.empty(); line.remove_prefix(std::min<std::size_t>(line.size(), 128))) {
            cut.append(line.substr(0, 128)).append("\r\n");
            if (line.size() <= 128)
                break;
        }
    return Bytes(AsBytes(cut));
}

UserExportResult ExportUserMessage(Stream& data, const UserExportRequest& request) {
    std::unique_ptr<Stream> result;
    if (!request.convFile.empty()) {
        result = Convert(data, request);
        // Kept apart from `failed` because the caller changes the message's export state only for
        // this result.
        if (!result)
            return UserExportResult::conversionFailed;
    } else {
        result = Plain(data, request.msgType);
    }
    if (request.defaultXML) {
        // The old stream stays alive while DefaultXml reads it; the assignment replaces it only
        // after the call returns.
        result = DefaultXml(*result, request.msgType);
        if (!result)
            return UserExportResult::failed;
    }
    if (!request.postFilter.empty()) {
        FilterOutcome outcome = TFilter::DoFilter({.filterName = request.postFilter,
                                                   .sourceName = request.fileName.native(),
                                                   .partner = Partners().KeyCodeToName(request.partnerKeyCode),
                                                   .msgMode = TDoFilterErrorMessageMode::emUI},
                                                  *result);
        // Only passing data goes on: a blocked one, and one the script failed on, leave nothing to write.
        if (!outcome.Passes())
            return UserExportResult::failed;
        // A filter may pass the data without giving an output of its own; then the earlier stream
        // is what gets written.
        if (outcome.output)
            result = std::move(outcome.output);
    }
    try {
        DurableFile output(request.fileName);
        const std::int64_t written = CopyStream(*result, output);
        // Reached only after the whole copy succeeded; an exception while copying skips it and
        // ends in the handler below.
        output.Commit();
        SysWatch().Status(
            Format(TrEdi("Message exported to file \"%s\". %d bytes written."), request.fileName.native(), written));
        return UserExportResult::exported;
    } catch (const std::exception& error) {
        SysWatch().Error(
            Format(TrEdi("Error writing export file \"%s\": %s"), request.fileName.native(), error.what()));
        return UserExportResult::failed;
    }
}

} // namespace qx5
