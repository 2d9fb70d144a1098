#pragma once

#include "edi/model/data_model.h"
#include "platform/text_match.h"

#include <map>

namespace qx5 {

/// A place in a window. Only the screens know what it is.
class ViewPanel;

/// Where a view shows a message's structure, and the details of the selected node. Both may be null.
struct ViewPanels {
    ViewPanel* structure = nullptr;
    ViewPanel* details = nullptr;
};

using TAllowDataSelect = std::function<bool(Node*)>;
using TOnDataSelected = std::function<void(Node*)>;
using TOnDrawSource = std::function<void(Node*, const TNodeSource&)>;
using TOnFocusEvent = std::function<void()>;
using TOnUpdateNode = std::function<void(Node*)>;

/// Shows a message structure as a tree with selection and marks: the seam for structure editors.
class IDataView {
public:
    virtual ~IDataView() = default;

    virtual void InitDataView(IDataModel& model, ViewPanels panels, const ModelParams& params) = 0;
    virtual void AddChildNode(Node* parentDataNode, Node* newNode) = 0;
    virtual void AddNode(Node* dataNode) = 0;
    virtual void ChangeViewStyle(std::string_view style) = 0;
    virtual void ClearAllMarks() = 0;
    virtual void FocusControl() = 0;
    virtual Node* GetSelectedNode() = 0;
    virtual void MakeSelectedVisible() = 0;
    virtual void Refresh() = 0;
    virtual void SelectFirstNode() = 0;
    virtual void SelectNode(Node* node) = 0;
    virtual void SetMarkState(Node* node, bool marked) = 0;
    virtual void UpdateView(Node* node) = 0;

    virtual void SetAllowDataSelectHook(TAllowDataSelect hook) = 0;
    virtual void SetDataMarkedHook(TOnDataSelected hook) = 0;
    virtual void SetDataSelectedHook(TOnDataSelected hook) = 0;
    virtual void SetOnDrawSource(TOnDrawSource hook) = 0;
    virtual void SetOnFocusedHook(TOnFocusEvent hook) = 0;
    virtual void SetOnUpdateNode(TOnUpdateNode hook) = 0;
};

/// The view of a message that is not shown anywhere.
class TDummyDataView : public IDataView {
public:
    void InitDataView(IDataModel&, ViewPanels, const ModelParams&) override {}
    void AddChildNode(Node*, Node*) override {}
    void AddNode(Node*) override {}
    void ChangeViewStyle(std::string_view) override {}
    void ClearAllMarks() override {}
    void FocusControl() override {}
    Node* GetSelectedNode() override { return nullptr; }
    void MakeSelectedVisible() override {}
    void Refresh() override {}
    void SelectFirstNode() override {}
    void SelectNode(Node*) override {}
    void SetMarkState(Node*, bool) override {}
    void UpdateView(Node*) override {}

    void SetAllowDataSelectHook(TAllowDataSelect) override {}
    void SetDataMarkedHook(TOnDataSelected) override {}
    void SetDataSelectedHook(TOnDataSelected) override {}
    void SetOnDrawSource(TOnDrawSource) override {}
    void SetOnFocusedHook(TOnFocusEvent) override {}
    void SetOnUpdateNode(TOnUpdateNode) override {}
};

/// The kinds of view, by message class ID. It is filled at start and only read afterwards.
class TDataViewList {
public:
    using Factory = std::function<std::unique_ptr<IDataView>()>;

    TDataViewList();

    void RegisterDataView(std::string_view msgClassID, Factory dataView);
    /// An initialised view of the class, or else the standard one for these panels. Throws when there is neither.
    std::unique_ptr<IDataView> GetDataView(std::string_view msgClassID, IDataModel& model, ViewPanels panels,
                                           const ModelParams& params) const;

private:
    std::map<std::string, Factory, CaseBlindLess> views_;
};

TDataViewList& DataViewList();

} // namespace qx5
