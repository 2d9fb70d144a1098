/*
 * Compiles the entries that belong to no single syntax: raw files, code lists, structures held as
 * text, and structures derived from others. Each compile function turns one entry into bytes or a
 * message model. Bytes go out through WriteDefinitionFile, and models reach it by way of
 * WriteStructureFile. Input that is not understood ends in SourceLine::Fail, which throws, so the
 * code after such a check can rely on its result.
 */
#include "definitions/common_sources.h"

#include "edi/model/definition_files.h"
#include "edi/model/dict/edifact_code_dictionary.h"
#include "edi/model/value_writer.h"
#include "foundation/text.h"
#include "platform/durable_file.h"
#include "platform/format.h"

namespace qx5::definitions {
namespace {

// Returns a copy, because callers pass `choices` as a temporary. The spelling must match exactly,
// case included.
template <typename Value>
Value Choose(const SourceLine& line, const std::string& word, const std::map<std::string, Value>& choices) {
    const auto found = choices.find(word);
    if (found == choices.end())
        line.Fail(Format("\"%s\" is not understood", word));
    return found->second;
}

// A "use" line puts the lists of a "codes" entry at its own place, so the output follows the order
// of the sources. Nested uses are resolved by recursion.
void CollectCodeLists(const SourceLine& entry, const Compiler& compiler, std::vector<TCodeList>& lists) {
    for (const SourceLine& line : entry.children) {
        if (line.Word(0) == "use") {
            CollectCodeLists(compiler.Find("codes", line.Word(1), line), compiler, lists);
            continue;
        }
        TCodeList& list = lists.emplace_back(ToAnsi(line.Word(1)));
        for (const SourceLine& code : line.children)
            list.AddItem(ToAnsi(code.Word(0)), ToAnsi(code.Word(1)));
    }
}

int HeaderVersionOf(const SourceLine& entry) {
    return entry.Has("header") ? entry.ToNumber(entry.Option("header")) : kHeaderVerWrite;
}

/// The words from the third on are the items of the rule's comma text.
std::unique_ptr<TNodeSource> RuleOf(const SourceLine& line, int headerVersion) {
    // ChangeNode has read the word at index 1 before, so there are at least two words and
    // subspan(2) is valid, though it may be empty.
    const AnsiString items = ToAnsi(ToCommaText(std::span(line.words).subspan(2)));
    auto rule = ReadAndCreateNodeSource(items, NodeSourceRequiredVersion(headerVersion));
    if (!rule || rule->GetSourceType() == TNodeSourceType::nsUndef)
        line.Fail("the kind of rule is unknown");
    return rule;
}

void ChangeNode(IDataModel& model, const SourceLine& line, int headerVersion) {
    Node* node = model.GetNode(ToAnsi(line.Word(1)));
    if (!node)
        line.Fail(Format("the structure has no node \"%s\"", line.Word(1)));
    const std::string& change = line.Word(0);
    // Read for each kind of change, so a misspelt level= fails even for a rule or a status, though
    // only a limit uses it.
    const auto level =
        Choose<Level>(line, line.OptionOr("level", "own"), {{"own", Level::own}, {"subtree", Level::subTree}});
    // A rule for a node that is no field falls through to the failure at the end.
    if (change == "rule" && model.GetNodeIsField(node)) {
        model.SetNodeSource(node, RuleOf(line, headerVersion));
    } else if (change == "status") {
        model.SetNodeStatus(node, Level::subTree, StatusAt(line, 2));
        model.SetNodeStatus(node, Level::own, StatusAt(line, 2));
    } else if (change == "limit") {
        model.SetNodeConstraints(node, level, line.Number(2));
    } else {
        line.Fail(Format("\"%s\" cannot be applied to this node", change));
    }
}

/// A schema is stored as it is, a flat-file definition as a list of its lines.
Bytes TextBlockOf(const SourceLine& entry) {
    if (SameText(entry.Option("class"), kClassXml))
        return entry.text;
    ValueWriter writer;
    writer.WriteListBegin();
    for (const AnsiString& line : SplitLines(ToAnsi(entry.text)))
        writer.WriteString(line);
    writer.WriteListEnd();
    return writer.Data();
}

} // namespace

void CompileFile(const SourceLine& entry, const Compiler&) {
    WriteDefinitionFile(entry.Word(1), AsBytes(ToAnsi(entry.text)));
}

void CompileCodeLists(const SourceLine& entry, const Compiler& compiler) {
    std::vector<TCodeList> lists;
    CollectCodeLists(entry, compiler, lists);
    WriteDefinitionFile("$DICT$\\" + entry.Word(1), WriteEdifactCodeLists(lists));
}

void CompileStructure(const SourceLine& entry, const Compiler&) {
    TDataMessage message(entry.Option("class"));
    const Bytes block = TextBlockOf(entry);
    ValueReader reader(block);
    message.DataModel().ReadStructure(reader, {.typeID = entry.OptionOr("type"), .contentVersion = kContentVerInit},
                                      true);
    WriteStructureFile(message, entry);
}

// The base must have been written before: message structures compile before subsets, subsets
// before converters, and entries of one kind in source order. The entry's text becomes the script
// from header version 4 on and the variables below that, so header=3 fills globalVars and header=4
// globalScript.
void CompileDerived(const SourceLine& entry, const Compiler&) {
    TDataMessage message =
        CreateDataMsg(StructurePath(entry.Option("base")), {ParseCommaText(entry.OptionOr("params"))});
    message.extSourceFile = entry.OptionOr("source");
    (HeaderVersionOf(entry) >= 4 ? message.globalScript : message.globalVars) = ToAnsi(entry.text);
    for (const SourceLine& line : entry.children)
        ChangeNode(message.DataModel(), line, HeaderVersionOf(entry));
    WriteStructureFile(message, entry, true);
}

void WriteDefinitionFile(std::string_view storedPath, BytesView contents) {
    const Path file = DefinitionPath(storedPath);
    ForceDirectories(file.parent_path());
    WriteFileDurably(file, contents);
}

void WriteStructureFile(TDataMessage& message, const SourceLine& entry, bool subSetInfo) {
    using enum TStructType;
    // The extension decides the type, in upper or lower case: "Orders.MSG" is a base message. A
    // name with another extension, or none, fails.
    const auto structType = Choose<TStructType>(entry, LowerCase(Path(entry.Word(1)).extension().native()),
                                                {{".msg", stBaseMsg}, {".mss", stSubset}, {".cnv", stConversion}});
    // The message's own values are the fallback, so a derived structure keeps the type and
    // description of its base unless the entry names others.
    message.info.typeID = entry.OptionOr("type", message.info.typeID);
    message.info.description = entry.OptionOr("description", message.info.description);
    // The structure is built in memory first, so no file is touched when the model refuses it.
    MemoryStream file;
    if (!message.WriteStructure(structType, file, HeaderVersionOf(entry), subSetInfo))
        entry.Fail("the model cannot write this structure");
    WriteDefinitionFile("$MSGS$\\" + entry.Word(1), file.Data());
}

TNodeStatus StatusAt(const SourceLine& line, std::size_t index) {
    using enum TNodeStatus;
    return Choose<TNodeStatus>(line, line.Word(index), {{"M", stMandatory}, {"C", stConditional}, {"N", stNotused}});
}

TFieldTypeInfo TypeInfoOf(const SourceLine& line) {
    using enum TFieldType;
    // The first option present wins, in this order. Its value is the format, and constant=, type=
    // and digits= are then not read.
    for (const auto& [option, type] : {std::pair("date", ftDate), {"time", ftTime}, {"datetime", ftDateTime}})
        if (line.Has(option))
            return {.fieldType = type, .frmtStr = line.Option(option)};
    if (line.Has("constant"))
        return {.fieldType = ftConstant, .constStr = ToAnsi(line.Option("constant"))};
    // Without options this gives a string with 0 digits; type=fixed digits=2 gives ftFixed with 2.
    return {Choose<TFieldType>(line, line.OptionOr("type", "string"),
                               {{"string", ftString}, {"integer", ftInteger}, {"float", ftFloat}, {"fixed", ftFixed}}),
            line.ToNumber(line.OptionOr("digits", "0"))};
}

} // namespace qx5::definitions
