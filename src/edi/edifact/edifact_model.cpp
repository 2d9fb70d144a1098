/*
 * Builds the node tree of an EDIFACT message, from a structure block that brings its own frame or
 * from a frame dictionary into which the body is set, and moves data in and out of it. TEdiParser
 * fills the tree for ReadData and StreamGenericXml, and TEdiWriter writes it. Structure comes
 * before data, because StructFrame takes the root's first child. frameVer_ links the steps:
 * InitDataModel takes it from the parameters, ReadBlock or CheckFrameVersion settles it where it
 * is empty, and parser and writer are given it.
 */
#include "edi/edifact/edifact_model.h"

#include "common/oplog/sys_watch.h"
#include "edi/edifact/edi_parser.h"
#include "edi/edifact/edi_writer.h"
#include "edi/edifact/element_record.h"
#include "edi/model/definition_files.h"
#include "edi/model/generic_xml/xml_stream_writer.h"
#include "edi/model/structure_reports.h"
#include "foundation/dates.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/scope_exit.h"

#include <algorithm>

namespace qx5 {
namespace {

std::shared_ptr<const Bytes> LoadFrameDictionary(std::string_view frameVer) {
    try {
        return Definitions().Load(DefinitionPath(FrameDictionaryPath(frameVer)));
    } catch (const EOSError&) {
        if (frameVer == kDefaultFrameVer)
            throw;
        return LoadFrameDictionary(kDefaultFrameVer);
    }
}

/// The digits of `FloatToStr`, with zeros in place of its exponent.
std::string FloatToPlain(double value) {
    const std::string text = FloatToStr(value);
    const std::size_t mark = text.find('E');
    if (mark == std::string::npos)
        return text;
    const auto digits = static_cast<int>(std::ranges::count_if(text.substr(0, mark), IsDigit));
    // "1.5E-7" has two digits in front of the mark, so 2 - 1 + 7 = 8 decimals give 0.00000015. A
    // large positive exponent makes the count negative, and it is raised to 0.
    return FloatToFixed(value, std::max(digits - 1 - StrToInt(text.substr(mark + 1)), 0));
}

} // namespace

std::string FrameDictionaryPath(std::string_view frameVer) {
    return "$DICT$\\Edifact." + std::string(frameVer);
}

void TEdifactDModel::InitDataModel(int contentVer, const ModelParams& params) {
    OccurrenceModel::InitDataModel(contentVer, params);
    params_ = params;
    frameVer_ = params.Value("SyntaxVersion");
}

std::string TEdifactDModel::GetMsgTypeID() {
    const auto* subset = dynamic_cast<const TNodeSourceConstant*>(GetNodeSource(GetNode("UNB|UNH|S009|0057")));
    return Format("|%s|%s", msgRelease_, subset ? subset->Value() : AnsiString());
}

void TEdifactDModel::ReadEdiFrame(std::string_view frameVer) {
    const auto dictionary = LoadFrameDictionary(frameVer);
    ValueReader reader(*dictionary);
    SetRoot(ElementRecordReader(reader, *this).ReadRoot());
}

// Begins behind the version number that WriteBlock puts first and takes release, flag and records
// in the order written there; the two must change together.
void TEdifactDModel::ReadBlock(ValueReader& block, const TMsgInfos&, bool) {
    ElementRecordReader records(block, *this);
    msgRelease_ = block.ReadString();
    includesFrame_ = block.ReadBoolean();
    if (includesFrame_)
        return SetRoot(records.ReadRoot());
    // A structure with its own frame has returned by now and may leave frameVer_ empty. For a bare
    // body the SyntaxVersion parameter wins, then the callback, then "S3".
    if (frameVer_.empty())
        frameVer_ = params_.queryEDIFACTVersion ? params_.queryEDIFACTVersion() : kDefaultFrameVer;
    ReadEdiFrame(frameVer_);
    records.ReadBody(StructFrame().MessageDef());
}

bool TEdifactDModel::WriteBlock(ValueWriter& block, bool subSetInfo) {
    // A body that was read without a frame gains one here unless WriteNoNewFrame is set. Without
    // subSetInfo only the body is written, even if the structure came with a frame.
    const bool withFrame = subSetInfo && (includesFrame_ || !params_.IsOn("WriteNoNewFrame"));
    block.WriteInteger(kEdifactBlockVersion);
    block.WriteString(msgRelease_);
    block.WriteBoolean(withFrame);
    if (withFrame)
        WriteElementRecord(block, TEdiElement::Of(GetRootNode()));
    else
        WriteSubSegmentRecords(block, StructFrame().MessageDef());
    return true;
}

bool TEdifactDModel::ReadData(Stream& stream) {
    const ScopeExit ended([] { StructureReports::ReadEnded(); });
    const bool isRead = TEdiParser(stream, frameVer_).ParseStream(StructFrame());
    GetNodeDataFirst(GetRootNode(), Level::subTree);
    return isRead;
}

namespace {

/// Writes each occurrence as the parser reads it, and lets the model forget what is written once that has grown.
class StreamWriter final : public TEdiParser::Observer {
public:
    StreamWriter(TEdifactDModel& model, const TMsgInfos& info, Sink& sink)
        : model_(model), writer_(model, info, sink, true) {}

    void Opened(TEdiElement& node) override { writer_.Opened(node); }
    void Stored(TEdiElement& segment, int first) override {
        writer_.Stored(segment, first);
        if (model_.Store().Bytes() >= kForgetAt)
            TEdiElement::Of(model_.GetRootNode()).ForgetEarlierOccurrences();
    }
    void End() { writer_.End(); }

private:
    /// What the model may hold before it drops what is written: the occurrences being read are a few hundred bytes,
    /// so this is rarely reached and dropping costs little each time.
    static constexpr std::size_t kForgetAt = 1024 * 1024;

