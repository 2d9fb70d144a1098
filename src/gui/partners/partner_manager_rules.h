#pragma once

#include "common/dialogs/dialog_back.h"
#include "common/partners/partner_info.h"
#include "gui/partners/oftp_partner_values.h"
#include "partners/ssid_groups.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx5 {

class TPartnerDB;

/// What the partner page's actions offer for the selection.
struct PartnerActionStates {
    bool copyEnabled = false;
    bool sendTestEnabled = false;
    bool sendsEnabled = false; ///< contact data and certificates, for partners reached over TCP
    bool editEnabled = false;
    bool removeEnabled = false;
    std::string editCaption;
    std::string removeCaption;
    std::string removeHint;

    bool operator==(const PartnerActionStates&) const = default;
};

/// A copy of an OFTP partner once the operator has chosen its connection type: its name, which tells it from the
/// partner copied from, and how it connects.
struct PartnerCopy {
    std::string name;
    OftpMode mode = OftpMode::tcp;
    bool modeChanged = false; ///< the form lays itself out for another type

    bool operator==(const PartnerCopy&) const = default;
};

/// What the delete question says, and whether the partner's group goes with it.
struct PartnerRemoval {
    std::string text;
    bool lastOfGroup = false;
};

/// The rules of the partner page, apart from its widgets: the order of the list, what the actions offer, and what
/// a group may be called and hold.
class PartnerManagerRules {
public:
    /// Sorts by the column: again on the same column turns the order round.
    void SortBy(int column);
    int SortColumn() const { return sortState_ / 2; }
    bool Descending() const { return sortState_ % 2 == 1; }
    /// Whether the row whose sort column reads `a` stands before the one that reads `b`, without regard to case.
    bool Before(std::string_view a, std::string_view b) const;

    /// For a partner selected, or else a group or nothing.
    static PartnerActionStates ActionStates(const TPartnerInfo* partner, bool groupSelected);
    /// Contact data and certificates go to partners reached over TCP, with or without TLS.
    static bool SendsContactData(TPartnerType type);
    /// Partners of these types are edited in their own dialog, which cannot yet make a copy.
    static bool CanCopy(TPartnerType type);
    /// A partner's caption: its name, with the first line of its notes where the list is to show it.
    static std::string Caption(const TPartnerDB& partner);

    /// Why a group name cannot be given; none when it can. `ownKey` may keep its own name in other letter case.
    static std::optional<std::string> GroupNameFault(const std::string& name, std::string_view ownKey = {});
    /// The name proposed for a new group: one that no group or partner has.
    static std::string ProposedGroupName();
    /// A group whose members are all disabled is hidden; one without members stays in sight, so that partners can
    /// be dropped on it and it can be deleted.
    static bool HidesGroup(std::string_view groupKey);
    /// Whether the partner may be dropped on the group: an OFTP partner that is not in it yet.
    static bool CanJoin(const TPartnerInfo& partner, std::string_view groupKey);
    /// Why the partner cannot join a group, as the drop says it.
    static std::string GroupConflictText(const TFitsInGroupSet& faults);

    /// The connection types that a copy can be given: its own first.
    static std::vector<TTaskDialogOption> CopyTypeOptions(TPartnerType current);
    /// The copy of the partner named `name`, of type `from` and laid out for `mode`, as type `chosen`.
    static PartnerCopy CopyOf(const std::string& name, OftpMode mode, TPartnerType from, TPartnerType chosen);
    static PartnerRemoval RemovalOf(const TPartnerInfo& partner);

private:
    int sortState_ = 0; ///< the column twice, plus one for descending
};

} // namespace qx5
