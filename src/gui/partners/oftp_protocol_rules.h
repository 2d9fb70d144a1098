#pragma once

#include <array>
#include <string>
#include <utility>

namespace qx5 {

/// How the OFTP 2 features of the security page bind the protocol of the special functions page: any of them needs
/// version 2.0 without negotiation, so the protocol boxes close while one is chosen; with none, negotiation is again
/// as the form opened with.
class OftpProtocolRules {
public:
    /// What the protocol boxes are to hold after a feature was ticked or cleared.
    struct Choice {
        char protocol;
        bool negotiable;
        bool adjusted; ///< the version had to be raised to 2.0: the operator is told so

        bool operator==(const Choice&) const = default;
    };

    /// Takes the negotiation as the form opens with it.
    void Opened(bool negotiable) { negotiableOnOpen_ = negotiable; }
    Choice FeaturesChanged(bool anyFeature, char protocol) const;

    /// Whether the protocol boxes are closed, and the hint that says why.
    static bool Locked(bool anyFeature) { return anyFeature; }
    static std::string LockHint(bool anyFeature);
    /// What the operator is told when the version was raised.
    static std::string AdjustedMessage();

    /// The versions of the protocol list, in its order: "1.2", "1.3", "1.4", "2.0".
    static constexpr std::array<std::pair<const char*, char>, 4> kLevels{
        {{"1.2", '1'}, {"1.3", '2'}, {"1.4", '4'}, {"2.0", '5'}}};
    /// The position in the list of a stored level: an unknown one counts as 1.2.
    static int ListIndex(char stored);
    /// The level to store for position `index`: the stored one while the list still shows it, so that a level the
    /// list cannot show survives opening and saving unchanged.
    static char LevelAt(int index, char stored);

private:
    bool negotiableOnOpen_ = true;
};

} // namespace qx5
