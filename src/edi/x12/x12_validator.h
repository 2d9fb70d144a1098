#pragma once

#include "edi/x12/x12_object.h"
#include "edi/x12/x12_parser.h"

namespace qx5 {

/// Matches a parser's segments against a structure and stores them there. A mandatory segment is required in the
/// first occurrence of mandatory groups, and wherever the data ends inside an occurrence.
class TX12Validator {
public:
    TX12Validator(TX12Object& message, TX12Parser& parser) : message_(message), parser_(parser) {}

    /// Throws on a mismatch. Gives the starts of the interchanges after the first.
    std::vector<InterchangeStart> ValidateData();

private:
    bool LinkElements(TX12Object& group, bool mandatoryRequired);
    bool LinkOccurrences(TX12Object& node, bool mandatoryRequired);
    bool LinkGroup(TX12Object& group, bool mandatoryRequired);
    bool LinkSegment(TX12Object& segment);
    void CheckMissing(const TX12Object& segment, bool mandatoryRequired) const;
    void ReportSurplus(const TX12Object& segment) const;

    TX12Object& message_;
    TX12Parser& parser_;
    std::vector<TX12Object*> pending_; ///< groups that get an occurrence as soon as a segment of theirs matches
};

} // namespace qx5
