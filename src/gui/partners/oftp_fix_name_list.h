#pragma once

#include "common/partners/fixed_file_names.h"

#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// A partner's fixed-name rules as the form lists them. The list sorts by any column for reading, while each rule
/// keeps its place among the partner's rules: the first that matches a file applies, so sorting must not change
/// which one that is.
class OftpFixNameList {
public:
    static constexpr int kColumns = 5; ///< description, mask, fixed name, SFID, own SFID

    struct Row {
        TFixNameLine line;
        int place; ///< among the partner's rules
    };

    /// The partner's rules, listed in the order of the sort column.
    void Load(const std::optional<TFixedFileNames>& names);
    /// The rows in the order shown.
    const std::vector<Row>& Rows() const { return rows_; }
    /// The texts of a row's columns.
    static std::vector<std::string> Texts(const TFixNameLine& line);

    /// A new rule goes after the partner's others; an edited one keeps its place. Both are listed in sort order.
    void Add(const TFixNameLine& line);
    void Replace(std::size_t shown, const TFixNameLine& line);
    void Remove(std::size_t shown);

    /// Sorts by the column, by character code with letter case counting; again on the same column turns the order
    /// round.
    void SortBy(int column);
    int SortColumn() const { return sortKey_ / 2; }
    bool Descending() const { return sortKey_ % 2 == 1; }

    /// The rules in the partner's order, each with its own ID's text; none for an empty list.
    std::optional<TFixedFileNames> Stored() const;

private:
    void Sort();

    std::vector<Row> rows_;
    int sortKey_ = 0; ///< the column twice, plus one for descending
};

} // namespace qx5
