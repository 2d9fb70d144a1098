#pragma once

#include "platform/ansi_string.h"

#include <string>
#include <variant>
#include <vector>

namespace qx5::sql {

/// The place of a value that is bound later; places are numbered from 0 in the order they stand.
struct Parameter {
    std::size_t index;
};

/// Nothing (a gap in a list of values), a literal or a parameter.
using Operand = std::variant<std::monostate, AnsiString, Parameter>;

enum class Relation { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

/// A node of a WHERE clause. The default, all of no conditions, holds for every record.
struct Condition {
    enum class Kind { All, Any, Comparison };

    Kind kind = Kind::All;
    std::vector<Condition> parts; ///< of `All` and `Any`
    std::string column;           ///< this and the rest: of `Comparison`
    Relation relation = Relation::Equal;
    Operand value;
};

struct Statement {
    enum class Kind { Select, Insert, Update };

    Kind kind = Kind::Select;
    std::string table;
    std::vector<std::string> columns; ///< selected or written; none stands for all
    std::vector<Operand> values;      ///< to be written, in the order of the columns
    Condition where;
};

/// Parses one of these, with words in any case, and throws `ESQLError` on anything else:
///
///     SELECT * | column, ... FROM table [WHERE condition]
///     UPDATE table SET column = value, ... [WHERE condition]
///     INSERT INTO table [(column, ...)] VALUES ([value], ...)
///
/// A condition compares a column with a value (= <> < <= > >=), joined by AND, OR and parentheses. A value is a
/// number, a text in single or double quotes, or a parameter: ":" and a name, with or without quotes around it.
Statement Parse(AnsiView text);

} // namespace qx5::sql
