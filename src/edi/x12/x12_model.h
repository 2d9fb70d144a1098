#pragma once

#include "edi/model/occurrence_model.h"
#include "edi/x12/x12_object.h"
#include "edi/x12/x12_parser.h"

namespace qx5 {

/// The node at a path such as "N1Loop|REF#2|REF01" below `start`; `start` for an empty path. Null when there is none,
/// which `logMissing` reports for groups and segments.
TX12Object* GetObjectByPath(TX12Object& start, AnsiView path, bool logMissing);

/// ANSI ASC X12 interchanges. The envelope is part of the structure, and its counts are ordinary fields.
/// Status and limits are the same on all levels; a limit of 0 is any number.
class TDataModel_ASCX12 final : public OccurrenceModel {
public:
    TDataModel_ASCX12();

    TX12Object& Message() { return message_; }
    /// Appends a group, segment or field to the structure, which has no data yet.
    TX12Object& AddNode(TX12Object& parent, X12Kind kind, AnsiView id);

    bool GetFieldsHaveShortNames() const override { return true; }
    std::string GetMsgClassID() const override { return kClassAscX12; }
    std::string GetMsgTypeID() override { return typeID_; }

    /// Reads the whole stream and puts it at 0. False when it is not X12; throws when it does not fit the structure.
    bool ReadData(Stream& stream) override;
    bool WriteData(Stream& stream) override;
    /// Reads the data and writes it in the generic XML form as it goes, byte for byte as `TDataModel2XML` with
    /// indentation would, holding one segment at a time: memory does not grow with the data. False, with nothing
    /// written, where it cannot: data that is no X12 or holds more than one interchange. Throws as `ReadData` does,
    /// and where a value does not convert; the model holds no data afterwards.
    bool StreamGenericXml(AnsiView data, const TMsgInfos& info, Sink& sink);
    StreamedXml StreamGenericXml(Stream& data, const TMsgInfos& info, Sink& sink) override;

    bool GetNodeIsFrame(Node*) override { return false; }
    AnsiString GetNodeLongName(Node* node) override;
    AnsiString GetNodeXMLTag(Node* node) override;
    /// Named by the segment's tag and the element's position, as in "mea05" (X12.6, reference designators).
    std::vector<std::pair<AnsiString, AnsiString>> GetSurplusValues(Node* node) override;

    TNodeStatus GetNodeStatus(Node* node, Level) override { return BasicDataModel::GetNodeStatus(node, Level::own); }
    void SetNodeStatus(Node* node, Level, TNodeStatus status) override;
    int GetNodeConstraints(Node* node, Level) override;
    void SetNodeConstraints(Node* node, Level, int constr) override;
    TNodeStatus GetNodeOrigStatus(Node* node, Level level) override { return GetNodeStatus(node, level); }
    void SetNodeOrigStatus(Node* node, Level level, TNodeStatus status) override { SetNodeStatus(node, level, status); }
    int GetNodeOrigConstraints(Node* node, Level level) override { return GetNodeConstraints(node, level); }
    void SetNodeOrigConstraints(Node* node, Level level, int n) override { SetNodeConstraints(node, level, n); }
    void SetFieldDataChars(Node*, TFieldDataChars) override {}

    bool GetNodeDataFirst(Node* node, Level level) override;
    /// Never more than 1.
    int GetNodeDataCount(Node* node, Level) override;
    int GetNodeDataIndex(Node* node, Level) override;
    void SetNodeDataIndex(Node* node, int index, Level) override;
    int AddNodeData(Node* node, Level level) override;

    /// A text that does not convert gives "Error", -2147483648, -999999 or -999999.99.
    AnsiString GetFieldDataAsStr(Node* node, FieldTextOptions options = {}) override;
    std::int64_t GetFieldDataAsInt(Node* node) override;
    double GetFieldDataAsFlt(Node* node) override;
    double GetFieldDataAsFxd(Node* node) override;
    DateTime GetFieldDataAsDateTime(Node* node) override;
    void SetFieldData(Node* node, AnsiView value) override;
    void SetFieldDataFromFlt(Node* node, double value) override;
    void SetFieldDataFromDateTime(Node* node, DateTime value) override;
    /// Without a dictionary, the value itself.
    AnsiString LookUpFieldData(Node* node) override;

protected:
    void ReadBlock(ValueReader& block, const TMsgInfos& info, bool asSubType) override;
    bool WriteBlock(ValueWriter& block, bool subSetInfo) override;
    Node* FindNode(AnsiView nodeName, Node& parentNode) override;

private:
    static TX12Object& X12(Node* node) { return static_cast<TX12Object&>(*node); }
    bool StreamGenericXml(TX12Parser& parser, const TMsgInfos& info, Sink& sink);
    std::optional<double> NumberOf(Node* node);
    void ClearData();

    TX12Object& message_;
    std::string typeID_;
    std::vector<InterchangeStart> furtherInterchanges_;
};

} // namespace qx5
