#pragma once

#include "foundation/db/data_base.h"
#include "foundation/db/sql_statement.h"

#include <map>
#include <variant>

namespace qx5 {

/// A value for a statement. A text converts to the type of its column.
using SQLValue = std::variant<AnsiString, std::int64_t, double, DateTime>;

/// Runs statements (see `sql::Parse`) on the tables of one folder. A table is named by its file, with or without
/// ".dbf", and may lie in a subfolder. Values from outside go in by `SetParam`, never into the statement's text.
/// An object belongs to one thread at a time.
class TSQLDataBase {
public:
    explicit TSQLDataBase(Path databasePath) : databasePath_(std::move(databasePath)) {}

    void SetSQL(AnsiView statement) { text_ = statement; }
    /// Binds the parameter that stands at `index`, counted from 0 whatever the names. A surplus one is ignored.
    void SetParam(std::size_t index, SQLValue value) { parameters_[index] = std::move(value); }

    /// Runs the statement. After a SELECT the first row, if any, is current.
    void Open();
    /// Forgets the result and the parameters, and lets go of the table.
    void Close();

    /// The rows that were selected or written.
    std::size_t GetRecordCount() const { return rows_.size(); }
    /// Move to a row, in the order of the table, and give whether there is one.
    bool GetFirst();
    bool GetNext();
    /// The record number of the current row; 0 without one.
    RecNo GetCurrentDataset() const;

    /// The selected columns of the current row; they live until the next `Open` or `Close`.
    std::size_t GetFieldCount() const { return columns_.size(); }
    const TDBField& GetFields(std::size_t index) const;
    /// Null when the result has no such column. The case of the name does not count.
    const TDBField* FieldByName(std::string_view name) const;

private:
    void Run(const sql::Statement& statement);
    Path TablePath(std::string name) const;
    std::size_t ColumnIndex(std::string_view name) const;
    std::optional<SQLValue> Resolve(const sql::Operand& operand) const;
    RecordSearch Compile(const sql::Condition& condition) const;
    RecordSearch CompileComparison(const sql::Condition& comparison) const;
    void WriteRow(const std::vector<sql::Operand>& values);
    bool MoveTo(std::size_t row);
    void ForgetResult();

    Path databasePath_;
    AnsiString text_;
    std::map<std::size_t, SQLValue> parameters_;
    std::unique_ptr<TDataBase> table_;
    std::vector<std::size_t> columns_;
    std::vector<RecNo> rows_;
    std::size_t row_ = 0;
};

} // namespace qx5
