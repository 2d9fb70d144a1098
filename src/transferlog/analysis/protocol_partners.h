#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qx5::analysis {

/// The partner key codes and names that the loaded protocol names. A name met before its key code gets a
/// temporary key code ("TMP0", "TMP1" ...), which the jobs give up once the real one is known.
class TProtocolPartnerList {
public:
    enum class Change { None, Added, Renamed };
    /// Gives the jobs of the first key code the second one.
    using Rekey = std::function<void(const std::string& oldKeyCode, const std::string& newKeyCode)>;

    Change AddPartner(const std::string& keyCode, const std::string& name, const Rekey& rekey = {});
    std::string IDToPartner(const std::string& keyCode) const;
    /// The key code of a name; a temporary one is made for a new name.
    std::string PartnerToID(const std::string& name);
    /// Every key code with its name.
    std::vector<std::pair<std::string, std::string>> Partners() const;
    std::size_t Count() const;
    void Clear();

private:
    struct Entry {
        std::string keyCode;
        std::string name;
    };
    Change Add(const std::string& keyCode, const std::string& name, const Rekey& rekey);
    Entry* FindKeyCode(const std::string& keyCode);
    const Entry* FindKeyCode(const std::string& keyCode) const;

    mutable std::mutex sync_;
    std::vector<Entry> entries_;
};

} // namespace qx5::analysis
