#pragma once

#include "edi/vda/vda_set.h"
#include "platform/date_time.h"

#include <optional>
#include <string>

namespace qx5 {

/// A field at a fixed place of a record. Its value is that in the current record of its set.
class TVDAField : public Node {
public:
    TVDAField() { isField = true; }
    static TVDAField& Of(Node* node) { return static_cast<TVDAField&>(*node); }

    TVDASet& Set() const { return TVDASet::Of(parent); }
    std::size_t Width() const { return static_cast<std::size_t>(size); }
    /// "511-3".
    AnsiString GetFieldName() const;

    /// What a new record holds here.
    void Preset(TSetDataRecord& record) const;
    /// Sets the field's empty flag in a record that was read.
    void NoteEmptiness(TSetDataRecord& record) const;

    /// What is wrong with the field's text in a record read from data, when its type cannot read it as a number:
    /// the finding with the record's place, and whether the value cannot be read at all (a text field of digits can).
    struct NumberFault {
        std::string text;
        bool unreadable = false;
    };
    std::optional<NumberFault> FindNumberFault(const TSetDataRecord& record) const;

    bool IsEmpty() const;
    /// The field's bytes; none without a record.
    AnsiView RawText() const;
    /// By type, in the operator's formats.
    AnsiString GetDataAsStr() const;
    std::int64_t GetDataAsInt() const;
    double GetDataAsFxd() const;
    DateTime GetDataAsDateTime() const;

    /// A numeric field takes the operator's number format, and throws for anything but an unsigned number.
    void SetText(AnsiView value);
    void SetNumber(double value);
    void SetDateTime(DateTime value);

    std::size_t offset = 0;

private:
    bool IsNumeric() const { return dataChars == TFieldDataChars::fdcNum; }
    std::size_t Place() const { return static_cast<std::size_t>(index); }
    AnsiView TextIn(const TSetDataRecord& record) const { return {record.data.data() + offset, Width()}; }
    AnsiString DateText(std::string (*format)(DateTime), const char* warning) const;
    AnsiString CheckedNumber(AnsiView value) const;
    /// The current record's value, or `EConvertError` naming the record, the field and its place.
    AnsiString ReadableNumber() const;
    void SetData(AnsiView value);
};

} // namespace qx5
