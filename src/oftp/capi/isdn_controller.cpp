/*
 * Keeps one entry per ISDN controller and changes it through setters that also adjust the other
 * entries where a rule spans them. Construction fills the entries from the hardware channel counts
 * with usable defaults, then replays the stored settings through those same setters, so loaded
 * values pass the same checks as edited ones. Readers go through a bounds-checked lookup, while
 * `Save` writes the seven items per controller under the paths that loading reads.
 */
#include "oftp/capi/isdn_controller.h"

#include "common/settings/settings.h"
#include "oftp/capi/capi_info.h"
#include "oftp/capi/isdn_settings.h"
#include "platform/services.h"

#include <algorithm>
#include <optional>

namespace qx5::oftp {

namespace {

// Asks CAPI for controllers 1 to `MaxController`, so the count for controller i lands at index i -
// 1, as the delegated constructor expects.
std::vector<int> ChannelsOf(const TCapiInfo& capi) {
    std::vector<int> channels;
    for (int i = 1; i <= capi.MaxController(); ++i)
        channels.push_back(capi.GetProfile(i).numBChannels);
    return channels;
}

/// A stored value; none when it was never written.
template <typename T>
std::optional<T> Stored(int i, std::string_view item) {
    const std::string path = ControllerSettingPath(i, item);
    // Existence is tested first because the fallback `T{}` looks like a real value: a stored
    // `false` or 0 must count as read, a missing one must end the loading.
    if (!Settings().ValueExists(path))
        return std::nullopt;
    return Settings().GetGlobalDef(path, T{});
}

} // namespace

std::string ControllerSettingPath(int i, std::string_view item) {
    return "System|ISDN" + std::to_string(i) + "|" + std::string(item);
}

TISDNController::TISDNController(const std::vector<int>& hardwareChannels) {
    for (std::size_t j = 0; j < hardwareChannels.size(); ++j) {
        const int number = static_cast<int>(j) + 1;
        // A negative count becomes 0, which also keeps the bounds of the clamp in `SetMaxChannel`
        // in order.
        const int channels = std::max(0, hardwareChannels[j]);
        // Until settings are applied, controller 1 is the active default and priorities equal the
        // controller numbers, so they start out as a permutation.
        controllers_.push_back({.active = number == 1,
                                .isDefault = number == 1,
                                .channels = channels,
                                .hardwareChannels = channels,
                                .priority = number,
                                .controllerNumber = number});
    }
    // Comes after the loop because the setters change other entries too and clamp priorities to
    // the final `FCount`.
    Load();
}

TISDNController::TISDNController(const TCapiInfo& capi) : TISDNController(ChannelsOf(capi)) {}

void TISDNController::Load() {
    if (controllers_.empty())
        return;
    loadedFromReg_ = true;
    for (int i = 1; i <= FCount(); ++i) {
        // Called before the flag is combined, so a controller that fails does not keep the later
        // ones from being loaded.
        const bool read = LoadController(i);
        loadedFromReg_ = loadedFromReg_ && read && (!GetActive(i) || !GetNumber(i).empty());
    }
}

// False means an item was missing; the items applied before it stay in force and the rest keep
// their present values. `MaxChannel` has to precede the reservations, which are checked against
// the usable channels.
bool TISDNController::LoadController(int i) {
    // Applied one after the other through the setters, which keep the rules; the first missing one ends it.
    const auto active = Stored<bool>(i, "Active");
    if (!active)
        return false;
    SetActive(i, *active);
    const auto isDefault = Stored<bool>(i, "Default");
    if (!isDefault)
        return false;
    SetDefault(i, *isDefault);
    const auto priority = Stored<int>(i, "Priority");
    if (!priority)
        return false;
    SetPriority(i, *priority);
    const auto channels = Stored<int>(i, "MaxChannel");
    if (!channels)
        return false;
    SetMaxChannel(i, *channels);
    const auto reservedIn = Stored<int>(i, "ReservedIn");
    if (!reservedIn)
        return false;
    SetReservedIn(i, *reservedIn);
    const auto reservedOut = Stored<int>(i, "ReservedOut");
    if (!reservedOut)
        return false;
    SetReservedOut(i, *reservedOut);
    const auto number = Stored<std::string>(i, "Number");
    if (!number)
        return false;
    SetNumber(i, *number);
    return true;
}

const TISDNController::TController& TISDNController::At(int i) const {
    // Static because the getters hand out references into it, for instance `GetNumber` for
    // controller 0.
    static const TController none;
    return i >= 1 && i <= FCount() ? controllers_[static_cast<std::size_t>(i - 1)] : none;
}

// Unlike the const overload, this one throws `std::out_of_range` for a bad number; i = 0 turns
// into a huge index that `at` rejects.
TISDNController::TController& TISDNController::At(int i) {
    return controllers_.at(static_cast<std::size_t>(i - 1));
}

TISDNController::TController* TISDNController::Find(int i) {
    return i >= 1 && i <= FCount() ? &controllers_[static_cast<std::size_t>(i - 1)] : nullptr;
}

void TISDNController::SetActive(int i, bool value) {
    TController* c = Find(i);
    if (!c || c->active == value)
        return;
    c->active = value;
    ReorderByActive();
}

// Renumbers all priorities from 1 with the active controllers first, each group keeping its order.
// With controllers 1 and 2 of four active and priorities 1, 2, 3, 4, activating controller 4 gives
// it priority 3 and moves controller 3 to 4.
void TISDNController::ReorderByActive() {
    std::vector<TController*> byPriority;
    for (auto& c : controllers_)
        byPriority.push_back(&c);
    // Pointers are sorted, not the entries, since an entry's position in `controllers_` is its
    // controller number.
    std::ranges::stable_sort(byPriority, {}, [](const TController* c) { return c->priority; });
    std::ranges::stable_partition(byPriority, [](const TController* c) { return c->active; });
    int priority = 0;
    for (TController* c : byPriority)
        c->priority = ++priority;
}

void TISDNController::SetDefault(int i, bool value) {
    TController* c = Find(i);
    if (!c || c->isDefault == value)
        return;
    if (value) {
        // All marks are cleared before the new one is set, so the former default loses its mark
        // without being looked up.
        for (auto& other : controllers_)
            other.isDefault = false;
        c->isDefault = true;
        SetActive(i, true);
        if (c->channels == 0)
            c->channels = 1;
        return;
    }
    // The default cannot just be dropped, so it passes to controller 1, or to 2 when controller 1
    // gives it up. A sole controller is its own successor and stays default.
    const int successor = i == 1 && FCount() > 1 ? 2 : 1;
    if (successor != i)
        SetDefault(successor, true);
}

void TISDNController::SetMaxChannel(int i, int value) {
    TController* c = Find(i);
    if (!c)
        return;
    // Out-of-range values are clamped, not refused: with 30 hardware channels, 40 becomes 30 and
    // -1 becomes 0.
    c->channels = std::clamp(value, 0, c->hardwareChannels);
    if (c->channels < c->reservedIn)
        c->reservedIn = c->channels;
    else if (c->channels < c->reservedIn + c->reservedOut)
        c->reservedOut = c->channels - c->reservedIn;
}

void TISDNController::SetReservedIn(int i, int value) {
    TController* c = Find(i);
    // A value outside the usable channels is ignored, so a stored reservation that no longer fits
    // leaves the present one.
    if (!c || value == c->reservedIn || value < 0 || value > c->channels)
        return;
    c->reservedIn = value;
    // The direction set last wins and the other gives way: with 30 channels and 10 reserved out,
    // reserving 25 in cuts out to 5.
    if (c->channels < c->reservedIn + c->reservedOut)
        c->reservedOut = c->channels - c->reservedIn;
}

void TISDNController::SetReservedOut(int i, int value) {
    TController* c = Find(i);
    if (!c || value == c->reservedOut || value < 0 || value > c->channels)
        return;
    c->reservedOut = value;
    if (c->channels < c->reservedIn + c->reservedOut)
        c->reservedIn = c->channels - c->reservedOut;
}

// Moves the controller to the wanted place and shifts those between by one. From priorities 1, 2,
// 3, 4, setting controller 4 to 2 gives 1, 3, 4, 2; setting controller 1 to 3 instead gives 3, 1,
// 2, 4.
void TISDNController::SetPriority(int i, int value) {
    TController* c = Find(i);
    if (!c)
        return;
    // Kept within 1 to FCount, so that the priorities stay a permutation whatever was stored.
    value = std::clamp(value, 1, FCount());
    const int current = c->priority;
    for (auto& other : controllers_) {
        if (&other == c)
            continue;
        if (value < current && other.priority >= value && other.priority < current)
            ++other.priority;
        else if (value > current && other.priority > current && other.priority <= value)
            --other.priority;
    }
    c->priority = value;
}

void TISDNController::SetNumber(int i, const std::string& value) {
    if (TController* c = Find(i))
        c->number = value;
}

// `GetNumber` keeps the stored text, so "n/a" satisfies the number check in `Load` yet yields
// nothing to dial.
std::string TISDNController::GetDialNumber(int i) const {
    return DialableNumber(GetNumber(i));
}

int TISDNController::FindByPriority(int p) const {
    const auto found = std::ranges::find(controllers_, p, &TController::priority);
    return found == controllers_.end() ? 0 : found->controllerNumber;
}

int TISDNController::DefaultController() const {
    const auto found = std::ranges::find_if(controllers_, &TController::isDefault);
    return found == controllers_.end() ? 1 : found->controllerNumber;
}

// Item names must match those in `LoadController`, where one missing item ends the reading. The
// hardware count is left out, as it comes from the constructor's argument at each start.
void TISDNContRegistry::Save() const {
    std::vector<SettingChange> changes;
    for (int i = 1; i <= FCount(); ++i) {
        const TController& c = At(i);
        changes.push_back({ControllerSettingPath(i, "Active"), c.active, TSettingMode::smGlobal});
        changes.push_back({ControllerSettingPath(i, "Default"), c.isDefault, TSettingMode::smGlobal});
        changes.push_back({ControllerSettingPath(i, "Priority"), c.priority, TSettingMode::smGlobal});
        changes.push_back({ControllerSettingPath(i, "MaxChannel"), c.channels, TSettingMode::smGlobal});
        changes.push_back({ControllerSettingPath(i, "ReservedIn"), c.reservedIn, TSettingMode::smGlobal});
        changes.push_back({ControllerSettingPath(i, "ReservedOut"), c.reservedOut, TSettingMode::smGlobal});
        changes.push_back({ControllerSettingPath(i, "Number"), c.number, TSettingMode::smGlobal});
    }
    Settings().Write(std::move(changes));
}

TISDNController* ISDNManager() {
    return FindService<TISDNController>();
}

} // namespace qx5::oftp
