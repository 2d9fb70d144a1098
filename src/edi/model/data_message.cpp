/*
 * Reads and writes structure files: a six-byte signature, three version bytes, three strings that
 * name the message, an offset, the strings that a converter adds, and then the block that the data
 * model handles itself. One `ValueReader` passes through the reading steps in that order and then
 * goes to the model, so a step has to consume exactly what the writing side put there. Reading the
 * header alone fills a `TMsgInfos` without creating a model; `CreateDataMsg` does this first to
 * learn the class of the message it builds.
 */
#include "edi/model/data_message.h"

#include "common/oplog/sys_watch.h"
#include "edi/model/definition_files.h"
#include "edi/model/msg_class_list.h"
#include "edi/model/value_writer.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/position_keeper.h"

#include <algorithm>
#include <array>
#include <set>

namespace qx5 {
namespace {

constexpr BytesView kMagic = "Q48";
/// In the order of `TStructType`.
constexpr std::array<BytesView, 3> kKinds = {"MSG", "MSS", "CNV"};
// Magic and kind take 3 bytes each, so the version bytes are at offsets 6, 7 and 8.
constexpr std::size_t kSignatureSize = 6;

/// What a converter stores between its header and its model's block.
struct ConverterExtras {
    std::string extSourceFile;
    AnsiString globalScript;
    AnsiString globalVars;
};

// The highest demand wins. For header version 3 each of the three gives 1, so the result is 1;
// from 4 on, `kContentVerMinNewConv` takes part.
int RequiredContentVersion(int headerVersion) {
    return std::max({NodeSourceRequiredVersion(headerVersion), MapperRequiredVersion(headerVersion),
                     DictionaryRequiredVersion(headerVersion)});
}

// Callers check the magic first. A file that ends inside the kind gives a shorter view, which
// matches no entry of `kKinds`.
BytesView KindOf(BytesView file) {
    return file.substr(kMagic.size(), kSignatureSize - kMagic.size());
}

std::optional<TStructType> StructTypeOf(BytesView file) {
    const auto found = std::ranges::find(kKinds, KindOf(file));
    if (found == kKinds.end())
        return std::nullopt;
    // The position is the enum value: "CNV" at index 2 becomes the `TStructType` of value 2.
    // `WriteStructure` indexes the same array with the enum, so both orders must change together.
    return static_cast<TStructType>(found - kKinds.begin());
}

void ReadVersions(ValueReader& reader, TMsgInfos& info) {
    reader.Seek(kSignatureSize);
    info.headerVersion = reader.ReadRawInt8();
    info.structVersion = reader.ReadRawInt8();
    info.contentVersion = reader.ReadRawInt8();
}

void ReadNames(ValueReader& reader, TMsgInfos& info) {
    info.classID = ToUtf8(reader.ReadString());
    info.typeID = ToUtf8(reader.ReadString());
    info.description = ToUtf8(reader.ReadString());
    if (info.typeID.empty() && info.classID == kClassXml)
        info.typeID = kClassXml;
}

// Leaves the reader at the model's block. The offset is consumed for message files too, or the
// model would start four bytes early.
ConverterExtras ReadExtras(ValueReader& reader, TMsgInfos& info) {
    reader.ReadRawInt32(); // the offset of the model's block, which follows anyway
    ConverterExtras extras;
    if (info.structType != TStructType::stConversion || info.headerVersion < 2)
        return extras;
    if (info.headerVersion >= 4) {
        extras.extSourceFile = ToUtf8(reader.ReadString());
        info.extSourceType = ToUtf8(reader.ReadString());
        extras.globalScript = reader.ReadString();
        return extras;
    }
    // Versions 2 and 3 begin with the variables. Version 3 adds a list of source types, of which
    // only the first is kept: "A,B" gives A.
    extras.globalVars = reader.ReadString();
    if (info.headerVersion == 3)
        if (const auto types = ParseCommaText(reader.ReadString()); !types.empty())
            info.extSourceType = ToUtf8(types.front());
    return extras;
}

TMsgInfos ParseMsgInfos(BytesView file, const Path& fileName) {
    TMsgInfos info;
    info.fileName = fileName.filename();
    if (!file.starts_with(kMagic))
        return info;
    // An unknown kind passes as a base message here, while `TDataMessage::ReadStructure` raises an
    // error for it.
    info.structType = StructTypeOf(file).value_or(TStructType::stBaseMsg);
    ValueReader reader(file);
    ReadVersions(reader, info);
    ReadNames(reader, info);
    // Version 2 extras hold no source type, so there is nothing in them for `info`; the strings
    // returned here are dropped.
    if (info.structType == TStructType::stConversion && info.headerVersion > 2)
        ReadExtras(reader, info);
    return info;
}

/// The text of the comment "{* ... }" that a script starts with.
AnsiString LeadingComment(AnsiView globalScript) {
    const AnsiString trimmed = TrimLeft(globalScript);
    AnsiView script = trimmed;
    if (!script.starts_with("{*"))
        return {};
    // Without a closing brace `find` gives npos, and the whole rest of the script counts as the
    // comment.
    script = script.substr(2, script.find('}') - 2);
    const auto isBreak = [&](std::size_t i) { return i < script.size() && (script[i] == '\r' || script[i] == '\n'); };
    AnsiString text;
    while (!script.empty()) {
        const std::size_t end = std::min(script.find_first_of("\r\n"), script.size());
        text.append(Trim(script.substr(0, end))).append("\r\n");
        // Takes CR LF as one break: for " Orders\r\n v2 " `end` is 7, 9 characters go, and the
        // result is "Orders\r\nv2". The outer `min` matters for a last line without a break, where
        // `end + 1` lies past the end.
        script.remove_prefix(std::min(end + (isBreak(end + 1) ? 2 : 1), script.size()));
    }
    return Trim(text);
}

/// The structure file that a rule takes a field from; empty for any other rule.
AnsiString ExternFile(const TNodeSource* source) {
    if (const auto* rule = dynamic_cast<const TNodeSourceExtern*>(source); rule && !rule->Field().empty())
        return rule->MsgFile();
    if (const auto* rule = dynamic_cast<const TNodeSourceExtern2*>(source); rule && !rule->Field().empty())
        return rule->MsgFile();
    return {};
}

AnsiString TypeIDOfStructure(std::string_view name) {
    return ToAnsi(ReadMsgInfos(StructurePath(name)).typeID);
}

} // namespace

// The view is built from the model, so `dataModel_` has to stay declared before `dataView_`: it is
// then constructed first and destroyed last.
TDataMessage::TDataMessage(std::string_view msgClassID, const ModelParams& params, ViewPanels panels)
    : dataModel_(MsgClassList().GetDataModel(msgClassID, params)),
      dataView_(DataViewList().GetDataView(msgClassID, *dataModel_, panels, params)) {}

void TDataMessage::ReadStructure(BytesView file, bool subSetInfo) {
    const auto operation = SysWatch().BeginOperation("DMSG");
    const std::string headerError = TrEdi("Error reading file header.") + ' ';
    if (!file.starts_with(kMagic))
        SysWatch().RaiseError(headerError + TrEdi("File outdated or not a msg/cnv/mss-file."));
    const auto structType = StructTypeOf(file);
    if (!structType)
        SysWatch().RaiseError(headerError + TrEdi("Unknown type ID") + Format(" \"%s\"", AsAnsi(KindOf(file))));
    info.structType = *structType;

    ValueReader reader(file);
    ReadVersions(reader, info);
    // Comes before the strings are read, because the header version decides which of them the file
    // holds.
    CheckVersions();
    ReadNames(reader, info);
    ConverterExtras extras = ReadExtras(reader, info);
    extSourceFile = std::move(extras.extSourceFile);
    globalScript = std::move(extras.globalScript);
    globalVars = std::move(extras.globalVars);
    dataModel_->ReadStructure(reader, info, subSetInfo);
}

void TDataMessage::CheckVersions() {
    if (info.headerVersion < kHeaderVerMin)
        SysWatch().RaiseError(Format(TrEdi("Outdated header version. Required: \"%d\" / Found: \"%d\""), kHeaderVerMin,
                                     info.headerVersion));
    if (const int required = dataModel_->GetUsedStructVersion(); info.structVersion < required)
        SysWatch().RaiseError(Format(TrEdi("Outdated structure version. Required: \"%d\" / Found: \"%d\""), required,
                                     info.structVersion));
    // A lower number in a message file is raised before the comparison below, and the model sees
    // the raised value. A converter is judged by the number it stores.
    if (info.structType != TStructType::stConversion)
        info.contentVersion = std::max(info.contentVersion, kContentVerInit);
    if (info.contentVersion < RequiredContentVersion(info.headerVersion))
        SysWatch().RaiseError(Format(TrEdi("Outdated content version. Found: \"%d\""), info.contentVersion));
}

bool TDataMessage::WriteStructure(TStructType structType, Sink& file, int headerVersion, bool subSetInfo) {
    const auto operation = SysWatch().BeginOperation("DMSG");
    const bool isConverter = structType == TStructType::stConversion;
    // The type found here stays in `info` after the write.
    if (info.typeID.empty())
        info.typeID = dataModel_->GetMsgTypeID();
    // From header version 4 on, the comment at the head of the script takes the place of the
    // description in the file. `info.description` itself does not change, and is written when
    // there is no such comment.
    const AnsiString comment = isConverter && headerVersion >= 4 ? LeadingComment(globalScript) : AnsiString();

    ValueWriter writer;
    writer.WriteRaw(kMagic);
    writer.WriteRaw(kKinds[static_cast<std::size_t>(structType)]);
    writer.WriteRawInt8(headerVersion);
    writer.WriteRawInt8(dataModel_->GetUsedStructVersion());
    writer.WriteRawInt8(RequiredContentVersion(headerVersion));
    writer.WriteString(ToAnsi(dataModel_->GetMsgClassID()));
    writer.WriteString(ToAnsi(info.typeID));
    writer.WriteString(comment.empty() ? ToAnsi(info.description) : comment);
    const std::size_t blockOffset = writer.ReserveOffset();
    if (isConverter)
        WriteConverterExtras(writer, headerVersion);
    writer.FillOffset(blockOffset);
    if (!dataModel_->WriteStructure(writer, subSetInfo))
        return false;
    // The file is gathered in memory until here, so a model that fails to write leaves the sink
    // untouched.
    file.Write(writer.Data());
    return true;
}

// Has to match `ReadExtras` string for string: version 1 adds nothing, 2 the variables, 3 the
// variables and source types, and 4 or later the source file, its type and the script.
void TDataMessage::WriteConverterExtras(ValueWriter& writer, int headerVersion) {
    if (headerVersion == 2 || headerVersion == 3)
        writer.WriteString(globalVars);
    if (headerVersion == 3)
        writer.WriteString(ToCommaText(ExternSourceTypes()));
    if (headerVersion >= 4) {
        writer.WriteString(ToAnsi(extSourceFile));
        writer.WriteString(TypeIDOfStructure(extSourceFile));
        writer.WriteString(globalScript);
    }
}

// The set yields each file once and in sorted order, so the first type, the one that `ReadExtras`
// keeps, comes from the first file by name that has a type. Two files of the same type add it
// once.
std::vector<AnsiString> TDataMessage::ExternSourceTypes() {
    std::set<AnsiString> files;
    ForEachFieldBelow(*dataModel_, dataModel_->GetRootNode(),
                      [&](Node* field) { files.insert(ExternFile(dataModel_->GetNodeSource(field))); });
    // Fields without a rule, or with one that names no external field, were entered under the
    // empty name.
    files.erase(AnsiString());
    std::vector<AnsiString> types;
    for (const AnsiString& name : files)
        if (AnsiString type = TypeIDOfStructure(ToUtf8(name)); !type.empty() && !std::ranges::count(types, type))
            types.push_back(std::move(type));
    return types;
}

TMsgInfos ReadMsgInfos(const Path& file) {
    return ParseMsgInfos(*Definitions().Load(file), file);
}

// Takes only the magic at first, so that a stream of another kind is not read whole;
// `ParseMsgInfos` then fills in just the file name.
TMsgInfos ReadMsgInfos(Stream& stream, const Path& fileName) {
    const PositionKeeper keeper(stream);
    Bytes file = stream.ReadUpTo(kMagic.size());
    if (file == kMagic)
        file += stream.ReadAll();
    return ParseMsgInfos(file, fileName);
}

TDataMessage CreateDataMsg(const Path& file, const ModelParams& params, ViewPanels panels, bool asSubSet) {
    if (!FileExists(file))
        throw Exception(Format(TrEdi("File \"%s\" not found"), file));
    const auto contents = Definitions().Load(file);
    const TMsgInfos info = ParseMsgInfos(*contents, file);
    TDataMessage message(info.classID, params, panels);
    // `ReadStructure` does not set the name but hands `info` to the model, so it goes in
    // beforehand.
    message.info.fileName = info.fileName;
    message.ReadStructure(*contents, asSubSet);
    return message;
}

// This number works on both sides: `WriteStructure` stamps it into new files, and `CheckVersions`
// refuses files below it.
int NodeSourceRequiredVersion(int headerVersion) {
    return headerVersion >= 4 ? kContentVerMinNewConv : 1;
}

int MapperRequiredVersion(int headerVersion) {
    return NodeSourceRequiredVersion(headerVersion);
}

int DictionaryRequiredVersion(int) {
    return 1;
}

} // namespace qx5
