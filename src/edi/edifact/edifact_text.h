#pragma once

#include "edi/model/data_model.h"

#include <map>
#include <set>

namespace qx5 {

/// The paths of the nodes that an installation hides from the text of messages with this structure file: the lines
/// of the file "$EDI$\" + its name + ".PRN".
std::set<AnsiString> ReadNodesDontPrint(std::string_view msgFileName);

/// What a field's code list says of its value, or else the value. A list that fails says nothing.
AnsiString CodeTextOrValue(IDataModel& model, Node* field);

/// An EDIFACT message as indented text: a heading for each segment and a line for each field, with codes spelled
/// out. The common segments have layouts of their own.
class EdifactText {
public:
    /// The names of segments and fields: as the definitions give them (the directories' English), or in the operator's
    /// language where the catalogue has them, for a message whose definitions are our own throughout.
    enum class Names { asDefined, translated };

    EdifactText(IDataModel& model, std::set<AnsiString> nodesDontPrint, Names names = Names::asDefined);

    std::vector<std::string> Build();

private:
    /// Writes the current occurrence of a segment.
    using Layout = void (EdifactText::*)(Node* segment);

    void AddNode(Node* node);
    void AddOccurrences(Node* node, bool withFields);
    void AddFields(Node* node);

    void AddCommunication(Node* com);
    void AddContact(Node* cta);
    void AddDate(Node* dtm);
    void AddFreeText(Node* ftx);
    void AddControlTotal(Node* cnt) { AddAmount(cnt, "6069", "6066"); }
    void AddQuantity(Node* qty) { AddAmount(qty, "6063", "6060"); }
    void AddAmount(Node* segment, AnsiView qualifierID, AnsiView amountID);
    void AddMeasurement(Node* mea);
    void AddDocument(Node* bgm);
    AnsiString DocumentTitle(Node* bgm);
    int GetDMsgRelease();

    /// A name of the definitions, in the operator's language where `names_` asks for it and the catalogue has it.
    AnsiString Caption(AnsiView name) const;
    void AddLine(AnsiView line);
    void AddLabelled(AnsiView label, AnsiView value);
    void AddSegHeadline(Node* segment);
    void AddFieldText(Node* field);

    bool DontPrintNode(Node* node);
    AnsiString TryLookUpField(Node* field);
    AnsiString TryLookUpField(AnsiView path, Node* parent) { return TryLookUpField(model_.GetNode(path, parent)); }
    /// The raw value, unless the field is hidden.
    AnsiString GetFieldData(Node* field);
    AnsiString GetFieldData(AnsiView path, Node* parent) { return GetFieldData(model_.GetNode(path, parent)); }

    IDataModel& model_;
    const std::set<AnsiString> nodesDontPrint_;
    const Names names_;
    std::map<AnsiView, Layout> layouts_;
    std::set<AnsiView> childrenOnly_; ///< the envelopes that get neither a heading nor their fields
    AnsiString indent_;
    std::vector<std::string> lines_;
};

} // namespace qx5
