#pragma once

#include "edi/flatfile/flat_file.h"
#include "edi/model/occurrence_model.h"

namespace qx5 {

/// Messages in a layout of the customer's own: fixed columns, delimited or tagged fields, nested records.
/// Nodes are named by their bare names. Status and limits are the same on all levels; repetitions are added on
/// `Level::own`. The parameter "WriteInternalHeader=1" puts the internal header in front of written data.
class TFlatfileDataModel final : public OccurrenceModel {
public:
    void InitDataModel(int contentVer, const ModelParams& params) override;
    std::string GetDependencies() const override;
    bool GetFieldsHaveShortNames() const override { return false; }
    std::string GetMsgClassID() const override { return kClassFlatFile; }
    std::string GetMsgTypeID() override { return typeID_; }
    bool StructImportFromTxt(Stream&, const TMsgInfos&) override { return false; }

    /// Fills the listed tables too.
    bool ReadData(Stream& stream) override;
    bool WriteData(Stream& stream) override;

    AnsiString GetNodeShortName(Node* node) override;
    AnsiString GetNodeLongName(Node* node) override { return node ? node->id : AnsiString(); }
    AnsiString GetNodeXMLTag(Node* node) override;

    TNodeStatus GetNodeStatus(Node* node, Level) override { return BasicDataModel::GetNodeStatus(node, Level::own); }
    void SetNodeStatus(Node* node, Level, TNodeStatus status) override;
    TNodeStatus GetNodeOrigStatus(Node* node, Level) override;
    void SetNodeOrigStatus(Node* node, Level, TNodeStatus status) override;
    /// -1 for any number.
    int GetNodeConstraints(Node* node, Level) override;
    void SetNodeConstraints(Node* node, Level, int constr) override;
    int GetNodeOrigConstraints(Node* node, Level level) override { return GetNodeConstraints(node, level); }
    void SetNodeOrigConstraints(Node* node, Level level, int constr) override;
    void SetFieldDataChars(Node*, TFieldDataChars) override {}
    /// For frames too.
    void SetNodeSource(Node* node, std::unique_ptr<TNodeSource> source) override;

    bool GetNodeDataFirst(Node* node, Level level) override;
    int GetNodeDataCount(Node* node, Level) override;
    int GetNodeDataIndex(Node* node, Level) override { return GetNodeIsFrame(node) ? Of(node).Cursor() : -1; }
    void SetNodeDataIndex(Node* node, int index, Level) override;
    int AddNodeData(Node* node, Level level) override;

    bool GetFieldDataIsEmpty(Node* node) override;
    AnsiString GetFieldDataAsStr(Node* node, FieldTextOptions options = {}) override;
    double GetFieldDataAsFlt(Node* node) override;
    DateTime GetFieldDataAsDateTime(Node* node) override;
    void SetFieldData(Node* node, AnsiView value) override;
    void SetFieldDataFromFlt(Node* node, double value) override;
    void SetFieldDataFromDateTime(Node* node, DateTime value) override;

protected:
    void ReadBlock(ValueReader& block, const TMsgInfos& info, bool asSubType) override;
    bool WriteBlock(ValueWriter& block, bool subSetInfo) override;
    Node* FindNode(AnsiView nodeName, Node& parentNode) override;
    AnsiString BuildFieldname(Node& node) override { return node.id; }

private:
    AnsiString WithSystemSeparator(AnsiString number) const;

    TFlatFile file_;
    std::string typeID_ = kClassFlatFile;
    AnsiString subsetParent_; ///< the file that a subset of this structure builds on; empty when there is none
    bool writeHeader_ = false;
    std::optional<Bytes> header_; ///< as it came with the data
};

} // namespace qx5
