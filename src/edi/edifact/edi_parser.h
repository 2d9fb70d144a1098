#pragma once

#include "edi/edifact/edi_element.h"
#include "edi/edifact/edi_scanner.h"

namespace qx5 {

/// Reads an interchange into a structure, adding occurrences as the data presents them. Deviations are logged with
/// their place in the text, and parsing goes on where it can. Data that ends inside a segment, and a composite with
/// too many components, throw. The parser reads ahead of the stream's position.
class TEdiParser {
public:
    /// Told of each occurrence as it is read, in the order of the data.
    class Observer {
    public:
        virtual ~Observer() = default;
        /// An occurrence of a group, message or interchange has begun; a header segment's values are read.
        virtual void Opened(TEdiElement& node) = 0;
        /// The segment's occurrences from `first` up to its current one hold their values. There is more than one
        /// where a repeated composite has no room left in the first.
        virtual void Stored(TEdiElement& segment, int first) = 0;
    };

    /// `frameVer` decides the repetition separator of data without UNA.
    explicit TEdiParser(Stream& stream, std::string_view frameVer = {}, Observer* observer = nullptr);

    /// Parses all interchanges from the stream's position on.
    bool ParseStream(TEdiElement& frame);

    /// Moves on to the next segment with this tag, or to the first UNH if that comes sooner, and takes up the
    /// dividers on the way. Gives whether the parser stands at that tag.
    bool SkipToServiceSegment(AnsiView tag);
    /// Reads the segment that the parser stands at into a new occurrence of `segment`.
    void ParseOccurrence(TEdiElement& segment);

private:
    bool GetDivider();
    bool ReadSyntaxVersion();

    bool Parse(TEdiElement& node);
    bool ParseSegment(TEdiElement& segment);
    bool ParseSegGroup(TEdiElement& group);
    bool ParseMessage(TEdiElement& message);
    bool ParseSubSegments(TEdiElement& group);
    bool ParseFooter(TEdiElement& message);
    bool IsAt(AnsiView tag);
    bool CheckPresence(const TEdiElement& node, AnsiView tag);
    void CheckRepetitions(const TEdiElement& node, const char* text);

    void ReadElement(TEdiElement& element, const TEdiElement& segment);
    void GetGroup(TEdiElement& composite, const TEdiElement& segment);
    void GetValueAndDivider(TEdiElement& field);
    void ReportMissingDelimiter(const TEdiElement& segment);
    void ReportMandatory(std::span<TEdiElement* const> missing, const TEdiElement& segment);
    void SkipSurplus(const TEdiElement& segment);
    std::string Place() const;

    EdiScanner scanner_;
    EdiDividers& dividers_;
    const char decimalSeparator_; ///< the operator's, which numbers have inside the model
    char lastDivider_ = 0;
    AnsiString value_;
    Observer* observer_;
};

} // namespace qx5