    TEdifactDModel& model_;
    GenericXmlStreamWriter writer_;
};

} // namespace

StreamedXml TEdifactDModel::StreamGenericXml(Stream& data, const TMsgInfos& info, Sink& sink) {
    // Declared ahead of the writer and so destroyed after it: the nodes keep their data until the
    // writer is gone. It also runs on refusal and on an exception.
    const ScopeExit ended([this] {
        StructureReports::ReadEnded();
        TEdiElement::Of(GetRootNode()).ClearData();
    });
    TEdiElement::Of(GetRootNode()).ClearData();
    StreamWriter writer(*this, info, sink);
    // By now Opened and Stored may have put text into the sink, so a caller has to discard the
    // output of a refused read.
    if (!TEdiParser(data, frameVer_, &writer).ParseStream(StructFrame()))
        return StreamedXml::refused;
    writer.End();
    return StreamedXml::written;
}

bool TEdifactDModel::WriteData(Stream& stream) {
    CheckFrameVersion();
    return TEdiWriter(frameVer_, params_.IsOn("UseEdiUNA")).WriteToStream(StructFrame(), stream);
}

void TEdifactDModel::CheckFrameVersion() {
    // Only an empty version is settled, from the data about to be written: "4" in 0002 gives "S4",
    // anything else, an empty value included, gives "S3". The choice stays for later reads and
    // writes.
    if (frameVer_.empty())
        frameVer_ = StructFrame().ValueByID("0002") == "4" ? "S4" : kDefaultFrameVer;
}

AnsiString TEdifactDModel::GetNodeLongName(Node* node) {
    return IsAtLeast(node, EdiKind::segGroup) ? node->id : OccurrenceModel::GetNodeLongName(node);
}

AnsiString TEdifactDModel::GetNodeXMLTag(Node* node) {
    // An XML name cannot begin with a digit, as element numbers do: a field with the short name
    // "2380" becomes "f2380".
    return (GetNodeIsField(node) ? "f" : "") + LowerCase(GetNodeShortName(node));
}

int TEdifactDModel::GetNodeSize(Node* node) {
    return GetNodeIsField(node) || GetNodeIsFrame(node) ? OccurrenceModel::GetNodeSize(node) : 0;
}

int TEdifactDModel::GetNodeDataCount(Node* node, Level level) {
    return GetNodeIsField(node) ? 0 : OccurrenceModel::GetNodeDataCount(node, level);
}

int TEdifactDModel::AddNodeData(Node* node, Level level) {
    if (node && level != Level::own)
        TEdiElement::Of(node).AddOccurrence();
    return GetNodeDataIndex(node, Level::subTree);
}

DateTime TEdifactDModel::GetFieldDataAsDateTime(Node* node) {
    if (!GetNodeIsField(node) || GetFieldDataIsEmpty(node))
        return {};
    if (!IsDateOrTime(node->typeInfo.fieldType)) {
        SysWatch().ErrorFmt(TrEdi("\"%s\" is not a date(time)-field!"), GetFieldname(node));
        return {};
    }
    const std::string& picture = node->typeInfo.frmtStr;
    // The strict conversion only decides about the warning; the value returned comes from the
    // lenient one, so a malformed date is logged and still used as far as it can be read.
    if (!StrToDateTimeFmt(picture, Of(node).GetValue()))
        SysWatch().Warning(Format(TrEdi("Error in date(time) conversion! (%s)"), GetFieldname(node)));
    return StrToDateTimeFmtLenient(picture, Of(node).GetValue());
}

void TEdifactDModel::SetFieldData(Node* node, AnsiView value) {
    if (GetNodeIsField(node))
        TEdiElement::Of(node).SetValue(value);
}

void TEdifactDModel::SetFieldDataFromFlt(Node* node, double value) {
    SetFieldData(node, ToAnsi(FloatToPlain(value)));
}

void TEdifactDModel::SetFieldDataFromDateTime(Node* node, DateTime value) {
    // A date field gets the text in its own picture, the one GetFieldDataAsDateTime reads it with;
    // any other field gets the general form.
    if (GetNodeIsField(node) && IsDateOrTime(node->typeInfo.fieldType))
        Of(node).StoreValue(ToAnsi(DateTimeToStrFmt(node->typeInfo.frmtStr, value)));
    else
        SetFieldData(node, ToAnsi(DateTimeToStr(value)));
}

AnsiString TEdifactDModel::LookUpFieldData(Node* node) {
    IDictionary* codeLists = CodeListsOf(node);
    return codeLists ? codeLists->LookUp(Of(node).GetValue(), node->id) : AnsiString();
}

const TCodeList* TEdifactDModel::GetFieldCodeObj(Node* node) {
    IDictionary* codeLists = CodeListsOf(node);
    return codeLists ? codeLists->GetCodeObject(node->id) : nullptr;
}

/// A field whose list cannot be loaded goes without, and does not try again.
IDictionary* TEdifactDModel::CodeListsOf(Node* node) {
    if (!GetNodeIsField(node))
        return nullptr;
    TFieldDictInfo& info = node->dictInfo;
    // Release "96A" and element 6411 give "$DICT$\CodeLists.96A;6411". The text is built once per
    // node, so the release has to be set before the first lookup.
    if (info.initParams.empty())
        info.initParams = "$DICT$\\CodeLists." + msgRelease_ + ';' + node->id;
    try {
        return info.Get();
    } catch (const Exception&) {
        info.dictName.clear();
        return nullptr;
    }
}

} // namespace qx5
