#pragma once

#include "platform/path.h"

#include <string>
#include <vector>

// Automatic sorting of received ENGDAT packages: rules that map a name taken from each package (an address, a
// department or the file name) to a target folder.
//
// The settings file is a binary head and then text:
//
//     offset 0  1 byte   sorting enabled (0 or 1)
//            1  1 byte   unpack and rename in the target folder (0 or 1)
//            2  4 bytes  by what the name is taken, signed little-endian
//            6  rest     the rules, "name=path" each, lines ended by CR LF

namespace qx5 {

/// By what the name of a received package is taken; the numbers are stored.
enum class TEngForwardSearch {
    ForwardingAddress = 0, ///< "Forwarding address (UNB)"
    ReplyAddress = 1,      ///< "Reply address (UNB)"
    DeptSender = 2,        ///< "Department sender (SDE)"
    DeptReceiver = 3,      ///< "Department receiver (RDE)"
    EngdatFileName = 4,    ///< "ENGDAT filename"
};

struct EngForwardRule {
    std::string name;
    std::string path; ///< as stored: it may hold placeholders and backslashes

    bool operator==(const EngForwardRule&) const = default;
};

struct EngForwardSettings {
    bool active = false;
    bool unpack = false;
    std::int32_t searchType = 0; ///< a `TEngForwardSearch`, or whatever the file holds
    std::vector<EngForwardRule> rules;

    bool operator==(const EngForwardSettings&) const = default;
};

/// The sorting settings, and the rule that a name finds.
class TEngForward {
public:
    /// "$DATA$\Engpart\EngForw.prf".
    TEngForward();
    /// Reads the file. A missing one gives sorting disabled and no rules; a damaged one is read as far as it goes.
    explicit TEngForward(qx5::Path file);

    const EngForwardSettings& Settings() const { return settings_; }
    /// Takes the settings with names and paths trimmed, writes the file through a temporary one and forgets the
    /// last match. Throws when the file cannot be written; the new settings stay in memory.
    void SaveOptions(EngForwardSettings settings);

    /// Finds the rule for a name: first by the whole name, whatever its case; then the first rule whose name occurs in
    /// it as it is written; then the rule "*". A rule without a path never matches.
    void SetName(std::string_view value);
    const std::string& ForwardName() const { return forwardName_; }
    bool NameFound() const { return nameFound_; }
    /// The found rule's folder, native and with a trailing delimiter.
    const std::string& Path() const { return path_; }

private:
    void Load();
    bool Take(const EngForwardRule& rule);

    qx5::Path file_;
    EngForwardSettings settings_;
    std::string forwardName_;
    bool nameFound_ = false;
    std::string path_;
};

} // namespace qx5
