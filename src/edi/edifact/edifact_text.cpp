/*
 * Turns a filled data model into the lines of a readable message, walking it from the root.
 * AddNode gives a segment with an entry in layouts_ to its own method and lists other nodes by
 * caption, fields and children. Values are read at the model's cursors, which the walk moves from
 * occurrence to occurrence, so the layout methods depend on AddNode having placed them. Lines
 * gather in lines_, whose contents Build moves out, so an object serves one call.
 */
#include "edi/edifact/edifact_text.h"

#include "edi/edifact/edi_element.h"
#include "edi/edifact/edifact_value_texts.h"
#include "edi/model/definition_files.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

constexpr std::size_t kIndentStep = 2;
// Includes the indentation, so the colons of AddFields stand in one column at every depth, unless
// a caption is longer.
constexpr int kLabelWidth = 40;
constexpr std::size_t kGroupRuleWidth = 60;
constexpr std::size_t kTitleRuleWidth = 72;

/// Indents by one more step while it lives.
class Deeper {
public:
    explicit Deeper(AnsiString& indent) : indent_(indent) { indent_.append(kIndentStep, ' '); }
    ~Deeper() { indent_.resize(indent_.size() - kIndentStep); }

private:
    AnsiString& indent_;
};

// With an indent of 4 and a width of 60 this gives 4 blanks and 56 dashes; a text that is already
// longer is not cut.
AnsiString PaddedTo(AnsiString text, std::size_t width, char fill) {
    text.resize(std::max(text.size(), width), fill);
    return text;
}

/// The text between its two affixes; nothing for an empty text.
AnsiString Affixed(AnsiView before, const AnsiString& text, AnsiView after = {}) {
    return text.empty() ? text : AnsiString(before).append(text).append(after);
}

Node* ElementByID(Node* segment, AnsiView id) {
    return TEdiElement::Of(segment).GetElementByID(id);
}

Node* FirstField(Node* node) {
    return !node || node->fields.empty() ? nullptr : node->fields.front();
}

} // namespace

// A missing file gives an empty set, which hides nothing. Blank lines must not get in:
// DontPrintNode would turn an empty path into the pattern "*".
std::set<AnsiString> ReadNodesDontPrint(std::string_view msgFileName) {
    const Path file = DefinitionPath(Format("$EDI$\\%s.PRN", msgFileName));
    std::set<AnsiString> paths;
    if (FileExists(file))
        for (AnsiString& line : SplitLines(AsAnsi(*Definitions().Load(file))))
            if (!IsBlank(line))
                paths.insert(std::move(line));
    return paths;
}

// Only EDictionary falls back to the value; other exceptions pass through.
AnsiString CodeTextOrValue(IDataModel& model, Node* field) {
    try {
        if (AnsiString text = model.LookUpFieldData(field); !text.empty())
            return text;
    } catch (const EDictionary&) {
        // The value says less, but is never wrong.
    }
    return model.GetFieldDataAsStr(field);
}

EdifactText::EdifactText(IDataModel& model, std::set<AnsiString> nodesDontPrint, Names names)
    : model_(model), nodesDontPrint_(std::move(nodesDontPrint)), names_(names) {
    layouts_ = {{"COM", &EdifactText::AddCommunication}, {"CTA", &EdifactText::AddContact},
                {"DTM", &EdifactText::AddDate},          {"FTX", &EdifactText::AddFreeText},
                {"CNT", &EdifactText::AddControlTotal},  {"QTY", &EdifactText::AddQuantity},
                {"MEA", &EdifactText::AddMeasurement}};
    // The structure decides here, not the data: with a BGM, UNB, UNG and UNH get neither caption
    // nor fields, and AddDocument shows date and partners from the UNB instead.
    if (model_.GetNode("UNB|UNH|BGM")) {
        layouts_["BGM"] = &EdifactText::AddDocument;
        childrenOnly_ = {"UNB", "UNG", "UNH"};
    } else if (model_.GetNode("UNB|UNH|MID")) {
        childrenOnly_ = {"UNG"};
    }
}

std::vector<std::string> EdifactText::Build() {
    for (Node* frame : model_.EnumChildNodes(model_.GetRootNode()))
        AddNode(frame);
    return std::move(lines_);
}

