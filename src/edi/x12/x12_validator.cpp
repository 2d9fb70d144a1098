#include "edi/x12/x12_validator.h"

#include "common/oplog/sys_watch.h"
#include "edi/model/structure_reports.h"
#include "foundation/text.h"
#include "platform/format.h"

namespace qx5 {
namespace {

/// The segment with which a group begins; for a segment, itself.
const Node& FirstSegment(const Node& node) {
    return node.children.empty() ? node : FirstSegment(*node.children.front());
}

/// Whether `tag` does not begin the loop, but something behind it. The loop may know such a segment too (a date of
/// its own, say) and must not take it into an occurrence that lacks its first segment.
bool BeginsLaterElement(const TX12Object& loop, AnsiView tag) {
    const auto& first = static_cast<const TX12Object&>(FirstSegment(loop));
    const auto& siblings = loop.parent->children;
    return first.id != tag && first.IsMandatory() &&
           std::any_of(siblings.begin() + loop.index + 1, siblings.end(),
                       [&](const Node* later) { return FirstSegment(*later).id == tag; });
}

} // namespace

std::vector<InterchangeStart> TX12Validator::ValidateData() {
    const auto operation = SysWatch().BeginOperation("X12VALIDATE");
    message_.limits.own.status = TNodeStatus::stMandatory;
    std::vector<InterchangeStart> starts;
    for (int count = 0; !parser_.AtEnd();) {
        if (message_.Count() > 0) {
            InterchangeStart& start = starts.emplace_back();
            for (std::size_t i = 0; i < message_.children.size(); ++i)
                start.push_back(message_.Element(i).Count());
        }
        if (LinkElements(message_, count == 0))
            count = count + 1 == message_.repeatCount ? 0 : count + 1;
        else if (std::exchange(count, 0) == 0)
            StructureReports::Throw(
                Format(TrEdi("Unable to match all nodes. First unmatched node \"%s\"."), ShowControls(parser_.Tag())) +
                parser_.Place());
    }
    message_.SetDataPointer(0);
    return starts;
}

bool TX12Validator::LinkElements(TX12Object& group, bool mandatoryRequired) {
    bool matched = false;
    for (std::size_t i = 0; i < group.children.size(); ++i)
        matched |= LinkOccurrences(group.Element(i), mandatoryRequired);
    return matched;
}

bool TX12Validator::LinkOccurrences(TX12Object& node, bool mandatoryRequired) {
    const bool isSegment = node.Kind() == X12Kind::segment;
    int count = 0;
    while ((node.repeatCount <= 0 || count < node.repeatCount) &&
           (isSegment ? LinkSegment(node) : LinkGroup(node, mandatoryRequired && count == 0)))
        ++count;
    if (count == 0 && isSegment && node.IsMandatory())
        CheckMissing(node, mandatoryRequired);
    return count > 0;
}

bool TX12Validator::LinkGroup(TX12Object& group, bool mandatoryRequired) {
    const bool isRequired = mandatoryRequired && group.IsMandatory();
    if (!isRequired && BeginsLaterElement(group, parser_.Tag()))
        return false;
    pending_.push_back(&group);
    const bool matched = LinkElements(group, isRequired);
    if (!matched)
        pending_.pop_back();
    return matched;
}

bool TX12Validator::LinkSegment(TX12Object& segment) {
    if (parser_.AtEnd() || parser_.Tag() != segment.id)
        return false;
    for (TX12Object* group : pending_) {
        group->AddReadOccurrence();
        if (observer_)
            observer_->Opened(*group);
    }
    pending_.clear();
    segment.AddReadOccurrence();
    segment.StoreValues(parser_.Values());
    if (parser_.Values().size() > segment.fields.size())
        ReportSurplus(segment);
    if (observer_)
        observer_->Stored(segment);
    parser_.GetNextSegment();
    return true;
}

/// Values beyond the definition are kept to be written again, and the generic XML form names them by position, so
/// nothing is lost: the shipped definitions list a segment's leading elements only, and sound data often fills later
/// ones. A hint therefore tells where the definition is short, as for surplus EDIFACT elements.
void TX12Validator::ReportSurplus(const TX12Object& segment) const {
    const std::vector<AnsiView>& values = parser_.Values();
    std::string named;
    for (std::size_t i = segment.fields.size(); i < values.size(); ++i)
        if (!values[i].empty())
            named += Format("%s%s%02d \"%s\"", named.empty() ? "" : ", ", segment.id, i + 1, values[i]);
    if (named.empty())
        return;
    StructureReports::Report(TSWMessageType::smtHint,
                             Format(TrEdi("Segment \"%s\" holds %d elements, but its definition only %d; the XML "
                                          "export names %s by position."),
                                    segment.id, values.size(), segment.fields.size(), named) +
                                 parser_.Place());
}

void TX12Validator::CheckMissing(const TX12Object& segment, bool mandatoryRequired) const {
    const bool atEnd = parser_.AtEnd();
    if (mandatoryRequired || (atEnd && pending_.empty()))
        StructureReports::Throw(Format(TrEdi("Missing mandatory segment \"%s\". Found segment \"%s\""), segment.id,
                                       atEnd ? AnsiString("EOF") : ShowControls(parser_.Tag())) +
                                parser_.Place());
}

} // namespace qx5
