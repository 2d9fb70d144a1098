/*
 * Takes the options that programs share off the command line and sets up the common services from
 * them. TakeCommonOptions comes first, because its base path decides where TDirManager places the
 * data. RegisterCommon then adds the services in an order that matters, since some steps already
 * use services added a few lines earlier. The settings manager gets its storage for each standard
 * area and its first declared settings on the way.
 */
#include "common/startup/register_common.h"

#include "common/backup/backup_manager.h"
#include "common/dialogs/my_windows.h"
#include "common/events/odette_interface.h"
#include "common/folders/dir_manager.h"
#include "common/global_lock.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "common/registry.h"
#include "common/screens/screen_direct.h"
#include "common/secure/secure_io_handler.h"
#include "common/secure/secure_storage.h"
#include "common/settings/general_settings.h"
#include "common/settings/gpid_counter.h"
#include "common/settings/registry_io_handler.h"
#include "common/settings/settings.h"
#include "common/settings/xml_io_handler.h"
#include "common/startup/odette_init.h"
#include "common/trace/debug_log.h"
#include "common/trace/debug_manager.h"
#include "foundation/db/db_manager.h"
#include "foundation/register.h"

namespace qx5 {
namespace {

// The first element of a setting's path is its area, and each area here has its own kind of
// storage. The increments file name reaches FileOf, which accepts it with or without semicolons.
void BindStandardAreas(TSettingsManager& settings) {
    settings.DefIOHandler<TIniFileIOHandler>("Odette|*", kOdetteIniFile);
    settings.DefIOHandler<TIniFileIOHandler>("EDI|*", kEdiIniFile);
    settings.DefIOHandler<TMemIniFileIOHandler>("System|*", kSystemIniFile);
    settings.DefIOHandler<TSecureIOHandler>("Secure|*", kSecureFile);
    settings.DefIOHandler<TXMLIOHandler>("Increments|*", kIncrementsFile);
    settings.DefIOHandler<TRegistryIOHandler>("GUI|*", Format("%s;GUI|", kRegistryRoot));
}

/// The base folders are shown to the operator, so their defaults are declared without placeholders.
void DeclareGeneralSettings(TSettingsManager& settings) {
    // Decoding happens now, so the folder manager must already know the base path.
    for (const auto& folder : {kBaseIn, kBaseOut})
        settings.DefSetting(folder.path, folder.mode, DirMan().Decode(folder.defaultValue).native());
    settings.DefSetting(kSysWatchDebug);
}

} // namespace

CommonOptions TakeCommonOptions(std::vector<std::string>& arguments) {
    CommonOptions options;
    std::vector<std::string> others;
    for (auto argument = arguments.begin(); argument != arguments.end(); ++argument) {
        if (SameText(*argument, "-basepath")) {
            // Moves on to the value before testing it, so any text that is not empty is taken,
            // even one that begins with "-". If the option is repeated, the last folder wins.
            if (++argument == arguments.end() || argument->empty())
                throw Exception(TrCommon("-basepath needs a folder as the next argument."));
            options.basePath = *argument;
        } else if (SameText(*argument, "-DEBUG")) {
            options.debug = true;
        } else {
            others.push_back(*argument);
        }
    }
    // Replaced only at the end: when a missing folder throws, the caller's arguments are
    // unchanged. What remains is in its old order, without the shared options.
    arguments = std::move(others);
    return options;
}

// The debug log below also reads programName, which TakeCommonOptions does not set, so the caller
// has to.
void RegisterCommon(Services& services, const CommonOptions& options) {
    RegisterFoundation(services);
    RegisterDataBase(services);
    services.Add<GlobalResourcesLock>();
    services.Add<TDirManager>(options.basePath);
    // DirMan() is used from here on and needs the TDirManager added just above.
    services.Add<RegistryFile>(DirMan().Decode(kRegistryFile));
    DirMan().SetRootKey(Format("%s\\Paths", kRegistryRoot));
    services.Add<TSystemWatchEx>();
    services.Add<TSecureStorageManager>();
    services.Add<TSettingsManager>();
    // Both calls work on the settings manager added just before, and the second also decodes
    // folders through DirMan().
    BindStandardAreas(Settings());
    DeclareGeneralSettings(Settings());
    services.Adopt<IGPIDSource>(std::make_unique<GPIDCounter>());
    services.Add<DebugLog>(options.programName, options.debug);
    services.Add<TQX5Partners>();
    services.Add<TOdetteInterface>();
    services.Add<TDebugManager>();
    services.Add<TScreenDirect>();
    services.Add<TMyWindows>();
    // OdetteInit() looks this service up, so modules can be registered only after this line.
    services.Add<TOdetteInit>();
    services.Add<TBackupManager>();
}

} // namespace qx5