void EdifactText::AddNode(Node* node) {
    // The call also puts the cursor on the first occurrence, so it has to come first. A node
    // without data, or one that is listed by its exact path, is left out with all below it.
    if (!model_.GetNodeDataFirst(node, Level::subTree) || nodesDontPrint_.contains(model_.GetFieldname(node)))
        return;
    // A layout prints one occurrence and replaces the general listing, children included.
    if (const auto layout = layouts_.find(node->id); layout != layouts_.end()) {
        do
            (this->*layout->second)(node);
        while (model_.GetNodeDataNext(node, Level::subTree));
        return;
    }
    const bool withFields = !childrenOnly_.contains(node->id);
    if (withFields)
        AddLine(indent_ + Caption(model_.GetNodeLongName(node)));
    AddOccurrences(node, withFields);
}

void EdifactText::AddOccurrences(Node* node, bool withFields) {
    // Built before the indent grows, so that the rule starts below the caption and not below the
    // fields.
    const AnsiString groupRule = PaddedTo(indent_, kGroupRuleWidth, '-');
    const Deeper deeper(indent_);
    do {
        if (withFields && TEdiElement::Of(node).Kind() >= EdiKind::segGroup)
            AddLine(groupRule);
        if (withFields)
            AddFields(node);
        for (Node* child : model_.EnumChildNodes(node))
            AddNode(child);
    } while (model_.GetNodeDataNext(node, Level::subTree));
}

void EdifactText::AddFields(Node* node) {
    ForEachField(model_, node, [this](Node* field) {
        if (!model_.GetFieldDataIsEmpty(field) && !nodesDontPrint_.contains(model_.GetFieldname(field)))
            AddLine(PaddedTo(indent_ + Caption(field->name), kLabelWidth, ' ') + ": " + TryLookUpField(field));
    });
}

void EdifactText::AddCommunication(Node* com) {
    AddLabelled(FormatAnsi(TrEdi("Communication (%s)"), model_.LookUpFieldData(model_.GetNode("C076|3155", com))),
                GetFieldData("C076|3148", com));
}

void EdifactText::AddContact(Node* cta) {
    AddSegHeadline(cta);
    const Deeper deeper(indent_);
    AddFieldText(model_.GetNode("C056|3413", cta));
    AddFieldText(model_.GetNode("C056|3412", cta));
}

void EdifactText::AddDate(Node* dtm) {
    // The first field of a DTM is a composite whose first component is the qualifier, hence two
    // steps down.
    const AnsiString qualifier = CodeTextOrValue(model_, FirstField(FirstField(dtm)));
    AddLabelled(qualifier.empty() ? dtm->name : qualifier,
                EvalDTM(GetFieldData(ElementByID(dtm, "2380")), TEdiElement::Of(dtm).ValueByID("2379")));
}

void EdifactText::AddFreeText(Node* ftx) {
    Node* literal = model_.GetNode("C108", ftx);
    const int lineCount = literal ? 5 : 3;
    if (!literal)
        literal = model_.GetNode("A011", ftx);
    // Has to precede the headline, or hidden text would leave a headline with nothing below it.
    if (!literal || DontPrintNode(literal))
        return;
    AddSegHeadline(ftx);
    const Deeper deeper(indent_);
    for (int num = 1; num <= lineCount; ++num)
        if (const AnsiString line = GetFieldData(FindChild(*literal, "4440", num)); !line.empty())
            AddLine(indent_ + line);
}

void EdifactText::AddAmount(Node* segment, AnsiView qualifierID, AnsiView amountID) {
    // Without a qualifier the segment gives no line. An amount of 12 and a unit PCE that has no
    // code text read "12 PCE".
    if (const AnsiString qualifier = CodeTextOrValue(model_, ElementByID(segment, qualifierID)); !qualifier.empty())
        AddLabelled(qualifier, GetFieldData(ElementByID(segment, amountID)) + ' ' +
                                   CodeTextOrValue(model_, ElementByID(segment, "6411")));
}

void EdifactText::AddMeasurement(Node* mea) {
    AddSegHeadline(mea);
    const Deeper deeper(indent_);
    AnsiString text;
    for (const AnsiView path : {"C502|6321", "C502|6155", "C502|6154"})
        text += Affixed("", TryLookUpField(path, mea), " ");
    // The unit appears only behind a value; on its own it is dropped.
    text += Affixed("", GetFieldData("C174|6314", mea), ' ' + TryLookUpField("C174|6411", mea) + ' ');
    const AnsiString range = GetFieldData("C174|6162", mea) + " - " + GetFieldData("C174|6152", mea);
    // Two empty limits leave exactly " - " and print nothing; a single one is kept with its open
    // side, as "10 - ".
    if (range != " - ")
        text += range + ' ';
    AddLabelled(TryLookUpField("C502|6313", mea), text + TryLookUpField("7383", mea));
    if (const AnsiString significantDigits = GetFieldData("C174|6432", mea); !significantDigits.empty())
        AddLine(significantDigits);
}

