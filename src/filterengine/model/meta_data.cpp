#include "filterengine/model/meta_data.h"

#include "foundation/ini_file.h"
#include "foundation/text.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

bool Holds(const TMetaDataList& list, std::string_view name, const TMetaData& entry) {
    const TMetaData* own = list.Find(name);
    return own && entry == *own;
}

void SaveToIniSection(const TMetaDataList& list, TMyMemIniFile& ini, AnsiView section, int& usedSections) {
    for (const auto& [name, entry] : list) {
        std::vector<AnsiString> texts;
        for (std::size_t i = 0; i < entry.GetCount(); ++i) {
            texts.push_back(ToAnsi(entry.GetValues(i)));
            if (entry.GetSubDatas(i).GetCount() == 0)
                continue;
            const AnsiString subSection = FormatAnsi("subdata%03d", usedSections++);
            texts.back() += "{" + subSection + "}";
            SaveToIniSection(entry.GetSubDatas(i), ini, subSection, usedSections);
        }
        ini.WriteString(section, ToAnsi(name), ToCommaText(texts));
    }
}

} // namespace

std::size_t TMetaData::GetCount() const {
    return values_.size();
}

const std::string& TMetaData::GetValues(std::size_t index) const {
    return values_.at(index).text;
}

std::string TMetaData::GetValue() const {
    return values_.empty() ? std::string() : values_.front().text;
}

void TMetaData::SetValue(std::string_view value) {
    if (values_.empty() && !value.empty())
        Add(std::string(value));
    else if (!value.empty())
        values_.front().text = value;
    else if (!values_.empty())
        Delete(0);
}

std::optional<std::size_t> TMetaData::IndexOf(std::string_view value) const {
    const auto found = std::ranges::find_if(values_, [&](const Value& own) { return SameText(own.text, value); });
    if (found == values_.end())
        return std::nullopt;
    return found - values_.begin();
}

std::size_t TMetaData::Add(std::string value) {
    return Add(std::move(value), {});
}

std::size_t TMetaData::Add(std::string value, TMetaDataList subData) {
    values_.push_back({std::move(value), std::move(subData)});
    return values_.size() - 1;
}

void TMetaData::Delete(std::size_t index) {
    if (index < values_.size())
        values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(index));
}

TMetaDataList& TMetaData::GetSubDatas(std::size_t index) {
    return values_.at(index).subData;
}

const TMetaDataList& TMetaData::GetSubDatas(std::size_t index) const {
    return values_.at(index).subData;
}

bool TMetaData::operator==(const TMetaData& other) const {
    return std::ranges::is_permutation(values_, other.values_, [](const Value& a, const Value& b) {
        return SameText(a.text, b.text) && a.subData == b.subData;
    });
}

TMetaDataList::TMetaDataList(std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    for (const auto& [name, value] : values)
        SetValue(name, value);
}

TMetaData& TMetaDataList::GetByName(std::string_view name) {
    return items_[std::string(name)];
}

const TMetaData* TMetaDataList::Find(std::string_view name) const {
    const auto found = items_.find(name);
    return found == items_.end() ? nullptr : &found->second;
}

std::string TMetaDataList::GetValue(std::string_view name) const {
    const TMetaData* entry = Find(name);
    return entry ? entry->GetValue() : std::string();
}

void TMetaDataList::SetValue(std::string_view name, std::string_view value) {
    TMetaData& entry = GetByName(name);
    entry.SetValue(value);
    if (entry.GetCount() == 0)
        DeleteData(name);
}

void TMetaDataList::DeleteData(std::string_view name) {
    if (const auto found = items_.find(name); found != items_.end())
        items_.erase(found);
}

void TMetaDataList::AddMetaData(const TMetaDataList& other) {
    for (const auto& [name, entry] : other)
        items_.insert_or_assign(name, entry);
}

void TMetaDataList::SubstractMetaData(const TMetaDataList& other) {
    std::erase_if(items_, [&](const auto& item) { return Holds(other, item.first, item.second); });
}

bool TMetaDataList::operator==(const TMetaDataList& other) const {
    return GetCount() == other.GetCount() &&
           std::ranges::all_of(items_, [&](const auto& item) { return Holds(other, item.first, item.second); });
}

void TMetaDataList::SaveToFile(const Path& file) const {
    TMyMemIniFile ini = TMyMemIniFile::Load(file);
    int usedSections = 0;
    SaveToIniSection(*this, ini, "MetaData", usedSections);
    ini.UpdateFile();
}

TMetaDataList IntersectMetaData(std::span<const TMetaDataList> lists) {
    TMetaDataList common;
    if (lists.empty())
        return common;
    for (const auto& item : lists.front()) {
        const auto holdsItem = [&](const TMetaDataList& list) { return Holds(list, item.first, item.second); };
        if (std::ranges::all_of(lists.subspan(1), holdsItem))
            common.GetByName(item.first) = item.second;
    }
    return common;
}

} // namespace qx5
