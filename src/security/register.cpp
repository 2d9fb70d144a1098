/*
 * Ties the certificate database to the program's start-up, backup and filter services. One module
 * object in the service container loads the database in the first start-up step, starts its trust
 * lists in the second and saves it when the first is finalized. Other code reaches the database
 * through lookup functions that read an atomic pointer, which is set only between a successful
 * start and the stop. Outside that span they give null or throw.
 */
#include "security/register.h"

#include "common/backup/backup_manager.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "filterengine/model/filter_factory.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_paths.h"
#include "security/certdb/security_db_import.h"
#include "security/filters/cms_compressor.h"
#include "security/filters/security_filters.h"
#include "security/validation/security_settings.h"

namespace qx5 {
namespace {

/// Runs the certificate database. The object outlives the module's stop, for threads that still hold it.
class SecurityModule {
public:
    TCertDB* Database() const { return running_; }

    // Returns false when the load fails; the members then stay unset, so `Activate` and `Stop` do
    // nothing.
    bool Start() {
        for (const Setting<bool>& setting :
             {kUseWinStore, kMandatoryRevocationCheck, kUseTSL, kOdetteTSLUnsecure, kUseQX5Store})
            Settings().DefSetting(setting);
        std::unique_ptr<TCertDB> database;
        try {
            database = std::make_unique<TCertDB>();
            database->LoadFromFile();
        } catch (const EDamagedStateFile& error) {
            OdetteInit().ReportDamagedStateFile(error.File(), error.what());
            return false;
        } catch (const Exception& error) {
            SysWatch().ErrorFmt(Tr("Error loading certificate database: %s"), error.what());
            return false;
        }
        database->Trust().UpdateValidator();
        database_ = std::move(database);
        // Published only now, so that no other thread finds the database before its validator is
        // up to date.
        running_ = database_.get();
        RegisterBackups();
        return true;
    }

    void Activate() {
        if (!running_)
            return;
        UpdateFromSecurityDB(*database_);
        // Subscribed before `Activate`, so that lists that finish during that call are not missed.
        initFinished_ = database_->Trust().AddFullyInitializedHandler([] { OdetteInit().DoSecurityInitFinished(); });
        database_->Trust().Activate();
    }

    void Stop() {
        // The exchange lets one call through and makes lookups return null before the lists go and
        // the file is written.
        if (!running_.exchange(nullptr))
            return;
        database_->Trust().DestroyTSLList();
        database_->SaveToFile();
    }

    // The body runs before the members are destroyed, so the database still exists here. Without a
    // successful start no hooks were registered.
    ~SecurityModule() {
        if (TBackupManager* backup = FindService<TBackupManager>(); backup && database_)
            backup->Finalize(); // its hooks use the database
    }

private:
    void RegisterBackups() const {
        std::vector<std::string> files;
        for (const auto file :
             {kCertDBFile, kOwnCertificatesFile, kPartnerCertificatesFile, kDefaultStoreFile, kUserStoreFile})
            files.emplace_back(file);
        // The hooks hold a bare pointer, which stays valid after `Stop` because that does not
        // reset `database_`.
        TCertDB* database = database_.get();
        Backup().RegisterFiles(files, TBackupType::btAll,
                               {[database] { database->StartBackup(); }, [database] { database->EndBackup(); }});
        Backup().RegisterDirectory(std::string(kCertFolder), "*.cer");
        for (const auto folder : {kTSLFolder, kOwnCertFolder, kPartnerCertFolder})
            Backup().RegisterDirectory(std::string(folder), "*");
    }

    std::unique_ptr<TCertDB> database_;
    std::atomic<TCertDB*> running_ = nullptr;
    // Declared after `database_`, so it is destroyed first, while the object it subscribed to
    // still exists.
    Subscription initFinished_;
};

void RegisterModules(SecurityModule& module) {
    using enum TZazadiZAInitState;
    // Only the init mode can fail: finalizing and other modes return true.
    const auto database = [&module](InitMode mode) {
        if (mode == InitMode::INITMODE_FINALIZE)
            module.Stop();
        return mode != InitMode::INITMODE_INIT || module.Start();
    };
    OdetteInit().RegisterInitProc("SECURITY1", oisBeforeRegLoaded, database, {"PROXY"}, oisDestroyMain, true);
    OdetteInit().RegisterInitProc("SECURITY2", oisShowMain, StartAndStop([&module] { module.Activate(); }),
                                  {"STATUSGUI", "EDIGUI", "MANAGER"});
}

void RegisterFilters(TFilterFactory& factory) {
    factory.RegisterFilter<TFilter_EnCrypt>("TFilter_EnCrypt");
    factory.RegisterFilter<TFilter_DeCrypt>("TFilter_DeCrypt");
    factory.RegisterFilter<TFilter_Sign>("TFilter_Sign");
    factory.RegisterFilter<TFilter_Verify>("TFilter_Verify");
}

} // namespace

void RegisterSecurity(Services& services) {
    RegisterCmsCompressor(services);
    RegisterModules(services.Add<SecurityModule>());
    if (TFilterFactory* factory = FindService<TFilterFactory>())
        RegisterFilters(*factory);
}

TCertDB* FindCertDB() {
    const SecurityModule* module = FindService<SecurityModule>();
    return module ? module->Database() : nullptr;
}

// Also false when no database is running, so false does not prove that the lists are ready.
bool TrustListsArePending() {
    const TCertDB* database = FindCertDB();
    return database && !database->Trust().GetInitialized();
}

TCertDB& CertDB() {
    if (TCertDB* database = FindCertDB())
        return *database;
    throw Exception(Tr("The certificate database is not running."));
}

} // namespace qx5
