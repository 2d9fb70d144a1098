#include "eps/eps_module.h"

#include "common/backup/backup_manager.h"
#include "common/errors/fault_report.h"
#include "common/folders/dir_manager.h"
#include "common/oplog/protocol_patterns.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "eps/eps_filters.h"
#include "eps/eps_settings.h"
#include "filterengine/model/filter_factory.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/services.h"

namespace qx5 {
namespace {

bool CreateTables() {
    const Path scriptTable = DirMan().Decode(kBatchTable);
    try {
        ForceDirectories(scriptTable.parent_path());
    } catch (const EOSError& e) {
        SysWatch().Error(Format(Tr("Error creating database \"%s\": %s"), scriptTable.native(), e.what()));
        return false;
    }
    const auto create = [](std::string_view table, void (*make)()) {
        try {
            make();
            return true;
        } catch (const std::exception& e) {
            SysWatch().Error(Format(Tr("Error creating database \"%s\": [%s] %s"), DirMan().Decode(table).native(),
                                    GradeTag(e), e.what()));
            return false;
        }
    };
    return create(kBatchTable, &TBatchManager::NewDatabase) && create(kEPSPartnerTable, &TEPSPartnerRead::NewDatabase);
}

} // namespace

bool EpsModule::Start() {
    if (!CreateTables())
        return false;
    try {
        Settings().DefSetting(kEPSTimeout);
        executor_ = std::make_unique<TBatchExecutor>();
        timer_ = std::make_unique<TBatchTimer>(*executor_);
        timer_->SetEnabled(true);
        Partners().RegisterPartnerDB<TEPSPartnerRead, TEPSPartnerEdit>();
        Backup().RegisterDataBase(std::string(kBatchTable));
        Backup().RegisterDataBase(std::string(kEPSPartnerTable));
        if (auto* patterns = FindService<IProtocolPatterns>())
            patterns->AddPattern("*|EPS*");
    } catch (const std::exception& e) {
        SysWatch().Error(e.what());
        Stop();
        return false;
    }
    return true;
}

void EpsModule::Stop() {
    timer_.reset();
    executor_.reset();
}

void RegisterEps(Services& services) {
    auto& module = services.Add<EpsModule>();
    FilterFactory().RegisterFilter<TFilter_EPSExecutor>("TFilter_EPSExecutor");
    FilterFactory().RegisterFilter<TFilter_EPSEDI>("TFilter_EPSEDI");
    OdetteInit().RegisterInitProc(
        "EPScripting", TZazadiZAInitState::oisRegLoaded,
        [&module](InitMode mode) {
            switch (mode) {
            case InitMode::INITMODE_CANINIT: return true;
            case InitMode::INITMODE_INIT: return module.Start();
            case InitMode::INITMODE_FINALIZE: module.Stop(); return true;
            }
            return true;
        },
        {"EDI"}, TZazadiZAInitState::oisCloseMain);
}

} // namespace qx5
