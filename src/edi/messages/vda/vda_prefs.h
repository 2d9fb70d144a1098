#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace qx5 {

/// One of our own addresses.
struct TVDAPrefs_Adress {
    std::string name1;
    std::string name2;
    std::string str;
    std::string plzOrt;
    std::string extra;
    std::string adrShort; ///< the address in one line
    std::string fax;
    std::string id; ///< what the operator calls it
    int idNum = 0;  ///< stays the same when entries move

    bool operator==(const TVDAPrefs_Adress&) const = default;
};

/// The identities under which this site prints; the first is the default. They live in the sections "Info", "Info1"
/// and so on of the EDI settings, and are loaded at their first use. For any thread.
class TVDAPrefs {
public:
    /// Saves what has been changed.
    ~TVDAPrefs();

    void Load();
    void Save();

    int GetAdrCount();
    /// These three throw for an index outside the list.
    TVDAPrefs_Adress GetAdr(int index);
    void SetAdr(int index, TVDAPrefs_Adress value);
    /// It also throws for the only address.
    void DeleteAdr(int index);
    /// Appends an empty address and gives its index.
    int AddAdr();

private:
    // With the lock held.
    void LoadLocked();
    std::vector<TVDAPrefs_Adress>& Loaded();
    std::vector<TVDAPrefs_Adress>::iterator At(int index);

    /// Around the addresses. Under it only the settings are read and written (whose hooks do not ask for the
    /// addresses); it is taken after a caller's locks, and before none.
    std::mutex mutex_;
    std::vector<TVDAPrefs_Adress> adrs_; ///< empty until loaded
    bool changed_ = false;
};

TVDAPrefs& VDAPrf();

} // namespace qx5