void EdifactText::AddDocument(Node* bgm) {
    const AnsiString rule(kTitleRuleWidth, '-');
    AddLine(rule);
    AddLine(DocumentTitle(bgm));
    AddLine(rule);
    AddLine({});
    // The number has been a component since release 96B; releases below 80 are those from the year 2000 on.
    const int release = GetDMsgRelease();
    // "96A" is 960 and takes the plain 1004; "96B" is 961 and "01B" is 11, and both take the one
    // inside C106.
    AddFieldText(model_.GetNode(release > 960 || release < 800 ? "C106|1004" : "1004", bgm));
    AddLabelled(ToAnsi(TrEdi("Date/time of message preparation")),
                PreparationText(GetFieldData("UNB|S004|0017", nullptr), GetFieldData("UNB|S004|0019", nullptr)));
    for (const AnsiView party : {"UNB|S002|0004", "UNB|S003|0010"})
        if (const AnsiString id = GetFieldData(party, nullptr); !id.empty())
            AddLabelled(model_.GetNodeLongName(model_.GetNode(party)), id);
    AddLine({});
}

AnsiString EdifactText::DocumentTitle(Node* bgm) {
    const AnsiString codeList = Affixed("", TryLookUpField("C002|1131", bgm), ", ") + TryLookUpField("C002|3055", bgm);
    // Each missing part takes its punctuation along: "Order" with only an agency "X" and the
    // function "Original" reads "Order ( X ) - Original".
    return TryLookUpField("C002|1001", bgm) + Affixed(" ( ", codeList, " )") +
           Affixed(" - ", GetFieldData("C002|1000", bgm)) + Affixed(" - ", TryLookUpField("1225", bgm)) +
           Affixed("--> ", TryLookUpField("4343", bgm));
}

/// 960 for the release "96A", 961 for "96B".
int EdifactText::GetDMsgRelease() {
    // The type begins with "|", so part 0 is empty and the release is part 1. Without a letter,
    // "96" gives 960.
    const std::string release = SplitStrings(model_.GetMsgTypeID(), '|').at(1);
    return StrToInt(release.substr(0, 2)) * 10 + (release.size() > 2 ? release[2] - 'A' : 0);
}

AnsiString EdifactText::Caption(AnsiView name) const {
    if (names_ == Names::asDefined)
        return AnsiString(name);
    // A group is named by its number, "Segment group 1", which is also its node's id in every path.
    constexpr AnsiView kGroup = "Segment group ";
    // Only the number varies, so one translated text serves all groups; other names are translated
    // whole.
    if (name.starts_with(kGroup))
        return FormatAnsi(TrEdi("Segment group %s"), name.substr(kGroup.size()));
    return ToAnsi(TrEdi(ToUtf8(name).c_str()));
}

void EdifactText::AddLine(AnsiView line) {
    lines_.push_back(ToUtf8(line));
}

void EdifactText::AddLabelled(AnsiView label, AnsiView value) {
    AddLine(FitString(AnsiString(indent_).append(label), kLabelWidth).append(": ").append(value));
}

void EdifactText::AddSegHeadline(Node* segment) {
    // The text of the first field, in capitals, is the headline; the segment's name serves when
    // that field gives nothing.
    const AnsiString text = CodeTextOrValue(model_, FirstField(segment));
    AddLine(indent_ + (text.empty() ? Caption(segment->name) : UpperCase(text)));
}

void EdifactText::AddFieldText(Node* field) {
    if (const AnsiString shown = TryLookUpField(field); !shown.empty() && !DontPrintNode(field))
        AddLabelled(Caption(field->name), shown);
}

// A listed path covers whatever begins with it: "UNB|UNH|BGM" hides "UNB|UNH|BGM|C002|1001" too,
// whereas AddNode and AddFields compare the path whole.
bool EdifactText::DontPrintNode(Node* node) {
    return std::ranges::any_of(nodesDontPrint_,
                               [&](const AnsiString& path) { return Like(model_.GetFieldname(node), path + '*'); });
}

AnsiString EdifactText::TryLookUpField(Node* field) {
    return field && field->id == "8067" ? TransportModeText(model_.GetFieldDataAsStr(field))
                                        : CodeTextOrValue(model_, field);
}

AnsiString EdifactText::GetFieldData(Node* field) {
    // A hidden field looks like an empty one, so a caller's check for empty text covers both
    // cases.
    return DontPrintNode(field) ? AnsiString() : model_.GetFieldDataAsStr(field);
}

} // namespace qx5
