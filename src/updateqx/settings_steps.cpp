#include "updateqx/settings_steps.h"

#include "common/oplog/sys_watch.h"
#include "common/registry.h"
#include "common/settings/ini_io_handler.h"
#include "common/settings/settings.h"
#include "common/settings/xml_io_handler.h"
#include "partners/oftp_partner_read.h"

namespace qx5 {
namespace {

constexpr std::string_view kSystemKey = "Software\\Velmora Software\\System";
constexpr std::string_view kProductKey = "Software\\Velmora Software\\Korvane";
constexpr std::string_view kTimestampsKey = "Software\\Velmora Software\\Korvane\\Timestamps";
constexpr std::string_view kGlobalVarsKey = "Software\\Velmora Software\\GlobalVars";
constexpr std::string_view kIncrementsKey = "Software\\Velmora Software\\Increments";

std::string Join(std::string_view key, std::string_view sub) {
    return std::string(key) + "\\" + std::string(sub);
}

std::optional<std::int64_t> ReadInteger(std::string_view key, std::string_view name) {
    const auto value = Registry().Read(key, name);
    if (!value)
        return std::nullopt;
    if (const auto* whole = std::get_if<std::int64_t>(&*value))
        return *whole;
    if (const auto* real = std::get_if<double>(&*value))
        return static_cast<std::int64_t>(*real);
    return std::nullopt;
}

std::optional<double> ReadFloat(std::string_view key, std::string_view name) {
    const auto value = Registry().Read(key, name);
    if (!value)
        return std::nullopt;
    if (const auto* real = std::get_if<double>(&*value))
        return *real;
    if (const auto* whole = std::get_if<std::int64_t>(&*value))
        return static_cast<double>(*whole);
    return std::nullopt;
}

void CopyTimestamps() {
    const auto names = Registry().ValueNames(kTimestampsKey);
    for (const std::string& name : names)
        if (const auto value = ReadFloat(kTimestampsKey, name))
            Settings().SetGlobalSetting("System|Timestamps|" + TSettingsManager::PrepStr(name, true), *value);
    if (!names.empty())
        SysWatch().Status(Format(TrUpdater("%d timestamps copied"), names.size()));
}

/// Texts, whole numbers and floating-point numbers, each as the type that it has.
void CopyGlobalVars() {
    const auto names = Registry().ValueNames(kGlobalVarsKey);
    for (const std::string& name : names) {
        const auto value = Registry().Read(kGlobalVarsKey, name);
        if (!value)
            continue;
        std::visit([&](const auto& stored) { Settings().SetGlobalSetting("System|GlobalVars|" + name, stored); },
                   *value);
    }
    if (!names.empty())
        SysWatch().Status(Format(TrUpdater("%d GlobalVars copied"), names.size()));
}

/// The lines "ISDN1", "ISDN2" ... as long as each has a number.
void CopyIsdnLines() {
    constexpr std::string_view kBooleans[] = {"Active", "Default"};
    constexpr std::string_view kIntegers[] = {"Priority", "MaxChannel", "ReservedIn", "ReservedOut"};
    int lines = 0;
    for (int line = 1;; ++line) {
        const std::string prefix = "ISDN" + std::to_string(line);
        const auto number = Registry().Read(kProductKey, prefix + "Number");
        if (!number)
            break;
        ++lines;
        for (const std::string_view name : kBooleans)
            if (const auto value = ReadInteger(kProductKey, prefix + std::string(name)))
                Settings().SetGlobalSetting(Format("System|%s|%s", prefix, name), *value != 0);
        for (const std::string_view name : kIntegers)
            if (const auto value = ReadInteger(kProductKey, prefix + std::string(name)))
                Settings().SetGlobalSetting(Format("System|%s|%s", prefix, name), *value);
        std::visit(
            [&](const auto& stored) {
                using T = std::decay_t<decltype(stored)>;
                if constexpr (std::is_same_v<T, std::string>)
                    Settings().SetGlobalSetting(Format("System|%s|Number", prefix), stored);
                else
                    Settings().SetGlobalSetting(Format("System|%s|Number", prefix), std::to_string(stored));
            },
            *number);
    }
    if (lines > 0)
        SysWatch().Status(Format(TrUpdater("Settings for %d ISDN controller(s) copied"), lines));
}

int CopyIncrementValues(std::string_view key, std::initializer_list<std::string_view> pathParts) {
    int count = 0;
    for (const std::string& name : Registry().ValueNames(key))
        if (const auto value = ReadInteger(key, name)) {
            std::vector<std::string_view> parts{"Increments"};
            parts.insert(parts.end(), pathParts);
            parts.push_back(name);
            std::string path;
            for (const std::string_view part : parts)
                path += (path.empty() ? "" : "|") + TSettingsManager::PrepStr(part, true);
            Settings().SetSetting(path, *value);
            ++count;
        }
    return count;
}

} // namespace

void TIncrementsUpdate::Execute() {
    Settings().DefIOHandler<TXMLIOHandler>("Increments|*", ";$EDI$\\increments.dat;");
    if (!TOFTPPartnerBase::DBExists())
        return; // nobody to re-key
    TOFTPPartnerRead partners;
    if (partners.GetSetCount() == 0)
        return;
    int count = 0;
    for (bool more = partners.GetFirstSet(); more; more = partners.GetNextSet()) {
        const std::string byName = TSettingsManager::BuildPath({"Increments", partners.GetName(), "receive"}, true);
        const std::int64_t value = Settings().GetGlobalDef(byName, std::int64_t{0});
        Settings().DeleteSetting(byName);
        if (value > 0) {
            Settings().SetSetting(TSettingsManager::BuildPath({"Increments", partners.GetKeyCode(), "receive"}, true),
                                  value);
            ++count;
        }
    }
    SysWatch().Status(Format(TrUpdater("%d increments updated."), count));
}

void TRegistryToFiles::Execute() {
    CopyRegistryValues();
    CopyRegistryIncrements();
}

void TRegistryToFiles::CopyRegistryValues() {
    const auto operation = SysWatch().BeginOperation("COPYREG");
    SysWatch().Status(TrUpdater("Copying registry values to files..."));
    if (const auto gpid = ReadInteger(kSystemKey, "LastGPID")) {
        Settings().SetGlobalSetting("System|SysWatch|LastGPID", *gpid);
        SysWatch().Status(TrUpdater("LastGPID copied"));
    }
    if (const auto controller = ReadInteger(kProductKey, "ISDNController")) {
        Settings().SetGlobalSetting("System|Prefs|ISDNController", *controller);
        SysWatch().Status(TrUpdater("ISDNController copied"));
    }
    CopyTimestamps();
    CopyGlobalVars();
    CopyIsdnLines();
}

void TRegistryToFiles::CopyRegistryIncrements() {
    const auto operation = SysWatch().BeginOperation("COPYINCR");
    Settings().DefIOHandler<TXMLIOHandler>("Increments|*", ";$DICT$\\increments.dat;");
    if (!Registry().KeyExists(kIncrementsKey))
        return;
    int count = 0;
    for (const std::string& sub : Registry().SubKeys(kIncrementsKey)) {
        const std::string key = Join(kIncrementsKey, sub);
        count += CopyIncrementValues(key, {sub});
        for (const std::string& subSub : Registry().SubKeys(key))
            count += CopyIncrementValues(Join(key, subSub), {sub, subSub});
    }
    SysWatch().Status(Format(TrUpdater("%d increments moved from registry to increments.dat"), count));
}

} // namespace qx5
