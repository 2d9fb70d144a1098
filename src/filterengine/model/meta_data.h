#pragma once

#include "platform/path.h"
#include "platform/text_match.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qx5 {

class TMetaDataList;

/// The entry that lists the files of a batch: a full name each, with what belongs to that file alone as sub-data.
inline constexpr std::string_view kFilesMetaData = "Files";

/// One metadata entry: values in order, each with a list of sub-data.
class TMetaData {
public:
    std::size_t GetCount() const;
    const std::string& GetValues(std::size_t index) const;
    /// The first value; empty when there is none.
    std::string GetValue() const;
    /// Replaces the first value. An empty text deletes it.
    void SetValue(std::string_view value);
    /// Case does not count.
    std::optional<std::size_t> IndexOf(std::string_view value) const;

    /// Both give the index of the new value.
    std::size_t Add(std::string value);
    std::size_t Add(std::string value, TMetaDataList subData);
    void Delete(std::size_t index);

    TMetaDataList& GetSubDatas(std::size_t index);
    const TMetaDataList& GetSubDatas(std::size_t index) const;

    /// The same values with the same sub-data, in whatever order and case.
    bool operator==(const TMetaData& other) const;

private:
    struct Value;
    std::vector<Value> values_;
};

/// What is known about an item, by name. The case of a name does not count. A copy is deep.
class TMetaDataList {
public:
    TMetaDataList() = default;
    TMetaDataList(std::initializer_list<std::pair<std::string_view, std::string_view>> values);

    std::size_t GetCount() const { return items_.size(); }
    /// Pairs of name and entry, in the order of the names.
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    /// Makes the entry when it is missing.
    TMetaData& GetByName(std::string_view name);
    /// Null when it is missing.
    const TMetaData* Find(std::string_view name) const;
    bool NameExists(std::string_view name) const { return items_.contains(name); }
    /// The entry's first value; empty when there is none.
    std::string GetValue(std::string_view name) const;
    /// Sets the entry's first value. An empty text deletes that value, and the entry with its last.
    void SetValue(std::string_view name, std::string_view value);
    void DeleteData(std::string_view name);

    /// Takes over the entries of `other`, in place of those of the same name.
    void AddMetaData(const TMetaDataList& other);
    /// Removes the entries that `other` has too, with equal content.
    void SubstractMetaData(const TMetaDataList& other);
    bool operator==(const TMetaDataList& other) const;

    /// Writes the section "MetaData" of an ini file, and a section "subdataNNN" for each value with sub-data.
    void SaveToFile(const Path& file) const;

private:
    std::map<std::string, TMetaData, CaseBlindLess> items_;
};

struct TMetaData::Value {
    std::string text;
    TMetaDataList subData;
};

/// The entries that all lists have, with equal content.
TMetaDataList IntersectMetaData(std::span<const TMetaDataList> lists);

} // namespace qx5
