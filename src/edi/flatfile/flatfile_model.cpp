/*
 * Holds a flat-file definition as one tree of frames and fields in `file_`, which parser, writer
 * and accessors all work on. `InitDataModel` starts it as a bare root, and `ReadBlock` replaces it
 * with a definition that was read. `ReadData` parses a text into the tree and then fills the
 * tables; `WriteData` sends the tree's data out, behind a header if one is wanted. The field
 * accessors convert between the raw text in the nodes and the system's formats, using the file's
 * decimal separator and the field's format string.
 */
#include "edi/flatfile/flatfile_model.h"

#include "common/oplog/sys_watch.h"
#include "edi/flatfile/definition_reader.h"
#include "edi/flatfile/definition_writer.h"
#include "edi/flatfile/flatfile_header.h"
#include "edi/flatfile/flatfile_parser.h"
#include "edi/flatfile/flatfile_writer.h"
#include "edi/flatfile/table_fill.h"
#include "edi/messages/named_message_type.h"
#include "foundation/dates.h"
#include "foundation/text.h"

namespace qx5 {
namespace {

constexpr int kSignificantDigits = 15;

// Walks depth first: the node itself, then its fields, then its sub-frames. Where names repeat,
// the first in this order wins, so a field of a frame hides an equally named one in a frame below.
Node* FindByName(Node& node, AnsiView name) {
    if (node.id == name)
        return &node;
    for (const auto* nodes : {&node.fields, &node.children})
        for (Node* below : *nodes)
            if (Node* found = FindByName(*below, name))
                return found;
    return nullptr;
}

} // namespace

void TFlatfileDataModel::InitDataModel(int contentVer, const ModelParams& params) {
    BasicDataModel::InitDataModel(contentVer, params);
    writeHeader_ = params.IsOn("WriteInternalHeader");
    header_.reset();
    file_ = {.root = &NewNode<TFlatfileFrame>(Store())};
    file_.root->id = kClassFlatFile;
    file_.root->repeatCount = 1;
    file_.root->endSymbol = "EOF";
    SetRoot(*file_.root);
}

std::string TFlatfileDataModel::GetDependencies() const {
    return file_.isDependend ? ToUtf8(file_.parentFileName) : std::string();
}

void TFlatfileDataModel::ReadBlock(ValueReader& block, const TMsgInfos& info, bool) {
    typeID_ = NameOfType(info.typeID);
    file_ = ReadFlatFileDefinition(block, *this);
    SetRoot(*file_.root);
    // A base message is itself the parent of its subsets, so its own file name is kept. Otherwise
    // the parent named in the definition counts, without a leading "!": "!base" gives "base".
    if (!file_.isDependend && info.structType == TStructType::stBaseMsg)
        subsetParent_ = ToAnsi(info.fileName);
    else
        subsetParent_ = file_.parentFileName.substr(file_.parentFileName.starts_with('!') ? 1 : 0);
}

bool TFlatfileDataModel::WriteBlock(ValueWriter& block, bool subSetInfo) {
    try {
        if (subSetInfo && !subsetParent_.empty())
            WriteFlatFileSubset(file_, subsetParent_, block);
        else
            WriteFlatFileDefinition(file_, block);
        return true;
    } catch (const ESysWatchException&) {
        return false;
    }
}

bool TFlatfileDataModel::ReadData(Stream& stream) {
    if (auto header = IdentifyAndSkipFlatFileHeader(stream))
        header_ = std::move(header);
    const auto operation = SysWatch().BeginOperation("FlatfileParser");
    // Measured behind the header that was just skipped, so that the check below compares the data
    // part alone.
    const std::int64_t expected = stream.Size() - stream.Position();
    const Bytes text = stream.ReadAll();
    if (std::ssize(text) < expected)
        SysWatch().Error(TrEdi("Error reading file!"));
    TFlatfileParser(file_, AsAnsi(text)).Parse();
    FillTables(*file_.root);
    return true;
}

bool TFlatfileDataModel::WriteData(Stream& stream) {
    // A header that came with the data is written again; without one, a new header is made from
    // the type ID.
    if (writeHeader_)
        stream.Write(header_.value_or(FlatFileHeader(typeID_)));
    TFlatfileWriter(file_, stream).WriteFlatfileData();
    return true;
}

// Searches from the root whatever parent is given, so of several nodes with the same name only the
// first can be reached.
Node* TFlatfileDataModel::FindNode(AnsiView nodeName, Node&) {
    return FindByName(*file_.root, nodeName);
}

AnsiString TFlatfileDataModel::GetNodeShortName(Node* node) {
    return (node == file_.root ? "Flatfile: " : "") + GetNodeLongName(node);
}

AnsiString TFlatfileDataModel::GetNodeXMLTag(Node* node) {
    const AnsiString tag = LowerCase(GetNodeLongName(node));
    // The name is in lower case by now, so one range test finds a leading letter: "Order" gives
    // "order", "1A" gives "ff1a", and an empty name stays empty.
    return tag.empty() || (tag.front() >= 'a' && tag.front() <= 'z') ? tag : "ff" + tag;
}

void TFlatfileDataModel::SetNodeStatus(Node* node, Level, TNodeStatus status) {
    BasicDataModel::SetNodeStatus(node, Level::own, status);
}

TNodeStatus TFlatfileDataModel::GetNodeOrigStatus(Node* node, Level) {
    return BasicDataModel::GetNodeOrigStatus(node, Level::own);
}

void TFlatfileDataModel::SetNodeOrigStatus(Node* node, Level, TNodeStatus status) {
    BasicDataModel::SetNodeOrigStatus(node, Level::own, status);
}

int TFlatfileDataModel::GetNodeConstraints(Node* node, Level) {
    if (!node)
        return kErrNotSupported;
    return Of(node).Limit() == 0 ? -1 : static_cast<int>(Of(node).Limit());
}

void TFlatfileDataModel::SetNodeConstraints(Node* node, Level, int constr) {
    if (!GetNodeIsFrame(node))
        return;
    static_cast<TFlatfileFrame*>(node)->repeatCount = std::abs(constr);
    MarkModified();
}

void TFlatfileDataModel::SetNodeOrigConstraints(Node* node, Level level, int constr) {
    SetNodeConstraints(node, level, constr);
}

void TFlatfileDataModel::SetNodeSource(Node* node, std::unique_ptr<TNodeSource> source) {
    if (node)
        ReplaceNodeSource(*node, std::move(source));
}

// For a field this only tells whether there is a node. For a frame the data pointer is first set
// to 0, except on `Level::own`, where the cursor is tested as it stands.
bool TFlatfileDataModel::GetNodeDataFirst(Node* node, Level level) {
    if (!GetNodeIsFrame(node))
        return node != nullptr;
    if (level != Level::own)
        Of(node).SetDataPointer(0);
    return Of(node).Cursor() >= 0;
}

int TFlatfileDataModel::GetNodeDataCount(Node* node, Level) {
    return GetNodeIsField(node) ? 1 : OccurrenceModel::GetNodeDataCount(node, Level::both);
}

void TFlatfileDataModel::SetNodeDataIndex(Node* node, int index, Level) {
    OccurrenceModel::SetNodeDataIndex(node, index, Level::both);
}

int TFlatfileDataModel::AddNodeData(Node* node, Level level) {
    return GetNodeIsFrame(node) && level == Level::own ? OccurrenceModel::AddNodeData(node, Level::both) : -1;
}

bool TFlatfileDataModel::GetFieldDataIsEmpty(Node* node) {
    return !node || IsBlank(Of(node).GetValue());
}

AnsiString TFlatfileDataModel::GetFieldDataAsStr(Node* node, FieldTextOptions options) {
    AnsiString text = OccurrenceModel::GetFieldDataAsStr(node, options);
    if (options.ignoreFieldType || IsBlank(text))
        return text;
    const TFieldTypeInfo& type = node->typeInfo;
    if (type.fieldType == TFieldType::ftFloat)
        return WithSystemSeparator(std::move(text));
    if (IsDateOrTime(type.fieldType)) {
        // Text that does not fit the field's format is reported and then returned as it is, so the
        // caller still sees what the data held.
        if (const auto time = StrToDateTimeFmt(type.frmtStr, Of(node).GetValue()))
            return ToAnsi(DateTimeToStr(*time));
        SysWatch().Warning(
            Format(TrEdi("Error reading date/time field \"%s\" value. Used value: \"%s\""), node->id, text));
    }
    return text;
}

double TFlatfileDataModel::GetFieldDataAsFlt(Node* node) {
    // Blank text and a null node give 0 and never reach the conversion.
    return GetFieldDataIsEmpty(node) ? 0 : StrToFloat(WithSystemSeparator(Trim(Of(node).GetValue())));
}

DateTime TFlatfileDataModel::GetFieldDataAsDateTime(Node* node) {
    return node ? StrToDateTimeFmtLenient(node->typeInfo.frmtStr, Of(node).GetValue()) : DateTime();
}

void TFlatfileDataModel::SetFieldData(Node* node, AnsiView value) {
    if (GetNodeIsField(node))
        static_cast<TFlatfileField*>(node)->SetValue(value, file_.decimalSep);
}

void TFlatfileDataModel::SetFieldDataFromFlt(Node* node, double value) {
    // A number field would drop the "E" of an exponent and take its digits for those of the number.
    const std::string text = FloatToStr(value);
    const bool hasExponent = text.find('E') != std::string::npos;
    // The second argument depends on the magnitude: if the text has an exponent, 0.00000002 asks
    // for 15 and 3E20 for 0.
    SetFieldData(node, ToAnsi(hasExponent ? FloatToFixed(value, std::abs(value) < 1 ? kSignificantDigits : 0) : text));
}

void TFlatfileDataModel::SetFieldDataFromDateTime(Node* node, DateTime value) {
    SetFieldData(node, ToAnsi(DateTimeToStrFmt(GetFieldTypeInfo(node).frmtStr, value)));
}

AnsiString TFlatfileDataModel::WithSystemSeparator(AnsiString number) const {
    // With no separator defined the number stays as it is; with ',' defined and '.' on the system,
    // "1,5" becomes "1.5".
    if (file_.decimalSep)
        std::ranges::replace(number, file_.decimalSep, Formats().decimalSeparator);
    return number;
}

} // namespace qx5
