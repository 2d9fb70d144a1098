#pragma once

#include "edi/edifact/edi_element.h"
#include "edi/model/occurrence_model.h"

namespace qx5 {

/// The frame that serves when no other is named or installed.
inline constexpr char kDefaultFrameVer[] = "S3";

/// The stored path of the frame dictionary of a syntax version: "S2", "S3", "S4", or "S4G" with functional groups.
std::string FrameDictionaryPath(std::string_view frameVer);

/// The model of UN/EDIFACT. Below the root lies the frame (UNB), below that perhaps a functional group (UNG), then
/// the message (UNH) with its body. A structure file that holds only a body gets the rest from a frame dictionary.
///
/// Its parameters are "SyntaxVersion", "UseEdiUNA=1" and "WriteNoNewFrame=1". Nodes are named by `NodePath`, and a
/// path resolves with or without "UNG" in either kind of frame.
class TEdifactDModel final : public OccurrenceModel {
public:
    TEdiElement& NewElement(EdiKind kind) { return NewNode<TEdiElement>(Store(), kind); }
    /// Makes the structure that of a frame dictionary, with an empty message. "S3" stands in for a missing one.
    void ReadEdiFrame(std::string_view frameVer);
    /// The interchange of the structure that was read.
    TEdiElement& StructFrame() { return TEdiElement::Of(GetRootNode()->children.front()); }
    /// The directory release, such as "96A". It selects the code lists.
    void SetMsgRelease(AnsiView release) { msgRelease_ = release; }

    void InitDataModel(int contentVer, const ModelParams& params) override;
    bool GetFieldsHaveShortNames() const override { return true; }
    std::string GetMsgClassID() const override { return kClassEdifact; }
    /// "|", the release, "|" and the subset that a constant rule gives element 0057.
    std::string GetMsgTypeID() override;

    /// Adds to the data that is there already.
    bool ReadData(Stream& stream) override;
    bool WriteData(Stream& stream) override;
    /// Reads the data and writes it in the generic XML form as it goes, byte for byte as `TDataModel2XML` with
    /// indentation would, dropping what is written: memory holds the occurrences being read, and does not grow with
    /// the message. Refused where `ReadData` gives false; throws where it throws. The model holds no data afterwards.
    StreamedXml StreamGenericXml(Stream& data, const TMsgInfos& info, Sink& sink) override;

    bool GetNodeHasChildNodes(Node* node) override { return GetNodeIsFrame(node); }
    bool GetNodeHasFields(Node* node) override { return node && !node->isField; }
    bool GetNodeIsFrame(Node* node) override { return IsAtLeast(node, EdiKind::segment); }
    AnsiString GetNodeLongName(Node* node) override;
    AnsiString GetNodeXMLTag(Node* node) override;
    int GetNodeIndex(Node* node) override { return GetNodeIsField(node) ? node->index : -1; }
    int GetNodeSize(Node* node) override;

    /// A simple element counts 0, with or without data.
    int GetNodeDataCount(Node* node, Level level) override;
    /// Without room it logs a warning and gives the cursor.
    int AddNodeData(Node* node, Level level) override;

    DateTime GetFieldDataAsDateTime(Node* node) override;
    void SetFieldData(Node* node, AnsiView value) override;
    /// Never with an exponent, which the directories' numeric elements do not have.
    void SetFieldDataFromFlt(Node* node, double value) override;
    void SetFieldDataFromDateTime(Node* node, DateTime value) override;
    AnsiString LookUpFieldData(Node* node) override;
    const TCodeList* GetFieldCodeObj(Node* node) override;

private:
    static bool IsAtLeast(Node* node, EdiKind kind) { return node && TEdiElement::Of(node).Kind() >= kind; }

    void ReadBlock(ValueReader& block, const TMsgInfos& info, bool asSubType) override;
    bool WriteBlock(ValueWriter& block, bool subSetInfo) override;
    Node* FindStep(Node& parent, AnsiView id, int num) override { return TEdiElement::Of(&parent).Find(id, num); }
    void CheckFrameVersion();
    IDictionary* CodeListsOf(Node* node);

    ModelParams params_;
    std::string frameVer_;
    AnsiString msgRelease_;
    bool includesFrame_ = false;
};

} // namespace qx5
