#pragma once

#include "edi/flatfile/flat_file.h"
#include "edi/flatfile/symbol_finder.h"

#include <map>
#include <optional>

namespace qx5 {

/// Cuts a text into the frames and fields of a definition. What it does not recognise is skipped.
class TFlatfileParser {
public:
    TFlatfileParser(const TFlatFile& file, AnsiView text);

    /// Replaces the definition's data.
    void Parse();

private:
    using Finders = std::vector<SymbolFinder*>;

    /// The part of the text that is still to be read, up to but without `end`.
    struct Range {
        std::size_t begin;
        std::size_t end;

        bool IsEmpty() const { return begin >= end; }
    };

    struct Hit {
        std::size_t position = SymbolFinder::kNone;
        const SymbolFinder* symbol = nullptr;
    };

    struct FieldPlan {
        TFlatfileField* field;
        SymbolFinder* tag;
        Finders stops; ///< what ends the value
    };

    /// A frame with its symbols ready to be searched for.
    struct FramePlan {
        TFlatfileFrame* frame;
        SymbolFinder* start;
        SymbolFinder* end;
        bool isDelimited = false;
        SymbolFinder* fieldGroupEnd = nullptr;
        Finders groupEnds;        ///< the field group end, or else the start symbols of the sub-frames
        Finders starts;           ///< of this frame and of its later siblings, empty ones included
        Finders enders;           ///< those of `starts` that are not empty
        bool isOpenEnded = false; ///< nothing marks the end of a repetition: it ends where its content does
        std::vector<FieldPlan> fields;
        std::vector<FramePlan> subFrames;
    };

    struct Repetition {
        Range content;
        std::size_t endSymbolSize = 0;
    };

    SymbolFinder* Finder(AnsiView symbol, bool atLineStart = false);
    FramePlan Plan(TFlatfileFrame& frame, const Finders& laterStarts);
    void PlanFields(FramePlan& plan);
    static Hit FindFirst(const Finders& symbols, Range range);

    /// `isLastReader`: no other frame gets what this one leaves of the range.
    void ParseFrame(const FramePlan& plan, Range& range, bool isLastReader);
    /// An empty record would end the repetitions, and with the last reader all records behind it would be lost.
    void SkipEmptyRecords(const FramePlan& plan, Range& range) const;
    static std::optional<Repetition> GetFrame(const FramePlan& plan, Range range);
    static bool MayRepeat(const FramePlan& plan, Range rest);
    void ParseFixedFields(const TFlatfileFrame& frame, Range range);
    void ParseFieldGroup(const FramePlan& plan, Range& range);
    void ParseField(const FieldPlan& plan, bool isDelimited, Range& range);
    AnsiString TakeEnclosed(const TFlatfileField& field, Range& range) const;
    AnsiView Text(std::size_t begin, std::size_t end) const { return text_.substr(begin, end - begin); }

    const TFlatFile& file_;
    AnsiView text_;
    std::map<std::pair<AnsiString, bool>, SymbolFinder> finders_;
};

} // namespace qx5
