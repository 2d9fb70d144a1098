#pragma once

#include <string>
#include <vector>

namespace qx5::oftp {

class TCapiInfo;

/// How the program uses each ISDN controller that CAPI reports: whether it is used, which one is the default, how many
/// of its B channels, kept for which direction, in which order outgoing calls try them, and its own number (MSN).
/// The setters keep the rules: exactly one default controller, which is active with a channel at least; the
/// priorities a permutation of 1 to `FCount`; reservations within the usable channels.
/// Controllers are numbered from 1; a number outside 1 to `FCount` reads as an unused controller and is not set.
class TISDNController {
public:
    /// One entry per controller with `hardwareChannels[i - 1]` B channels, then the stored settings applied.
    explicit TISDNController(const std::vector<int>& hardwareChannels);
    /// The controllers of `CapiInfo`.
    explicit TISDNController(const TCapiInfo& capi);
    virtual ~TISDNController() = default;

    int FCount() const { return static_cast<int>(controllers_.size()); }
    /// Every controller's settings were read, and every active one has a number.
    bool bLoadedFromReg() const { return loadedFromReg_; }

    bool GetActive(int i) const { return At(i).active; }
    void SetActive(int i, bool value);
    bool GetDefault(int i) const { return At(i).isDefault; }
    void SetDefault(int i, bool value);
    int GetMaxChannel(int i) const { return At(i).channels; }
    void SetMaxChannel(int i, int value);
    int GetReservedIn(int i) const { return At(i).reservedIn; }
    void SetReservedIn(int i, int value);
    int GetReservedOut(int i) const { return At(i).reservedOut; }
    void SetReservedOut(int i, int value);
    int GetPriority(int i) const { return At(i).priority; }
    void SetPriority(int i, int value);
    const std::string& GetNumber(int i) const { return At(i).number; }
    /// The number with which the controller dials and listens: empty for "n/a".
    std::string GetDialNumber(int i) const;
    void SetNumber(int i, const std::string& value);

    /// The controller with priority `p`; 0 for none.
    int FindByPriority(int p) const;
    /// The first controller marked default; 1 when none is.
    int DefaultController() const;

protected:
    struct TController {
        bool active = false;
        bool isDefault = false;
        int channels = 0;
        int hardwareChannels = 0;
        std::string number;
        int priority = 0;
        int reservedIn = 0;
        int reservedOut = 0;
        int controllerNumber = 0;
    };
    const TController& At(int i) const;
    TController& At(int i);

private:
    void Load();
    bool LoadController(int i);
    void ReorderByActive();

    TController* Find(int i);

    std::vector<TController> controllers_; ///< controller i at i - 1
    bool loadedFromReg_ = false;
};

/// What the ISDN option page edits: the controllers with their stored settings, and the writing of them.
class TISDNContRegistry : public TISDNController {
public:
    using TISDNController::TISDNController;
    /// The B channels that CAPI reports for controller `index`.
    int GetPhysicalMax(int index) const { return At(index).hardwareChannels; }
    /// Writes the seven settings of every controller.
    void Save() const;
};

/// The setting of controller `i`: "System|ISDN<i>|<item>".
std::string ControllerSettingPath(int i, std::string_view item);

/// The controller settings that the ISDN handlers read; null on a machine without CAPI or with one controller.
TISDNController* ISDNManager();

} // namespace qx5::oftp
