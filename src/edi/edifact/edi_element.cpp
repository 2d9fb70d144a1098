/*
 * Holds the rules by which a node of an EDIFACT structure is built, searched and filled. Building
 * records each element's position in the data, while only the used ones become fields that
 * searches and values work with. Values pass through one setter that converts dates and fits other
 * text to the field's length before storing it. How often a node may occur is derived from its
 * kind and its constraint.
 */
#include "edi/edifact/edi_element.h"

#include "common/oplog/sys_watch.h"
#include "edi/model/structure_reports.h"
#include "foundation/dates.h"
#include "foundation/text.h"

#include <algorithm>
#include <cstdlib>

namespace qx5 {

TEdiElement::TEdiElement(OccurrenceStore& store, EdiKind kind) : OccurrenceNode(store), kind_(kind) {
    isField = kind == EdiKind::dataElement;
}

std::size_t TEdiElement::Limit() const {
    // Elements and composites repeat only where a constraint above 1 says so; segments and larger
    // nodes go by the sub-tree's constraint.
    const bool repeats = kind_ >= EdiKind::segment || limits.own.constr > 1 || limits.subTree.constr > 1;
    if (!parent || !repeats)
        return 1;
    const std::int64_t constr = Occurs().constr;
    // The sign only tells an exact number from a maximum, so -5 and 5 both give room for 5. The
    // constraint -1 gives 0, which sets no limit.
    return constr == -1 ? 0 : static_cast<std::size_t>(std::abs(constr));
}

void TEdiElement::AddElement(TEdiElement& element) {
    // Unused elements count too: if the second of three is not used, the third still gets index 2.
    // Components of a composite get no index here.
    if (kind_ != EdiKind::composite)
        element.index = static_cast<int>(positions_.size());
    positions_.push_back(&element);
    if (element.limits.own.status != TNodeStatus::stNotused)
        AddField(element);
}

void TEdiElement::SetFooter(TEdiElement& footer) {
    Attach(footer);
    footer_ = &footer;
}

TEdiElement& TEdiElement::MessageDef() const {
    TEdiElement& first = Of(children.front());
    return first.kind_ == EdiKind::msgGroup ? Of(first.children.front()) : first;
}

bool TEdiElement::GroupUsed() const {
    return std::ranges::any_of(fields, [](Node* field) { return !Of(field).GetIsEmpty(); });
}

Node* TEdiElement::Find(AnsiView childID, int num) {
    Node* child = FindChild(*this, childID, num);
    if (child || kind_ != EdiKind::frame || children.empty())
        return child;
    // With a functional group in the frame, "UNH" is looked up one level down. Without one, the
    // frame itself answers for "UNG".
    TEdiElement& first = Of(children.front());
    if (first.kind_ == EdiKind::msgGroup)
        return childID == "UNH" ? FindChild(first, childID, num) : nullptr;
    return childID == "UNG" ? this : nullptr;
}

TEdiElement* TEdiElement::GetElementByID(AnsiView elementID) const {
    // Goes depth first in the order of the fields, so a component of an earlier composite wins
    // over a later simple element with the same ID.
    for (Node* field : fields) {
        if (field->isField && field->id == elementID)
            return &Of(field);
        if (TEdiElement* component = Of(field).GetElementByID(elementID))
            return component;
    }
    return nullptr;
}

AnsiString TEdiElement::ValueByID(AnsiView elementID) const {
    const TEdiElement* element = GetElementByID(elementID);
    return element ? AnsiString(element->GetValue()) : AnsiString();
}

void TEdiElement::AddOccurrence() {
    if (!AddData())
        SysWatch().Warning(Format(TrEdi("Maximal number of entries for \"%s\" reached. Data might be corrupted!"), id));
}

void TEdiElement::SetValue(AnsiView value, std::string_view place) {
    const auto length = static_cast<std::size_t>(std::abs(size));
    if (!value.empty() && IsDateOrTime(typeInfo.fieldType))
        return StoreValue(InOwnFormat(value));
    // These need no fitting. With size 5, "ABC" is stored as it is; with size -5 it goes on to be
    // filled up to five characters.
    if (value.empty() || size == 0 || value.size() == length || (size > 0 && value.size() < length))
        return StoreValue(value);
    const AnsiString fitted = FitToLength(value);
    if (value.size() > length)
        StructureReports::Report(
            TSWMessageType::smtWarning,
            Format(TrEdi("Length of value \"%s\" exceeds maximum field length of field \"%s\". Value truncated to "
                         "\"%s\"."),
                   ShowControls(value), name, ShowControls(fitted)) +
                std::string(place));
    StoreValue(fitted);
}

/// A positive size is a maximum; a negative one is the exact length of a right-aligned value.
AnsiString TEdiElement::FitToLength(AnsiView value) const {
    const auto length = static_cast<std::size_t>(std::abs(size));
    // Size 3 cuts "ABCDE" to "ABC", while size -3 keeps the right end, "CDE".
    if (value.size() >= length)
        return AnsiString(value.substr(size > 0 ? 0 : value.size() - length, length));
    const bool isNumeric = dataChars == TFieldDataChars::fdcNum;
    // Zeros go behind a minus sign: "-12" with size -6 becomes "-00012", not "000-12".
    const std::size_t signLength = isNumeric && value.starts_with('-') ? 1 : 0;
    return AnsiString(value).insert(signLength, length - value.size(), isNumeric ? '0' : ' ');
}

AnsiString TEdiElement::InOwnFormat(AnsiView date) const {
    const std::string& picture = typeInfo.frmtStr;
    // A value of the picture's length that also parses is already in the field's format. Anything
    // else is read in the operator's format, which throws if it does not fit.
    if (date.size() == picture.size() && StrToDateTimeFmt(picture, date))
        return AnsiString(date);
    return ToAnsi(DateTimeToStrFmt(picture, StrToDateTime(date)));
}

} // namespace qx5
