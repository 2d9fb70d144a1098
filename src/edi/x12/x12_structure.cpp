/*
 * Turns the tree of nodes into a flat list of texts and back. Reading first parses the list into
 * entries, then applies these to the model in repeated passes, because an entry may stand before
 * the one of its parent. Writing walks the tree from the message down, parent first, so that its
 * own output needs no second round of placing. Both ways share the two name tables and the keys of
 * the pairs, which must be changed together.
 */
#include "edi/x12/x12_structure.h"

#include "edi/model/pair_list.h"
#include "foundation/numbers.h"

#include <array>

namespace qx5 {
namespace {

using Pairs = PairList<AnsiString>;

// The length of each name in `kKinds`. `ReadEntries` cuts a text there, so a name of another
// length would never match.
constexpr std::size_t kKindSize = 3;
/// In the order of `X12Kind` and of `TX12FieldTypes`.
constexpr std::array<AnsiView, 4> kKinds = {"MSG", "SGR", "SEG", "FLD"};
// The position is the enum's value: reading casts it to `TX12FieldTypes`, and writing uses the
// value as index. A type added to the enum needs its name at the same place here.
constexpr std::array<AnsiView, 6> kFieldTypes = {"x12alpha", "x12num", "x12Date", "x12Time", "x12Coded", "x12Real"};

struct Entry {
    X12Kind kind;
    Pairs pairs;
};

std::vector<Entry> ReadEntries(ValueReader& block) {
    std::vector<Entry> entries;
    for (block.ReadListBegin(); block.NextListItem();) {
        // In `SEG"..."` the first three characters are found at index 2 of `kKinds`, which becomes
        // the kind. A shorter text matches no kind and is skipped, so the later cut at `kKindSize`
        // stays within the text.
        const AnsiString text = block.ReadString();
        const auto kind = std::ranges::find(kKinds, AnsiView(text).substr(0, kKindSize));
        if (kind == kKinds.end())
            continue;
        // The pairs stand as one quoted item behind the kind. This first parse takes off the outer
        // quotes and the doubling inside, and `Pairs` then parses the result.
        if (const auto quoted = ParseCommaText(text.substr(kKindSize)); !quoted.empty())
            entries.push_back({static_cast<X12Kind>(kind - kKinds.begin()), Pairs(quoted.front())});
    }
    return entries;
}

int LengthOf(AnsiView text) {
    return text.empty() ? 0 : StrToInt(text);
}

// The order counts when a length is no number: a bad "maxlength" leaves the minimum already set,
// but type, source and dictionary are no longer read.
void ReadFieldPairs(const Pairs& pairs, TX12Object& field, int contentVersion) {
    try {
        field.minLength = LengthOf(pairs.Value("minlength"));
        field.size = LengthOf(pairs.Value("maxlength"));
        const AnsiString typeName = pairs.Value("fieldtype");
        const auto type = std::ranges::find_if(kFieldTypes, [&](AnsiView name) { return SameText(name, typeName); });
        if (type != kFieldTypes.end())
            field.SetFieldType(static_cast<TX12FieldTypes>(type - kFieldTypes.begin()));
        field.source = ReadAndCreateNodeSource(pairs.Value("nodesource"), contentVersion);
        if (const auto items = ParseCommaText(pairs.Value("dictionary")); items.size() >= 3)
            field.dictInfo = {items[0], items[1], items[2]};
    } catch (const EConvertError&) {
        // The field keeps the defaults for the rest.
    }
}

int DepthOf(const Node& node) {
    return node.parent ? DepthOf(*node.parent) + 1 : 0;
}

/// False while the entry's parent does not exist. An entry that its parent cannot hold is skipped.
bool Apply(const Entry& entry, TDataModel_ASCX12& model) {
    const Pairs& pairs = entry.pairs;
    TX12Object* parent = GetObjectByPath(model.Message(), pairs.Value("parent"), false);
    if (!parent)
        return false;
    const bool isField = entry.kind == X12Kind::field;
    // Fields go below segments only, and segments hold nothing but fields. True here means that
    // the entry is done with: false would keep it for the next pass and in the end treat it as an
    // orphan.
    if (parent->isField || isField != (parent->Kind() == X12Kind::segment) ||
        DepthOf(*parent) >= ValueReader::kMaxDepth)
        return true;
    // A message entry adds no node, but fills in the message that the model already has.
    TX12Object& node =
        entry.kind == X12Kind::message ? model.Message() : model.AddNode(*parent, entry.kind, pairs.Value("id"));
    node.description = pairs.Value("description");
    node.name = pairs.Value("name");
    // Anything but "M", a missing status included, makes the node conditional.
    node.limits.own.status = pairs.Value("status") == "M" ? TNodeStatus::stMandatory : TNodeStatus::stConditional;
    if (isField)
        ReadFieldPairs(pairs, node, model.GetUsedContentVersion());
    else
        node.repeatCount = StrToIntDef(pairs.Value("repeatcount"), node.repeatCount);
    return true;
}

Pairs PairsOf(const TX12Object& node) {
    Pairs pairs;
    pairs.Set("description", node.description);
    pairs.Set("id", node.id);
    pairs.Set("name", node.name);
    pairs.Set("parent", node.parent ? NodePath(*node.parent) : AnsiString());
    pairs.Set("status", node.IsMandatory() ? "M" : node.limits.own.status == TNodeStatus::stConditional ? "C" : "");
    // Fields have no repeat count, and groups and segments none of the pairs that follow, as in
    // `Apply`.
    if (!node.isField) {
        pairs.Set("repeatcount", IntToAnsi(node.repeatCount));
        return pairs;
    }
    pairs.Set("minlength", IntToAnsi(node.minLength));
    pairs.Set("maxlength", IntToAnsi(node.size));
    pairs.Set("fieldtype", kFieldTypes[static_cast<std::size_t>(node.FieldType())]);
    if (node.source)
        pairs.Set("nodesource", WriteNodeSource(node.source.get()));
    if (const TFieldDictInfo& dict = node.dictInfo; !dict.dictName.empty())
        pairs.Set("dictionary", ToCommaText(std::array{dict.dictName, dict.initParams, dict.lookUpParams}));
    return pairs;
}

void WriteEntries(const TX12Object& node, ValueWriter& block) {
    // The pairs' comma text has quotes of its own. They are doubled, so that the text stays one
    // item when it is read.
    block.WriteString(AnsiString(kKinds[static_cast<std::size_t>(node.Kind())]) + '"' +
                      ReplaceAll(PairsOf(node).CommaText(), "\"", "\"\"") + '"');
    for (const Node* below : node.Kind() == X12Kind::segment ? node.fields : node.children)
        WriteEntries(static_cast<const TX12Object&>(*below), block);
}

} // namespace

void ReadX12Structure(ValueReader& block, TDataModel_ASCX12& model) {
    std::vector<Entry> entries = ReadEntries(block);
    // An entry that is applied or skipped leaves the list, so the loop ends at the first pass that
    // removes none. With a field listed before its segment, the first pass adds the segment, the
    // second the field, and the third finds nothing to do.
    while (std::erase_if(entries, [&](const Entry& entry) { return Apply(entry, model); }) > 0) {
    }
    // The passes look up parents with `false`, since a missing one may still come. What is left
    // has none, and is looked up again only for the log entry.
    for (const Entry& orphan : entries)
        GetObjectByPath(model.Message(), orphan.pairs.Value("parent"), true);
}

void WriteX12Structure(const TX12Object& message, ValueWriter& block) {
    block.WriteListBegin();
    WriteEntries(message, block);
    block.WriteListEnd();
}

} // namespace qx5
