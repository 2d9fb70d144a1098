#pragma once

#include "foundation/db/table_layout.h"
#include "platform/date_time.h"

#include <memory>

namespace qx5 {

/// One field of a record, in memory. What is set reaches the table when its cursor saves the record.
///
/// Values convert to and from the field's type. A text that does not parse throws `EConvertError`; a number that is
/// too wide, and a memo that could not be read, throw `EDataBaseError`.
class TDBField {
public:
    /// A blank field.
    TDBField(std::shared_ptr<const TableLayout> layout, std::size_t index);

    const TDataBaseField& Definition() const { return layout_->Fields()[index_]; }
    const std::string& GetName() const { return Definition().name; }
    std::size_t GetIndex() const { return index_; }

    bool GetIsEmpty() const;
    /// Text without trailing blanks; numbers and dates in the operator's formats; "true" or "false".
    /// A blank number or date gives the empty text.
    AnsiString GetAsString() const;
    /// A blank field gives 0, false or the zero date.
    std::int64_t GetAsInt() const;
    double GetAsFloat() const;
    bool GetAsBool() const;
    DateTime GetAsDateTime() const;

    /// A character field keeps as much as fits. A logical one is true for "T", "Y", "J" and "TRUE" in any case.
    void SetAsString(AnsiView text);
    void SetAsInt(std::int64_t value);
    void SetAsFloat(double value);
    void SetAsBool(bool value);
    /// The zero date leaves the field blank.
    void SetAsDateTime(DateTime value);

    /// The bytes as the table holds them: padded to the field's width, or the whole text of a memo.
    const Bytes& Stored() const;
    /// The same in Windows-1252.
    AnsiString StoredText() const;
    /// Whether it was set since it was loaded or saved.
    bool IsModified() const { return modified_; }

private:
    friend class TableStore;
    friend class TDataBase;

    bool IsNumeric() const;
    bool IsTime() const;
    void StoreText(AnsiView text);
    void StoreNumber(const std::string& digits);

    std::shared_ptr<const TableLayout> layout_;
    std::size_t index_;
    Bytes stored_;
    std::string fault_; ///< why the memo could not be read; the rest of the record stays usable
    bool modified_ = false;
};

/// Without the blanks, or the zeros of some other programs, that fill a field behind its text.
BytesView WithoutPadding(BytesView stored);

/// Reads a number whose decimal separator is a point or a comma; a blank text is 0. Throws `EConvertError`.
double ParseFieldNumber(AnsiView text);

} // namespace qx5
