#pragma once

#include "edi/model/data_model.h"

#include <map>
#include <unordered_map>

namespace qx5 {

/// What the models of all syntaxes share: it owns the nodes, answers from the members of `Node`, tracks changes,
/// remembers resolved names, and converts values through their text. A syntax overrides where it differs.
class BasicDataModel : public IDataModel {
public:
    BasicDataModel(const BasicDataModel&) = delete;
    BasicDataModel& operator=(const BasicDataModel&) = delete;

    /// A node that lives as long as the model. The caller links it into the tree.
    template <typename NodeType, typename... Args>
    NodeType& NewNode(Args&&... args) {
        nodes_.push_back(std::make_unique<NodeType>(std::forward<Args>(args)...));
        return static_cast<NodeType&>(*nodes_.back());
    }

    void InitDataModel(int contentVer, const ModelParams&) override { contentVersion_ = contentVer; }
    std::string GetDependencies() const override { return {}; }
    int GetRequiredStructVersion() const override { return 1; }
    int GetUsedStructVersion() const override { return 1; }
    int GetUsedContentVersion() const override { return contentVersion_; }

    void ReadStructure(ValueReader& block, const TMsgInfos& info, bool asSubType) final;
    bool WriteStructure(ValueWriter& block, bool subSetInfo) final;
    /// Throws "Not implemented!": most syntaxes have no text definition.
    bool StructImportFromTxt(Stream& text, const TMsgInfos& info) override;
    bool Modified() const final { return modified_; }
    void SetOnModified(std::function<void(IDataModel&)> onModified) final { onModified_ = std::move(onModified); }

    Node* GetRootNode() final { return root_; }
    Node* GetNode(AnsiView nodeName, Node* parentNode = nullptr) final;
    Node* GetNodeParent(Node* node) override { return node ? node->parent : nullptr; }
    std::span<Node* const> EnumChildNodes(Node* node) final;
    std::span<Node* const> EnumFields(Node* node) final;
    bool GetNodeHasChildNodes(Node* node) override { return node && !node->children.empty(); }
    bool GetNodeHasFields(Node* node) override { return node && !node->fields.empty(); }
    bool GetNodeIsField(Node* node) final { return node && node->isField; }
    bool GetNodeIsFrame(Node* node) override { return node && !node->isField; }

    AnsiString GetFieldname(Node* node) final;
    AnsiString GetNodeShortName(Node* node) override { return node ? node->id : AnsiString(); }
    AnsiString GetNodeLongName(Node* node) override { return node ? node->name : AnsiString(); }
    AnsiString GetNodeInfoStr(Node* node) override { return node ? node->description : AnsiString(); }
    int GetNodeIndex(Node* node) override { return node ? node->index : -1; }
    int GetNodeSize(Node* node) override;

    TNodeStatus GetNodeStatus(Node* node, Level level) override;
    void SetNodeStatus(Node* node, Level level, TNodeStatus status) override;
    int GetNodeConstraints(Node* node, Level level) override;
    void SetNodeConstraints(Node* node, Level level, int constr) override;
    TNodeStatus GetNodeOrigStatus(Node* node, Level level) override;
    void SetNodeOrigStatus(Node* node, Level level, TNodeStatus status) override;
    int GetNodeOrigConstraints(Node* node, Level level) override;
    void SetNodeOrigConstraints(Node* node, Level level, int constr) override;

    TFieldDataChars GetFieldDataChars(Node* node) override;
    void SetFieldDataChars(Node* node, TFieldDataChars chars) override;
    const TFieldTypeInfo& GetFieldTypeInfo(Node* node) final;

    TNodeSource* GetNodeSource(Node* node) final { return node ? node->source.get() : nullptr; }
    TNodeSource* GetNodeOrigSource(Node* node) final { return node ? node->origSource.get() : nullptr; }
    /// For fields only.
    void SetNodeSource(Node* node, std::unique_ptr<TNodeSource> source) override;
    std::any GetNodeViewTag(Node* node) final { return node ? node->viewTag : std::any(); }
    bool SetNodeViewTag(Node* node, std::any viewTag) final;

    /// These go through the field's text, with the operator's number format; an empty field reads 0.
    std::int64_t GetFieldDataAsInt(Node* node) override;
    double GetFieldDataAsFlt(Node* node) override;
    double GetFieldDataAsFxd(Node* node) override;
    void SetFieldDataFromInt(Node* node, std::int64_t value) override;
    void SetFieldDataFromFlt(Node* node, double value) override;

    /// These ask the dictionary of `Node::dictInfo`, with the stored texts of this field and of those it names.
    AnsiString LookUpFieldData(Node* node) override;
    const TCodeList* GetFieldCodeObj(Node* node) override;

protected:
    BasicDataModel() = default;

    /// Builds the tree and calls `SetRoot`. The content version is already that of `info`.
    virtual void ReadBlock(ValueReader& block, const TMsgInfos& info, bool asSubType) = 0;
    virtual bool WriteBlock(ValueWriter& block, bool subSetInfo) = 0;
    /// Resolves a name that `GetNode` has not met yet. This one takes paths in the form of `NodePath`.
    virtual Node* FindNode(AnsiView nodeName, Node& parentNode);
    /// One step of such a path.
    virtual Node* FindStep(Node& parent, AnsiView id, int num) { return FindChild(parent, id, num); }
    /// The name that `GetFieldname` gives and keeps.
    virtual AnsiString BuildFieldname(Node& node) { return NodePath(node); }

    void SetRoot(Node& root);
    /// Watches the mapping rules of all nodes and counts the structure as unchanged. `ReadStructure` calls it.
    void StructureLoaded();
    void MarkModified();
    /// Gives any node the rule, watched for changes, and marks the model modified.
    void ReplaceNodeSource(Node& node, std::unique_ptr<TNodeSource> source);

private:
    void Watch(TNodeSource* source);

    std::vector<std::unique_ptr<Node>> nodes_;
    Node* root_ = nullptr;
    int contentVersion_ = kContentVerInit;
    bool modified_ = false;
    std::function<void(IDataModel&)> onModified_;
    std::unordered_map<const Node*, std::map<AnsiString, Node*, std::less<>>> resolved_; ///< by parent and name
    std::unordered_map<const Node*, AnsiString> fieldnames_;
};

} // namespace qx5
