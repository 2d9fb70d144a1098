#include "edi/x12/x12_validator.h"

#include "common/oplog/sys_watch.h"

namespace qx5 {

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
            throw Exception(Format(TrEdi("Unable to match all nodes. First unmatched node \"%s\"."), parser_.Tag()));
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
    pending_.push_back(&group);
    const bool matched = LinkElements(group, mandatoryRequired && group.IsMandatory());
    if (!matched)
        pending_.pop_back();
    return matched;
}

bool TX12Validator::LinkSegment(TX12Object& segment) {
    if (parser_.AtEnd() || parser_.Tag() != segment.id)
        return false;
    for (TX12Object* group : pending_)
        group->AddReadOccurrence();
    pending_.clear();
    segment.AddReadOccurrence();
    segment.StoreValues(parser_.Values());
    parser_.GetNextSegment();
    return true;
}

void TX12Validator::CheckMissing(const TX12Object& segment, bool mandatoryRequired) const {
    const bool atEnd = parser_.AtEnd();
    const bool lacksOnlyTerminator = atEnd && segment.id == "IEA" && parser_.Tag() == segment.id;
    if (!lacksOnlyTerminator && (mandatoryRequired || (atEnd && pending_.empty())))
        throw Exception(Format(TrEdi("Missing mandatory segment \"%s\". Found segment \"%s\""), segment.id,
                               atEnd ? "EOF" : parser_.Tag()));
}

} // namespace qx5
