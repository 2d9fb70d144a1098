#pragma once

#include "edi/model/basic_data_model.h"
#include "edi/vda/vda_set.h"

namespace qx5 {

/// Messages of 128-byte records. A set is named by its record type ("512"), a field by that and its position ("512-8").
/// `Level::subTree` steps through the groups of a set, `Level::own` through the records of its current group. A set
/// always has one group, which may be without a record. The parameter line "CRLF" ends each written record with those.
class TVDASetDataModel : public BasicDataModel {
public:
    void InitDataModel(int contentVer, const ModelParams& params) override;
    bool GetFieldsHaveShortNames() const override { return false; }
    std::string GetMsgClassID() const override { return kClassVda; }
    std::string GetMsgTypeID() override { return {}; }

    /// Takes a complete tree of this model's nodes as the structure.
    void SetRootSet(TVDASet& root);

    bool ReadData(Stream& stream) override;
    bool WriteData(Stream& stream) override;

    AnsiString GetNodeShortName(Node* node) override;
    AnsiString GetNodeLongName(Node* node) override;
    AnsiString GetNodeInfoStr(Node* node) override;
    AnsiString GetNodeXMLTag(Node* node) override { return node ? "vda" + GetFieldname(node) : AnsiString(); }

    TNodeStatus GetNodeStatus(Node* node, Level level) override;
    TNodeStatus GetNodeOrigStatus(Node* node, Level level) override;
    int GetNodeConstraints(Node* node, Level level) override;
    int GetNodeOrigConstraints(Node* node, Level level) override;

    bool GetNodeDataFirst(Node* node, Level level) override;
    bool GetNodeDataNext(Node* node, Level level) override;
    int GetNodeDataCount(Node* node, Level level) override;
    int GetNodeDataIndex(Node* node, Level level) override;
    void SetNodeDataIndex(Node* node, int index, Level level) override;
    /// A new group has no record yet.
    int AddNodeData(Node* node, Level level) override;
    bool AppendNodeData(Node* node) override;

    bool GetFieldDataIsEmpty(Node* node) override;
    AnsiString GetFieldDataAsStr(Node* node, FieldTextOptions options = {}) override;
    std::int64_t GetFieldDataAsInt(Node* node) override;
    double GetFieldDataAsFlt(Node* node) override;
    DateTime GetFieldDataAsDateTime(Node* node) override;

    /// Without a current record these store nothing.
    void SetFieldData(Node* node, AnsiView value) override;
    void SetFieldDataFromFlt(Node* node, double value) override;
    void SetFieldDataFromDateTime(Node* node, DateTime value) override;

    AnsiString LookUpFieldData(Node* node) override;

protected:
    void ReadBlock(ValueReader& block, const TMsgInfos& info, bool asSubType) override;
    bool WriteBlock(ValueWriter& block, bool subSetInfo) override;
    Node* FindNode(AnsiView nodeName, Node& parentNode) override;
    AnsiString BuildFieldname(Node& node) override;

private:
    TVDASet& RootSet() { return *setPool_.front(); }
    void Collect(TVDASet& set);
    TVDASet* FindSet(int setNum, Node& parentNode);

    std::vector<TVDASet*> setPool_; ///< the root first, then depth first
    bool doCrLf_ = false;
};

} // namespace qx5
