#include "edi/model/data_view.h"

#include "platform/format.h"
#include "platform/services.h"

namespace qx5 {
namespace {

constexpr std::string_view kDummyView = "<DummyDataView>";

std::string_view StandardView(ViewPanels panels) {
    if (!panels.structure)
        return kDummyView;
    return panels.details ? "StdStructDataView" : "StdSimpleStructDataView";
}

} // namespace

TDataViewList::TDataViewList() {
    RegisterDataView(kDummyView, [] { return std::make_unique<TDummyDataView>(); });
}

void TDataViewList::RegisterDataView(std::string_view msgClassID, Factory dataView) {
    views_[std::string(msgClassID)] = std::move(dataView);
}

std::unique_ptr<IDataView> TDataViewList::GetDataView(std::string_view msgClassID, IDataModel& model, ViewPanels panels,
                                                      const ModelParams& params) const {
    for (const std::string_view id : {msgClassID, StandardView(panels)}) {
        if (const auto found = views_.find(id); found != views_.end()) {
            auto view = found->second();
            view->InitDataView(model, panels, params);
            return view;
        }
    }
    throw Exception(Format("GetDataView - MsgClassID \"%s\" not found.", msgClassID));
}

TDataViewList& DataViewList() {
    return Service<TDataViewList>();
}

} // namespace qx5
