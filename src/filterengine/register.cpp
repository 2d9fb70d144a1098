#include "filterengine/register.h"

#include "filterengine/engine/filter_engine.h"
#include "filterengine/filters/flow_filters.h"
#include "filterengine/flags/ext_file_info.h"
#include "filterengine/graph/filter_graph.h"
#include "filterengine/model/filter_factory.h"

namespace qx5 {
namespace {

void RegisterFilters(TFilterFactory& factory) {
    factory.RegisterFilter<TFilterGraph>("TFilterGraph");
    factory.RegisterFilter<TFilter_DirectInput>("TFilter_DirectInput");
    factory.RegisterFilter<TFilter_FileReader>("TFilter_FileReader");
    factory.RegisterFilter<TFilter_Splitter>("TFilter_Splitter");
    factory.RegisterFilter<TFilter_Conditional>("TFilter_Conditional");
    factory.RegisterFilter<TFilter_Merger>("TFilter_Merger");
    factory.RegisterFilter<TFilter_PADeleteFile>("TFilter_PADeleteFile");
}

} // namespace

void RegisterFilterEngine(Services& services) {
    services.Add<TExtFileInfo>();
    RegisterFilters(services.Add<TFilterFactory>());
    services.Add<TFilterEngine>();
}

} // namespace qx5
