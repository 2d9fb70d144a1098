/*
 * Holds X12 interchanges as a tree of groups, segments and fields, and turns field texts into
 * numbers, dates and display text and back. The structure block builds the tree first; reading
 * then clears the old data, lets the parser cut the text into segments and the validator place
 * them in the tree, and keeps where further interchanges start, so that writing can use the same
 * tree and list. Fields are stored as X12 text, so the getters convert on the way out, and the
 * setters bring values into X12 form before they store them.
 */
#include "edi/x12/x12_model.h"

#include "common/oplog/sys_watch.h"
#include "edi/model/field_length.h"
#include "edi/model/structure_reports.h"
#include "edi/x12/x12_structure.h"
#include "edi/x12/x12_validator.h"
#include "edi/x12/x12_writer.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/scope_exit.h"

namespace qx5 {
namespace {

using enum TX12FieldTypes;

constexpr std::int64_t kBadInteger = std::numeric_limits<std::int32_t>::min();
constexpr double kBadFloat = -999999;
constexpr double kBadFixed = -999999.99;
constexpr std::ptrdiff_t kLongDateLength = 8;
constexpr std::size_t kTimeWithSecondsLength = 6;
constexpr std::size_t kIsoDateLength = 10;
constexpr std::size_t kIsoTimeLength = 8;
constexpr std::size_t kIsoShortTimeLength = 5;

/// The picture of a date or time field whose text has this length; empty for other fields. A time has four digits,
/// six with seconds, and up to two more for decimal seconds, which are not kept (X12.6, data type TM).
std::string_view PictureOf(const TX12Object& field, std::ptrdiff_t length) {
    if (field.FieldType() == x12Date)
        return length == kLongDateLength ? "YYYYMMDD" : "YYMMDD";
    if (field.FieldType() != x12Time)
        return "";
    return length >= std::ssize(std::string_view("hhmmss")) ? "hhmmss" : "hhmm";
}

/// The text as the picture reads it: a time's decimal seconds are left out.
AnsiView Parsed(AnsiView text, std::string_view picture) {
    return picture == "hhmmss" ? text.substr(0, kTimeWithSecondsLength) : text;
}

/// A date or time in ISO 8601 form, which other programs read, as the field stores it; the text unchanged otherwise.
AnsiString FromIso(const TX12Object& field, AnsiView value) {
    // The field's shortest length decides the target, since the value has ISO length here:
    // "2024-03-05" becomes "20240305" with a minimum of 8 and "240305" with 6.
    const std::string_view picture = PictureOf(field, field.minLength);
    const std::string text(AsBytes(value));
    std::optional<DateTime> time;
    if (field.FieldType() == x12Date && text.size() == kIsoDateLength)
        time = StrToDateTimeFmt("YYYY-MM-DD", text);
    else if (field.FieldType() == x12Time && (text.size() == kIsoTimeLength || text.size() == kIsoShortTimeLength))
        time = StrToDateTimeFmt(text.size() == kIsoTimeLength ? "hh:mm:ss" : "hh:mm", text);
    if (!time)
        return AnsiString(value);
    // Seconds that were given survive even where the shortest form has none: "12:30:45" gives
    // "123045" with a minimum of 4. "12:30" follows the field and gives "1230" or "123000".
    const bool keepsSeconds = field.FieldType() == x12Time && text.size() == kIsoTimeLength;
    return ToAnsi(DateTimeToStrFmt(keepsSeconds ? "hhmmss" : picture, *time));
}

AnsiString WithSystemSeparator(AnsiString number) {
    std::ranges::replace(number, '.', Formats().decimalSeparator);
    return number;
}

} // namespace

TX12Object* GetObjectByPath(TX12Object& start, AnsiView path, bool logMissing) {
    // A segment takes the whole rest of the path as a field name, as nothing lies below a field.
    // Elsewhere the path is cut at the first bar: "N1Loop|REF#2|REF01" goes on as "REF#2|REF01"
    // and then "REF01".
    const AnsiView step = start.Kind() == X12Kind::segment ? path : path.substr(0, path.find('|'));
    if (step.empty())
        return &start;
    const std::size_t mark = step.find('#');
    // "REF#2" asks for number 2 and "REF" for number 1; a suffix that is negative or no number
    // counts as 0.
    const int num = mark == AnsiView::npos ? 1 : std::max(StrToIntDef(step.substr(mark + 1), 0), 0);
    auto* found = static_cast<TX12Object*>(FindChild(start, step.substr(0, mark), num));
    if (!found && logMissing && start.Kind() != X12Kind::segment)
        SysWatch().ErrorFmt(TrEdi("Node \"%s\" not found. Parent: %s"), path, start.id);
    return found && step != path ? GetObjectByPath(*found, path.substr(step.size() + 1), logMissing) : found;
}

TDataModel_ASCX12::TDataModel_ASCX12() : message_(NewNode<TX12Object>(Store(), X12Kind::message, "ROOT")) {
    message_.index = -1;
    SetRoot(message_);
}

TX12Object& TDataModel_ASCX12::AddNode(TX12Object& parent, X12Kind kind, AnsiView id) {
    TX12Object& node = NewNode<TX12Object>(Store(), kind, id);
    // Taken before the node is appended, so the count of its siblings is its own position from 0;
    // fields and children are numbered separately.
    node.index = static_cast<int>((node.isField ? parent.fields : parent.children).size());
    if (node.isField)
        parent.AddField(node);
    else
        parent.AddChild(node);
    return node;
}

void TDataModel_ASCX12::ReadBlock(ValueReader& block, const TMsgInfos& info, bool) {
    typeID_ = info.typeID;
    ClearData();
    ReadX12Structure(block, *this);
}

bool TDataModel_ASCX12::WriteBlock(ValueWriter& block, bool) {
    WriteX12Structure(message_, block);
    return true;
}

Node* TDataModel_ASCX12::FindNode(AnsiView nodeName, Node& parentNode) {
    // Nothing lies below a field, so a search that starts at one runs from the message instead.
    return GetObjectByPath(parentNode.isField ? message_ : X12(&parentNode), nodeName, true);
}

// Both go together: the starts are occurrence counts and mean nothing once the occurrences are
// gone.
void TDataModel_ASCX12::ClearData() {
    message_.ClearData();
    furtherInterchanges_.clear();
}

bool TDataModel_ASCX12::ReadData(Stream& stream) {
    // Declared first so that the end of reading is reported on every way out, a false result or an
    // exception included.
    const ScopeExit ended([] { StructureReports::ReadEnded(); });
    ClearData();
    const auto operation = SysWatch().BeginOperation("X12PARSE");
    stream.Seek(0);
    // The parser hands out views into this text, so it has to live until the validator is done.
    const Bytes text = stream.ReadAll();
    stream.Seek(0);
    auto parser = TX12Parser::Open(AsAnsi(text));
    if (!parser)
        return false;
    try {
        furtherInterchanges_ = TX12Validator(message_, *parser).ValidateData();
    } catch (...) {
        ClearData();
        throw;
    }
    return true;
}

bool TDataModel_ASCX12::WriteData(Stream& stream) {
    return TX12Writer(stream).WriteData(message_, furtherInterchanges_);
}

AnsiString TDataModel_ASCX12::GetNodeLongName(Node* node) {
    return node && !node->name.empty() ? node->name : GetNodeShortName(node);
}

AnsiString TDataModel_ASCX12::GetNodeXMLTag(Node* node) {
    return LowerCase(GetNodeShortName(node));
}

std::vector<std::pair<AnsiString, AnsiString>> TDataModel_ASCX12::GetSurplusValues(Node* node) {
    std::vector<std::pair<AnsiString, AnsiString>> surplus;
    if (!node || X12(node).Kind() != X12Kind::segment)
        return surplus;
    const std::vector<AnsiView> values = X12(node).Values();
    for (std::size_t i = node->fields.size(); i < values.size(); ++i)
        if (!values[i].empty())
            surplus.emplace_back(LowerCase(node->id) + FormatAnsi("%02d", i + 1), values[i]);
    return surplus;
}

void TDataModel_ASCX12::SetNodeStatus(Node* node, Level, TNodeStatus status) {
    BasicDataModel::SetNodeStatus(node, Level::own, status);
}

int TDataModel_ASCX12::GetNodeConstraints(Node* node, Level) {
    if (!node)
        return kErrNotSupported;
    return node->isField ? 1 : X12(node).repeatCount;
}

void TDataModel_ASCX12::SetNodeConstraints(Node* node, Level, int constr) {
    if (node && !node->isField)
        X12(node).repeatCount = constr;
    MarkModified();
}

bool TDataModel_ASCX12::GetNodeDataFirst(Node* node, Level level) {
    if (level != Level::own && node == &message_)
        return false;
    // Tries to stand on the first occurrence and then looks whether that worked, so the question
    // itself can move the node.
    OccurrenceModel::SetNodeDataIndex(node, 0, level);
    return GetNodeDataIndex(node, level) >= 0;
}

int TDataModel_ASCX12::GetNodeDataCount(Node* node, Level) {
    return GetNodeDataFirst(node, Level::own) || GetNodeDataFirst(node, Level::both) ? 1 : 0;
}

int TDataModel_ASCX12::GetNodeDataIndex(Node* node, Level) {
    if (node == &message_)
        return 0;
    // A field exists once in each occurrence of its segment: a parent cursor of 3 gives 0, and -1,
    // no occurrence, gives -1.
    return GetNodeIsField(node) ? std::min(Of(node->parent).Cursor(), 0)
                                : OccurrenceModel::GetNodeDataIndex(node, Level::both);
}

void TDataModel_ASCX12::SetNodeDataIndex(Node* node, int index, Level) {
    if (node != &message_)
        OccurrenceModel::SetNodeDataIndex(node, index, Level::both);
}

int TDataModel_ASCX12::AddNodeData(Node* node, Level level) {
    const bool hasOccurrences = node != &message_ && !GetNodeIsField(node);
    return hasOccurrences && level != Level::own ? OccurrenceModel::AddNodeData(node, level) : -1;
}

AnsiString TDataModel_ASCX12::GetFieldDataAsStr(Node* node, FieldTextOptions options) {
    AnsiString text = OccurrenceModel::GetFieldDataAsStr(node, options);
    if (options.ignoreFieldType || text.empty())
        return text;
    const TX12Object& field = X12(node);
    const std::string_view picture = PictureOf(field, std::ssize(text));
    if (picture.empty())
        return field.FieldType() == x12num && !options.iso ? WithSystemSeparator(std::move(text)) : text;
    const bool isDate = field.FieldType() == x12Date;
    const auto time = StrToDateTimeFmt(picture, Parsed(text, picture));
    // ISO output goes to other programs, so a bad date or time throws there; for display it
    // becomes "Error".
    if (options.iso && !time)
        throw EConvertError(Format(TrEdi("Field \"%s\" holds \"%s\", which is no valid %s."), GetFieldname(node), text,
                                   isDate ? TrEdi("date") : TrEdi("time")));
    if (options.iso)
        return ToAnsi(DateTimeToStrFmt(isDate ? "YYYY-MM-DD" : picture == "hhmm" ? "hh:mm" : "hh:mm:ss", *time));
    return ToAnsi(!time ? "Error" : isDate ? DateToStr(*time) : TimeToStr(*time));
}

std::int64_t TDataModel_ASCX12::GetFieldDataAsInt(Node* node) {
    return GetFieldDataIsEmpty(node) ? 0 : StrToInt64Def(Of(node).GetValue(), kBadInteger);
}

std::optional<double> TDataModel_ASCX12::NumberOf(Node* node) {
    // Three outcomes: 0 for an empty field, the number, or nothing for a text that is no number.
    // The callers turn the last into their own error value.
    return GetFieldDataIsEmpty(node) ? 0 : TryStrToFloat(WithSystemSeparator(AnsiString(Of(node).GetValue())));
}

double TDataModel_ASCX12::GetFieldDataAsFlt(Node* node) {
    return NumberOf(node).value_or(kBadFloat);
}

double TDataModel_ASCX12::GetFieldDataAsFxd(Node* node) {
    return NumberOf(node) ? BasicDataModel::GetFieldDataAsFxd(node) : kBadFixed;
}

DateTime TDataModel_ASCX12::GetFieldDataAsDateTime(Node* node) {
    if (GetFieldDataIsEmpty(node))
        return {};
    const AnsiView text = Of(node).GetValue();
    const std::string_view picture = PictureOf(X12(node), std::ssize(text));
    return picture.empty() ? DateTime() : StrToDateTimeFmtLenient(picture, Parsed(text, picture));
}

void TDataModel_ASCX12::SetFieldData(Node* node, AnsiView value) {
    if (!GetNodeIsField(node))
        return;
    TX12Object& field = X12(node);
    // The order matters: ISO text is brought into X12 form first, as cutting "2024-03-05" to 8
    // characters would spoil it; padding comes last and fills what is still missing.
    AnsiString text(CutToFieldLength(FromIso(field, value), field.size, field.name));
    // Clamped before the cast, because a negative difference would become a huge unsigned count.
    const auto missing = static_cast<std::size_t>(std::max<std::ptrdiff_t>(field.minLength - std::ssize(text), 0));
    // Text is filled with blanks at its end, a number with zeros after its sign: with a minimum of
    // 4, "42" becomes "0042" and "-5" becomes "-005".
    if (field.FieldType() != x12num)
        text.append(missing, ' ');
    else if (!text.empty()) // no number is not the number 0
        text.insert(text.starts_with('-') ? 1 : 0, missing, '0');
    field.StoreValue(text);
}

void TDataModel_ASCX12::SetFieldDataFromFlt(Node* node, double value) {
    // Written with a point whatever the system's settings are, the form in which numbers are
    // stored.
    SetFieldData(node, ToAnsi(FloatToStr(value, kEnglishFormats)));
}

void TDataModel_ASCX12::SetFieldDataFromDateTime(Node* node, DateTime value) {
    if (!node)
        return;
    // A time keeps its seconds where the field has room for them.
    const TX12Object& field = X12(node);
    // A time with a minimum of 4 and a size of 8 gets length 8 and so "hhmmss"; with a size of 4
    // it stays "hhmm".
    const std::ptrdiff_t length =
        field.FieldType() == x12Time ? std::max(field.minLength, field.size) : field.minLength;
    if (const std::string_view picture = PictureOf(field, length); !picture.empty())
        SetFieldData(node, ToAnsi(DateTimeToStrFmt(picture, value)));
}

AnsiString TDataModel_ASCX12::LookUpFieldData(Node* node) {
    if (GetFieldDataIsEmpty(node))
        return {};
    if (node->dictInfo.dictName.empty())
        return AnsiString(Of(node).GetValue());
    // A lookup that throws counts as not found and gives an empty text.
    try {
        return BasicDataModel::LookUpFieldData(node);
    } catch (const Exception&) {
        return {};
    }
}

} // namespace qx5
