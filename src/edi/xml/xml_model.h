#pragma once

#include "edi/model/basic_data_model.h"
#include "edi/model/dict/code_list.h"
#include "edi/xml/dm_xml_node.h"

namespace qx5 {

/// The class ID of XML when the stream holds a well-formed document.
std::string IdentifyXML(Stream& stream);

/// XML messages. The structure is an XML Schema, which tells where to look and what to create; data is not validated.
/// `Level::own` shows only the current occurrence. Status and limits cannot be changed; a limit of -1 is any number.
/// The parameter "WriteProcessingInstructions=1" adds the identification instruction to written data.
class TDataModel_XML final : public BasicDataModel {
public:
    void InitDataModel(int contentVer, const ModelParams& params) override;
    bool GetFieldsHaveShortNames() const override { return false; }
    std::string GetMsgClassID() const override { return kClassXml; }
    std::string GetMsgTypeID() override { return kClassXml; }
    /// Takes the structure from an XSD file.
    bool StructImportFromTxt(Stream& text, const TMsgInfos& info) override;

    bool ReadData(Stream& stream) override;
    /// Adds the mandatory elements that are missing, and leaves the stream at 0.
    bool WriteData(Stream& stream) override;

    AnsiString GetNodeXMLTag(Node* node) override { return GetNodeLongName(node); }
    int GetNodeSize(Node* node) override { return node ? node->size : 0; }
    void SetNodeStatus(Node*, Level, TNodeStatus) override {}
    void SetNodeOrigStatus(Node*, Level, TNodeStatus) override {}
    void SetNodeConstraints(Node*, Level, int) override {}
    void SetNodeOrigConstraints(Node*, Level, int) override {}
    void SetFieldDataChars(Node*, TFieldDataChars) override {}
    /// For elements with children too.
    void SetNodeSource(Node* node, std::unique_ptr<TNodeSource> source) override;

    bool GetNodeDataFirst(Node* node, Level level) override;
    bool GetNodeDataNext(Node* node, Level level) override;
    int GetNodeDataCount(Node* node, Level level) override;
    int GetNodeDataIndex(Node* node, Level level) override;
    void SetNodeDataIndex(Node* node, int index, Level level) override;
    int AddNodeData(Node* node, Level level) override;
    bool AppendNodeData(Node* node) override;

    bool GetFieldDataIsEmpty(Node* node) override { return GetFieldDataAsStr(node).empty(); }
    AnsiString GetFieldDataAsStr(Node* node, FieldTextOptions options = {}) override;
    DateTime GetFieldDataAsDateTime(Node* node) override;
    void SetFieldData(Node* node, AnsiView value) override;
    void SetFieldDataFromDateTime(Node* node, DateTime value) override;
    AnsiString LookUpFieldData(Node* node) override;
    const TCodeList* GetFieldCodeObj(Node* node) override;

protected:
    void ReadBlock(ValueReader& block, const TMsgInfos& info, bool asSubType) override;
    bool WriteBlock(ValueWriter& block, bool subSetInfo) override;

private:
    static TDMXMLNode& Of(Node* node) { return static_cast<TDMXMLNode&>(*node); }
    void LoadSchema(BytesView text, const TMsgInfos& info);
    void StoreText(TDMXMLNode& node, std::string_view text);
    void FillMandatoryFields(TDMXMLNode& node);
    TCodeList BuildDictionary(const std::string& dictionaryID) const;

    XmlDocument schema_;
    XmlDocument data_;
    std::string targetNS_;
    std::string typeID_;
    bool writeProcInstrs_ = false;
    std::map<std::string, TCodeList> dictionaries_;
};

} // namespace qx5
