#include "filterengine/register.h"

#include "common/startup/odette_init.h"
#include "filterengine/engine/filter_engine.h"
#include "filterengine/filters/compression_filters.h"
#include "filterengine/filters/file_filters.h"
#include "filterengine/filters/file_writer.h"
#include "filterengine/filters/flow_filters.h"
#include "filterengine/filters/list_filters.h"
#include "filterengine/filters/meta_data_filters.h"
#include "filterengine/filters/record_filters.h"
#include "filterengine/flags/ext_file_info.h"
#include "filterengine/graph/filter_graph.h"
#include "filterengine/model/filter_factory.h"
#include "filterengine/poller/file_poller_filter.h"
#include "filterengine/poller/global_file_poller.h"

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
    factory.RegisterFilter<TFilter_FileWriter>("TFilter_FileWriter");
    factory.RegisterFilter<TFilter_SaveMetaData>("TFilter_SaveMetaData");
    factory.RegisterFilter<TFilter_AddMetaData>("TFilter_AddMetaData");
    factory.RegisterFilter<TFilter_LoadExtFlags>("TFilter_LoadExtFlags");
    factory.RegisterFilter<TFilter_DeleteExtInfos>("TFilter_DeleteExtInfos");
    factory.RegisterFilter<TFilter_ErrorHandler>("TFilter_ErrorHandler");
    factory.RegisterFilter<TFilter_GZip>("TFilter_GZip");
    factory.RegisterFilter<TFilter_GUnZip>("TFilter_GUnZip");
    factory.RegisterFilter<TFilter_ToEbcdic>("TFilter_ToEbcdic");
    factory.RegisterFilter<TFilter_ToANSI>("TFilter_ToANSI");
    factory.RegisterFilter<TFilter_InsertCRLF>("TFilter_InsertCRLF");
    factory.RegisterFilter<TFilter_FormatVtoCRLF>("TFilter_FormatVtoCRLF");
    factory.RegisterFilter<TFilter_CRLFtoFormatV>("TFilter_CRLFtoFormatV");
    factory.RegisterFilter<TFilter_ForEachFile>("TFilter_ForEachFile");
    factory.RegisterFilter<TFilter_FileCollector>("TFilter_FileCollector");
    factory.RegisterFilter<TFilter_UnTar>("TFilter_UnTar");
    factory.RegisterFilter<TFilter_RenameFile>("TFilter_RenameFile");
    factory.RegisterFilter<TFilter_MoveFile>("TFilter_MoveFile");
    factory.RegisterFilter<TFilter_FileHash>("TFilter_FileHash");
    factory.RegisterFilter<TFilter_FilePoller>("TFilter_FilePoller");
}

void RegisterModules(TGlobalFilePoller& poller, TFilterEngine& engine) {
    constexpr auto stage = TZazadiZAInitState::oisRegLoaded;
    OdetteInit().RegisterInitProc("FilePoller", stage, StartAndStop([&] { poller.Start(); }, [&] { poller.Stop(); }));
    OdetteInit().RegisterInitProc("FilterEngine", stage, StartAndStop([&] { engine.Start(); }, [&] { engine.Stop(); }),
                                  {"FilePoller"});
}

} // namespace

void RegisterFilterEngine(Services& services, const FilterEngineOptions& options) {
    services.Add<TExtFileInfo>();
    RegisterFilters(services.Add<TFilterFactory>());
    auto& poller = services.Add<TGlobalFilePoller>(options.scanInterval);
    RegisterModules(poller, services.Add<TFilterEngine>());
    // The engine's graphs use the poller to their end, but the poller's thread uses the engine.
    services.AtEnd([&poller] { poller.Stop(); });
}

} // namespace qx5
