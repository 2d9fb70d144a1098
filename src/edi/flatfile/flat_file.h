#pragma once

#include "edi/model/occurrence_node.h"

namespace qx5 {

/// What the frames and fields of a flat-file definition share. The name is `Node::id`; the status is that of
/// `Level::own`.
class TFlatfileObject : public OccurrenceNode {
public:
    explicit TFlatfileObject(OccurrenceStore& store);

    bool IsMandatory() const { return limits.own.status == TNodeStatus::stMandatory; }
    bool IsConditional() const { return limits.own.status == TNodeStatus::stConditional; }

    int uniqueID = -1; ///< by which a subset names the object
};

enum class TFieldAlignment { faLeft, faRight };

/// A value of a record. `Node::size` is its greatest length, and its width among fixed columns; 0 for none.
class TFlatfileField final : public TFlatfileObject {
public:
    explicit TFlatfileField(OccurrenceStore& store);

    std::size_t Limit() const override { return 1; }
    /// Stores the value, cleaned and cut to fit the field, if the frame has a current repetition. Changes are logged
    /// as warnings. `decimalSep` is that of the definition.
    void SetValue(AnsiView value, char decimalSep);

    int startIndex = 0; ///< the first column, from 1; 0 for none
    TFieldAlignment alignment = TFieldAlignment::faLeft;
    AnsiString content; ///< the description name by which a table takes the value
    AnsiString tag;     ///< the symbol in front of the value

private:
    AnsiString CleanInteger(AnsiView value) const;
    AnsiString CleanFloat(AnsiView value, char decimalSep) const;
};

/// A record, or a group of records. The symbols are as defined, placeholders included.
class TFlatfileFrame final : public TFlatfileObject {
public:
    explicit TFlatfileFrame(OccurrenceStore& store);

    std::size_t Limit() const override { return static_cast<std::size_t>(repeatCount); }
    TFlatfileField& Field(std::size_t i) const { return static_cast<TFlatfileField&>(*fields[i]); }
    TFlatfileFrame& SubFrame(std::size_t i) const { return static_cast<TFlatfileFrame&>(*children[i]); }

    AnsiString startSymbol;
    AnsiString endSymbol;
    AnsiString fieldGroupEnd; ///< ends the fields, in front of the sub-frames
    AnsiString delimiter;
    bool fixedFields = false;
    bool startPosOne = false; ///< the start symbol counts only at the start of a line
    int fixedLength = 0;      ///< of one repetition with its start symbol; 0 for none
    int repeatCount = 0;      ///< 0 for any number
};

/// A flat-file definition. Its model owns the frames and fields.
struct TFlatFile {
    TFlatfileFrame* root = nullptr;
    char containerChar = 0; ///< encloses a value; these three are 0 when not set
    char escapeChar = 0;    ///< keeps the next container character from closing the value
    char decimalSep = 0;
    int nextUID = 0;
    AnsiString parentFileName; ///< starts with "!" when the parent is only named
    bool isDependend = false;  ///< a subset, whose parent was loaded

    /// Gives `nextUID` and counts on. Throws at the limit.
    int TakeUID();
};

/// The bytes that a symbol of a definition stands for, when data is read and when it is written.
AnsiString SymbolToRead(AnsiView symbol);
AnsiString SymbolToWrite(AnsiView symbol);

/// The text between the double quotes that enclose all of `text`; else `text`.
AnsiView WithoutQuotes(AnsiView text);

} // namespace qx5
