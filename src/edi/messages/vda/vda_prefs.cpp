/*
 * Keeps our own addresses in memory and in numbered settings sections. The accessors take the lock
 * and reach the list through Loaded() or At(), which fetch it at first use. An empty list stands
 * for "not loaded", so a loaded one holds at least one address. Changes stay in memory until
 * Save() or the destructor writes them.
 */
#include "edi/messages/vda/vda_prefs.h"

#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "platform/services.h"

#include <algorithm>
#include <utility>

namespace qx5 {
namespace {

using Address = TVDAPrefs_Adress;

constexpr std::pair<const char*, std::string Address::*> kTexts[] = {
    {"Name1", &Address::name1}, {"Name2", &Address::name2},       {"Str", &Address::str}, {"PlzOrt", &Address::plzOrt},
    {"Extra", &Address::extra}, {"AdrShort", &Address::adrShort}, {"Fax", &Address::fax}};

std::string Section(std::size_t index) {
    return index == 0 ? "EDI|Info" : Format("EDI|Info%d", index);
}

Address ReadAddress(std::size_t index) {
    const std::string prefix = Section(index) + '|';
    Address address;
    for (const auto& [key, member] : kTexts)
        address.*member = Settings().GetGlobalDef(prefix + key, "");
    // The first address is called "Default" whatever is stored, which is why WriteAddress leaves
    // its ID out.
    address.id = index == 0 ? "Default" : Settings().GetGlobalDef(prefix + "ID", Format("Identity%d", index));
    address.idNum = Settings().GetGlobalDef(prefix + "IDNum", 0);
    return address;
}

void WriteAddress(std::vector<SettingChange>& changes, std::size_t index, const Address& address) {
    const std::string prefix = Section(index) + '|';
    for (const auto& [key, member] : kTexts)
        changes.push_back({prefix + key, address.*member});
    if (index > 0)
        changes.push_back({prefix + "ID", address.id});
    changes.push_back({prefix + "IDNum", address.idNum});
}

bool IsStored(std::size_t index) {
    return !Settings().GetValues(Section(index)).empty();
}

} // namespace

TVDAPrefs::~TVDAPrefs() {
    try {
        if (changed_)
            Save();
    } catch (const std::exception& error) {
        SysWatch().Warning(error.what());
    }
}

void TVDAPrefs::Load() {
    const std::lock_guard lock(mutex_);
    LoadLocked();
}

// A std::mutex must not be locked twice by one thread, so methods that hold it come here instead
// of calling Load().
void TVDAPrefs::LoadLocked() {
    adrs_ = {ReadAddress(0)};
    // The first section without values ends the list, so the numbering must have no gap. Address 0
    // is read even if nothing is stored.
    while (IsStored(adrs_.size()))
        adrs_.push_back(ReadAddress(adrs_.size()));
    changed_ = false;
}

void TVDAPrefs::Save() {
    const std::lock_guard lock(mutex_);
    std::vector<SettingChange> changes;
    std::size_t index = 0;
    for (const Address& address : Loaded())
        WriteAddress(changes, index++, address);
    // If one of three addresses was deleted, index is now 2, and the keys still stored under
    // "EDI|Info2" get blank values, or the next load would bring an old entry back.
    for (; IsStored(index); ++index)
        for (const auto& [key, value] : Settings().GetValues(Section(index)))
            changes.push_back({Section(index) + '|' + key, {}});
    Settings().Write(std::move(changes));
    // Reached only when the write did not throw; otherwise the changes still count as unsaved.
    changed_ = false;
}

int TVDAPrefs::GetAdrCount() {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(Loaded().size());
}

Address TVDAPrefs::GetAdr(int index) {
    const std::lock_guard lock(mutex_);
    return *At(index);
}

void TVDAPrefs::SetAdr(int index, Address value) {
    const std::lock_guard lock(mutex_);
    *At(index) = std::move(value);
    changed_ = true;
}

void TVDAPrefs::DeleteAdr(int index) {
    const std::lock_guard lock(mutex_);
    // Without any entry the list would count as not loaded, and the stored addresses would return.
    if (Loaded().size() == 1)
        throw Exception(TrEdi("At least one address is required!"));
    adrs_.erase(At(index));
    changed_ = true;
}

int TVDAPrefs::AddAdr() {
    const std::lock_guard lock(mutex_);
    // Numbers 0, 4 and 2 give 5; if none is above 0, the new one is 1.
    const int highest = std::ranges::max_element(Loaded(), {}, &Address::idNum)->idNum;
    adrs_.push_back({.idNum = std::max(highest, 0) + 1});
    changed_ = true;
    return static_cast<int>(adrs_.size()) - 1;
}

std::vector<Address>& TVDAPrefs::Loaded() {
    if (adrs_.empty())
        LoadLocked();
    return adrs_;
}

std::vector<Address>::iterator TVDAPrefs::At(int index) {
    if (index < 0 || index >= static_cast<int>(Loaded().size()))
        throw Exception(TrEdi("Selected identity does not exist"));
    return adrs_.begin() + index;
}

TVDAPrefs& VDAPrf() {
    return Service<TVDAPrefs>();
}

} // namespace qx5
