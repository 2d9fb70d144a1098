#pragma once

#include "common/events/odette_interface.h"
#include "common/settings/setting.h"
#include "engdat/engdat_forward.h"
#include "platform/path.h"

#include <functional>
#include <string>
#include <vector>

// Received ENGDAT packages, picked up at the end of each connection: ENGPART sheets are kept per partner, other
// packages sorted into the folders of the sorting rules. Runs without a display.

namespace qx5 {

/// Whether received packages are picked up. The option page shows it ticked until it is stored, and so it is.
inline constexpr Setting<bool> kEngpartSearch{"Odette|General|EngpartSearch", true};
/// Whether every file extracted from a received package is decompressed, whatever its description says.
inline constexpr Setting<bool> kEngDatAlwaysGzip{"Odette|General|EngDatAlwaysGzip", false};

/// One picked-up package, as the list of received packages keeps it.
struct EngdatReceivedEntry {
    bool isEngpart = false;
    Path engdatName;  ///< the message in the partner's incoming folder
    Path engpartName; ///< an ENGPART sheet's data file; empty for other packages
    std::string partnerName;
    std::string partnerID; ///< the partner's key code, at most 20 characters

    bool operator==(const EngdatReceivedEntry&) const = default;
};

/// Whether a received file is the message of a package: 26 characters, "ENG" first and "001" last.
bool IsEngdatPackageStart(std::string_view name);

/// The files of a package besides its message, taken from the message's name: versions 1 and 2 count their files in
/// characters 21 to 23 and number them with three digits, version 3 in characters 19 to 22 with four.
std::vector<std::string> EngdatCompanionNames(std::string_view messageName, bool version3);

/// A free name for an extracted file: the wanted one, else name + "(N)" + extension from N = 1 on.
Path FreeExtractName(const Path& wanted);

/// Sorts a received package by the rules: unpacked into the found folder (its text beside the files, each file under a
/// free name), or moved there with all its files. What goes wrong is logged and the package stays where it is.
/// True when a rule took the package.
bool SortEngdatPackage(const Path& message, TEngForward& forward);

/// What the end of a connection has received, with the connection that received it.
struct ReceivedConnection {
    Path incomingFolder;
    std::string partnerName;
    std::string keyCode;
};

/// Picks up the packages among a connection's received files: each gives an entry; an ENGPART sheet is copied to
/// "$DATA$\Engpart\" + key code + ".txt", any other package is sorted when sorting is on.
std::vector<EngdatReceivedEntry> PickUpEngdatPackages(const std::vector<std::string>& receivedNames,
                                                      const ReceivedConnection& connection, TEngForward& forward);

/// The pick-up at the end of every connection, while "Odette|General|EngpartSearch" is on, as the engine module
/// "Engpart": each entry is added to the list of received packages, and a window that shows the list listens with
/// `OnPickedUp`.
class EngdatPickUp {
public:
    EngdatPickUp();
    ~EngdatPickUp();

    /// The sorting settings that the pick-up uses; the sorting dialog edits them. Main thread.
    TEngForward& Forward() { return forward_; }

    /// Called on the main thread with each connection's new entries.
    void OnPickedUp(std::function<void(const std::vector<EngdatReceivedEntry>&)> listener);

private:
    void PostProcFinished(const TFileInfoList& files);
    /// Adds the entries to the list of received packages in "$DATA$\IncomingFiles.dat".
    static void KeepInList(const std::vector<EngdatReceivedEntry>& entries);

    TEngForward forward_;
    bool active_ = false;
    std::vector<std::function<void(const std::vector<EngdatReceivedEntry>&)>> listeners_;
    ModuleRegistration module_;
};

/// The running pick-up; null while the ENGDAT store is stopped.
EngdatPickUp* EngdatReceiving();

} // namespace qx5
