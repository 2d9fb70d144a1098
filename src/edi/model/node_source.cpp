/*
 * Creates, reads and writes the mapping rules of target fields, either as values of a definition
 * file or as one comma text. Both forms start with the kind's name, which `CreateNodeSource` turns
 * into an object whose constructor fixes the number of its texts. The object then reads exactly
 * those, and kinds whose stored form differs from the plain row override the reading or writing.
 */
#include "edi/model/node_source.h"

#include "edi/model/value_writer.h"
#include "foundation/text.h"
#include "platform/format.h"

#include <algorithm>
#include <array>

namespace qx5 {
namespace {

/// In the order of `TNodeSourceType`.
constexpr std::array<AnsiView, 11> kKindNames = {
    "nsUndef",           "nsConstant",     "nsAutoFill",          "nsExtern",  "nsRemove", "nsDialog", "nsAutoFillTime",
    "nsAutoFillCounter", "nsAutoFillIncr", "nsAutoFillIncrLocal", "nsFillFree"};

AnsiView KindName(const TNodeSource& source) {
    return kKindNames[static_cast<std::size_t>(source.GetSourceType())];
}

// Content versions above 1 get `Later`. Kinds that exist in one form only leave the version out
// and get `First`.
template <typename First, typename Later = First>
std::unique_ptr<TNodeSource> Make(int contentVersion = 1) {
    if (contentVersion > 1)
        return std::make_unique<Later>();
    return std::make_unique<First>();
}

std::unique_ptr<TNodeSource> CreateNodeSource(AnsiView kind, int contentVersion) {
    using enum TNodeSourceType;
    if (kind == "nsAutFill") // the spelling of older files
        kind = "nsAutoFill";
    // An unknown name gives the position behind the last one, 11, which matches no case and ends
    // in `default` like "nsUndef".
    switch (static_cast<TNodeSourceType>(std::ranges::find(kKindNames, kind) - kKindNames.begin())) {
    case nsConstant: return Make<TNodeSourceConstant>();
    case nsAutoFill: return Make<TNodeSourceAutoFill>();
    case nsExtern: return Make<TNodeSourceExtern, TNodeSourceExtern2>(contentVersion);
    case nsRemove: return Make<TNodeSourceRemove>();
    case nsDialog: return Make<TNodeSourceDialog>();
    case nsAutoFillTime: return Make<TNodeSourceAutoFillTime>();
    case nsAutoFillCounter: return Make<TNodeSourceAutoFillCounter>();
    case nsAutoFillIncr: return Make<TNodeSourceAutoFillIncrement>();
    case nsAutoFillIncrLocal: return Make<TNodeSourceAutoFillIncrementLocal>();
    case nsFillFree: return Make<TNodeSourceFillFree, TNodeSourceFillFree2>(contentVersion);
    default: return Make<TNodeSource>();
    }
}

} // namespace

// The texts are stored directly and not through `SetItem`, so loading from a definition file does
// not run `onChange_`.
void TNodeSource::Read(ValueReader& reader) {
    for (AnsiString& item : items_)
        item = reader.ReadString();
}

void TNodeSource::Write(ValueWriter& writer) const {
    for (const AnsiString& item : items_)
        writer.WriteString(item);
}

void TNodeSource::ReadItems(std::vector<AnsiString> items) {
    // Missing texts become empty and surplus ones are dropped, so the index below stays within
    // `items_`.
    items.resize(items_.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        SetItem(i, items[i]);
}

void TNodeSource::SetItem(std::size_t index, AnsiView value) {
    if (items_[index] == value)
        return;
    items_[index] = value;
    if (onChange_)
        onChange_();
}

void TNodeSourceExtern::ReadItems(std::vector<AnsiString> items) {
    // Two items, file and field, become an empty script, file and field, which puts them at the
    // indexes that `MsgFile` and `Field` read.
    if (items.size() != 3) // the older form, without a script
        items.emplace(items.begin());
    TNodeSource::ReadItems(std::move(items));
}

void TNodeSourceExtern2::ReadItems(std::vector<AnsiString> items) {
    if (items.size() < 4)
        throw EConvertError(Format(TrEdi("The mapping rule \"nsExtern\" needs 4 items but has %d."), items.size()));
    TNodeSource::ReadItems(std::move(items));
}

void TNodeSourceAutoFillCounter::Read(ValueReader& reader) {
    // The counter type takes one byte before the text. It must be consumed, or the text would be
    // read from the wrong place.
    reader.ReadRawInt8();
    TNodeSource::Read(reader);
}

void TNodeSourceAutoFillCounter::Write(ValueWriter& writer) const {
    writer.WriteRawInt8(0);
    TNodeSource::Write(writer);
}

void TNodeSourceAutoFillCounter::ReadItems(std::vector<AnsiString> items) {
    // `Items` puts "NodeData" first, so the counted node is the second item. The base method would
    // store "NodeData" in its place. With fewer than two items the rule stays as it is.
    if (items.size() > 1)
        SetItem(0, items[1]);
}

void TNodeSourceFillFree2::ReadItems(std::vector<AnsiString> items) {
    // A single item is the shape of the version 1 rule, which holds a script and not a function
    // name, so it is dropped and both names become empty.
    if (items.size() != 2)
        items.clear();
    TNodeSource::ReadItems(std::move(items));
}

std::unique_ptr<TNodeSource> ReadAndCreateNodeSource(ValueReader& reader, int contentVersion) {
    auto source = CreateNodeSource(reader.ReadString(), contentVersion);
    source->Read(reader);
    return source;
}

std::unique_ptr<TNodeSource> ReadAndCreateNodeSource(AnsiView text, int contentVersion) {
    std::vector<AnsiString> items = ParseCommaText(text);
    if (items.empty())
        return nullptr;
    auto source = CreateNodeSource(items.front(), contentVersion);
    // The kind's name must go first, because `ReadItems` expects the rule's own texts from index 0
    // on.
    items.erase(items.begin());
    source->ReadItems(std::move(items));
    return source;
}

void WriteNodeSource(ValueWriter& writer, const TNodeSource& source) {
    writer.WriteString(KindName(source));
    source.Write(writer);
}

AnsiString WriteNodeSource(const TNodeSource* source) {
    // Reading "nsUndef" back gives a plain `TNodeSource`, not null.
    if (!source)
        return AnsiString(kKindNames.front());
    // `Items` is virtual, so a counter rule adds its "NodeData" here, just as its `ReadItems`
    // expects it.
    std::vector<AnsiString> items = source->Items();
    items.emplace(items.begin(), KindName(*source));
    return ToCommaText(items);
}

} // namespace qx5
