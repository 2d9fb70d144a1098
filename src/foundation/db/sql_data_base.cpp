/*
 * Runs one statement on a table and keeps the outcome as record numbers and column indexes rather
 * than copied rows. Open drops the former result, parses the text, opens the table, compiles the
 * WHERE tree into one test and walks the matching records, writing to them if the statement has
 * values. The getters then read through the table's current record, which MoveTo changes.
 * Parameters are bound beforehand and stay bound from one Open to the next, until Close.
 */
#include "foundation/db/sql_data_base.h"

#include "foundation/dates.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/format.h"

#include <algorithm>
#include <numeric>

namespace qx5 {
namespace {

using sql::Condition;
using sql::Relation;
using sql::Statement;
using Test = std::function<bool(const RecordSearch::FieldReader&)>;

void Assign(TDBField& field, const SQLValue& value) {
    if (const auto* text = std::get_if<AnsiString>(&value))
        field.SetAsString(*text);
    else if (const auto* integer = std::get_if<std::int64_t>(&value))
        field.SetAsInt(*integer);
    else if (const auto* number = std::get_if<double>(&value))
        field.SetAsFloat(*number);
    else
        field.SetAsDateTime(std::get<DateTime>(value));
}

/// The value as `field` would hold it.
TDBField Converted(TDBField field, const SQLValue& value) {
    Assign(field, value);
    return field;
}

/// Neither cut nor rounded to fit the column, so that a value which it cannot hold equals none of its records.
double AsNumber(const SQLValue& value) {
    if (const auto* text = std::get_if<AnsiString>(&value))
        return ParseFieldNumber(*text);
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return static_cast<double>(*integer);
    if (const auto* number = std::get_if<double>(&value))
        return *number;
    return std::get<DateTime>(value).ToSerial();
}

// Lets a number or a date be compared with a character column: the integer 7 becomes "7", which
// does not equal a stored "07".
AnsiString AsText(const SQLValue& value) {
    if (const auto* text = std::get_if<AnsiString>(&value))
        return AnsiString(AsAnsi(WithoutPadding(AsBytes(*text))));
    if (const auto* integer = std::get_if<std::int64_t>(&value))
        return IntToAnsi(*integer);
    if (const auto* number = std::get_if<double>(&value))
        return ToAnsi(FloatToStr(*number));
    return ToAnsi(DateTimeToStr(std::get<DateTime>(value)));
}

template <typename Value>
bool Holds(const Value& left, Relation relation, const Value& right) {
    switch (relation) {
    case Relation::Equal: return left == right;
    case Relation::NotEqual: return left != right;
    case Relation::Less: return left < right;
    case Relation::LessOrEqual: return left <= right;
    case Relation::Greater: return left > right;
    case Relation::GreaterOrEqual: return left >= right;
    }
    return false;
}

template <typename Value>
Test Comparing(std::size_t index, Value (TDBField::*get)() const, Relation relation, Value value) {
    return [=](const RecordSearch::FieldReader& read) { return Holds((read(index).*get)(), relation, value); };
}

} // namespace

void TSQLDataBase::Open() {
    ForgetResult();
    try {
        Run(sql::Parse(text_));
    } catch (...) {
        // A failed parse, search or write must not leave half a result behind. The parameters
        // survive, so the caller may set another text and open again.
        ForgetResult();
        throw;
    }
}

void TSQLDataBase::Close() {
    ForgetResult();
    parameters_.clear();
}

bool TSQLDataBase::GetFirst() {
    return MoveTo(0);
}

bool TSQLDataBase::GetNext() {
    // At the last row this gives false and that row stays current, because MoveTo changes row_
    // only on success.
    return MoveTo(row_ + 1);
}

RecNo TSQLDataBase::GetCurrentDataset() const {
    return rows_.empty() ? 0 : rows_[row_];
}

const TDBField& TSQLDataBase::GetFields(std::size_t index) const {
    // This also covers a missing table: columns_ is empty whenever table_ is null, so the
    // dereference below is not reached.
    if (index >= columns_.size())
        throw ESQLError(Format(TrCommon("The result has no column number %d."), index));
    return table_->GetField(columns_[index]);
}

const TDBField* TSQLDataBase::FieldByName(std::string_view name) const {
    for (const std::size_t column : columns_) {
        if (SameText(table_->GetField(column).GetName(), name))
            return &table_->GetField(column);
    }
    return nullptr;
}

void TSQLDataBase::Run(const Statement& statement) {
    const bool selects = statement.kind == Statement::Kind::Select;
    table_ = std::make_unique<TDataBase>(TablePath(statement.table), selects ? DBMode::Read : DBMode::Write);
    for (const std::string& name : statement.columns)
        columns_.push_back(ColumnIndex(name));
    // For an UPDATE an empty list means that nothing is set, so it stays empty. For the other
    // kinds it becomes 0, 1, 2 and so on, one index for each field.
    if (columns_.empty() && statement.kind != Statement::Kind::Update) {
        columns_.resize(table_->GetFieldCount());
        std::iota(columns_.begin(), columns_.end(), 0);
    }

    if (statement.kind == Statement::Kind::Insert) {
        WriteRow(statement.values);
        rows_.push_back(table_->GetRecNo());
        return;
    }
    // The condition is compiled before the search starts, so an unknown column or an unbound
    // parameter in WHERE throws before anything is written. Values to be written are resolved anew
    // for each matching row.
    for (auto number = table_->FindFirstSet(Compile(statement.where)); number; number = table_->FindNextSet()) {
        if (!statement.values.empty())
            WriteRow(statement.values);
        rows_.push_back(*number);
    }
    GetFirst();
}

Path TSQLDataBase::TablePath(std::string name) const {
    std::ranges::replace(name, '\\', '/');
    if (!EndsWithText(name, ".dbf"))
        name += ".dbf";
    // Normalizing folds inner steps, so ".." can remain only at the front and a look at the first
    // part is enough: "a\..\..\b" ends up as "../b.dbf" and is refused. An absolute path is
    // refused because operator/ would let it replace the folder.
    const Path relative = Path(name).lexically_normal();
    if (relative.is_absolute() || *relative.begin() == "..")
        throw ESQLError(Format(TrCommon("Table \"%s\" is outside the database folder."), name));
    return databasePath_ / relative;
}

std::size_t TSQLDataBase::ColumnIndex(std::string_view name) const {
    for (std::size_t index = 0; index < table_->GetFieldCount(); ++index) {
        if (SameText(table_->GetField(index).GetName(), name))
            return index;
    }
    ThrowFieldNotFound(name);
}

// Gives nothing only for a gap. An unbound parameter throws instead, since WriteRow would
// otherwise take it for a gap and skip the column silently.
std::optional<SQLValue> TSQLDataBase::Resolve(const sql::Operand& operand) const {
    if (const auto* literal = std::get_if<AnsiString>(&operand))
        return *literal;
    const auto* parameter = std::get_if<sql::Parameter>(&operand);
    if (!parameter)
        return std::nullopt;
    const auto bound = parameters_.find(parameter->index);
    if (bound == parameters_.end())
        throw ESQLError(Format(TrCommon("SQL parameter %d has no value."), parameter->index));
    return bound->second;
}

RecordSearch TSQLDataBase::Compile(const Condition& condition) const {
    if (condition.kind == Condition::Kind::Comparison)
        return CompileComparison(condition);

    // The parser wraps each WHERE in an Any, even without an OR. An Any with one part therefore
    // counts as an All, or its hints would be lost.
    const bool needsAll = condition.kind == Condition::Kind::All || condition.parts.size() == 1;
    RecordSearch search;
    std::vector<Test> tests;
    for (const Condition& part : condition.parts) {
        RecordSearch compiled = Compile(part);
        tests.push_back(std::move(compiled.test));
        // Hints go up only from parts that each match has to satisfy. In "a = 'X' OR b = 'Y'" the
        // hint for a is wrong for a record that matches by b alone.
        if (needsAll)
            std::ranges::move(compiled.hints, std::back_inserter(search.hints));
    }
    search.test = [needsAll, tests = std::move(tests)](const RecordSearch::FieldReader& read) {
        const auto passes = [&](const Test& test) { return test(read); };
        // all_of is true for an empty list, so a statement without WHERE lets each record pass.
        return needsAll ? std::ranges::all_of(tests, passes) : std::ranges::any_of(tests, passes);
    };
    return search;
}

RecordSearch TSQLDataBase::CompileComparison(const Condition& comparison) const {
    const std::size_t index = ColumnIndex(comparison.column);
    const TDBField& column = table_->GetField(index);
    const Relation relation = comparison.relation;
    const SQLValue value = Resolve(comparison.value).value();

    switch (column.Definition().type) {
    case FieldType::Numeric:
    // The number is not fitted to the column: with two decimals there, 1.234 stays 1.234, and a
    // record holding 1.23 is less, not equal.
    case FieldType::Float: return {Comparing(index, &TDBField::GetAsFloat, relation, AsNumber(value))};
    case FieldType::Logical:
        // The value passes through a copy of the column, so a text is converted just as it would
        // be for storing.
        return {Comparing(index, &TDBField::GetAsBool, relation, Converted(column, value).GetAsBool())};
    case FieldType::Date:
    case FieldType::DateTime:
        return {Comparing(index, &TDBField::GetAsDateTime, relation, Converted(column, value).GetAsDateTime())};
    case FieldType::Character:
    case FieldType::Memo: break;
    }
    const AnsiString text = AsText(value);
    RecordSearch search{Comparing(index, &TDBField::GetAsString, relation, text)};
    // Only equality fixes the text of a matching record; the other relations leave no single text
    // to look for.
    if (relation == Relation::Equal)
        search.hints.push_back({index, static_cast<std::size_t>(column.Definition().width), text});
    return search;
}

void TSQLDataBase::WriteRow(const std::vector<sql::Operand>& values) {
    // An INSERT without a column list needs a place for each field. In a table of three, "VALUES
    // (1, 2)" throws, while "VALUES (1, 2, )" passes and leaves the third field unassigned.
    if (values.size() != columns_.size())
        throw ESQLError(
            Format(TrCommon("SQL statement has %d values for %d columns."), values.size(), columns_.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (const auto value = Resolve(values[i]))
            Assign(table_->GetField(columns_[i]), *value);
    }
    table_->SaveSet();
}

bool TSQLDataBase::MoveTo(std::size_t row) {
    if (row >= rows_.size())
        return false;
    if (table_->GetRecNo() != rows_[row])
        table_->LoadSet(rows_[row]);
    // Set after LoadSet, so that a load that throws leaves the former row number in place.
    row_ = row;
    return true;
}

void TSQLDataBase::ForgetResult() {
    table_.reset();
    columns_.clear();
    rows_.clear();
    row_ = 0;
}

} // namespace qx5
