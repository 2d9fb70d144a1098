/*
 * Decides what the partner page may do and say, without touching its widgets. Apart from the sort
 * order, which is the only state kept, the rules are static functions that work from their
 * arguments and, for names and member counts, from the current contents of Partners(). Their
 * answers therefore hold only until the partners or groups change, and callers ask just before
 * they act.
 */
#include "gui/partners/partner_manager_rules.h"

#include "common/partners/partners.h"
#include "partners/oftp_partner_base.h"
#include "platform/format.h"

#include <QString>

namespace qx5 {

// Column 2 gives state 4, ascending; a second click finds 4 and makes it 5, descending; a third
// finds 5 and goes back to 4. A different column always starts ascending.
void PartnerManagerRules::SortBy(int column) {
    sortState_ = sortState_ == column * 2 ? column * 2 + 1 : column * 2;
}

// Equal texts, such as "acme" and "ACME", give false in both directions, as a sort needs of its
// comparison. The texts are decoded from UTF-8 first, so letters beyond ASCII are also compared
// without regard to case.
bool PartnerManagerRules::Before(std::string_view a, std::string_view b) const {
    const int order =
        QString::compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                         QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive);
    return Descending() ? order > 0 : order < 0;
}

// A null partner is allowed and turns off whatever depends on a type. With nothing selected the
// captions are those for a partner, while edit and remove are off.
PartnerActionStates PartnerManagerRules::ActionStates(const TPartnerInfo* partner, bool groupSelected) {
    return {.copyEnabled = partner && CanCopy(partner->typ),
            .sendTestEnabled = partner != nullptr,
            .sendsEnabled = partner && SendsContactData(partner->typ),
            .editEnabled = partner || groupSelected,
            .removeEnabled = partner || groupSelected,
            .editCaption = groupSelected ? Tr("Edit SSID group") : Tr("Edit partner"),
            .removeCaption = groupSelected ? Tr("Delete SSID group") : Tr("Delete partner"),
            .removeHint = groupSelected ? Tr("Delete the selected SSID group") : Tr("Delete the selected partner")};
}

bool PartnerManagerRules::SendsContactData(TPartnerType type) {
    return type == TPartnerType::ptOFTP_TCP || type == TPartnerType::ptOFTP2;
}

bool PartnerManagerRules::CanCopy(TPartnerType type) {
    return TOFTPPartnerBase::Supports(type);
}

// For example "Acme" with the first note line "Call before noon" reads "Acme (Call before noon)".
// An empty first line adds no brackets.
std::string PartnerManagerRules::Caption(const TPartnerDB& partner) {
    const std::string name = partner.GetName();
    if (!partner.GetNotesShowFirstLine())
        return name;
    const std::string first = partner.GetNotesFirstLine();
    return first.empty() ? name : name + " (" + first + ")";
}

// Expects a name already trimmed. Groups and partners share one set of names, so a partner's name
// blocks a group too. A holder equal to ownKey is the group itself and is let through.
std::optional<std::string> PartnerManagerRules::GroupNameFault(const std::string& name, std::string_view ownKey) {
    if (name.empty())
        return Tr("SSID group names cannot be emtpy");
    const std::string holder = Partners().NameToKeyCode(name);
    if (!holder.empty() && holder != ownKey)
        return Format(Tr("A SSID group or partner named \"%s\" already exists. Group names have to be unique."), name);
    return std::nullopt;
}

std::string PartnerManagerRules::ProposedGroupName() {
    std::string proposal = Tr("New SSID group");
    // Tries the bare name first, then "(2)", "(3)" and so on until no key is found for it.
    for (int n = 2; !Partners().NameToKeyCode(proposal).empty(); ++n)
        proposal = Tr("New SSID group") + " (" + std::to_string(n) + ")";
    return proposal;
}

bool PartnerManagerRules::HidesGroup(std::string_view groupKey) {
    const int members = Partners().CountPartnerInGroup(groupKey);
    // With 3 members, 3 disabled hides the group and 2 disabled does not. The test for more than 0
    // is needed because an empty group would otherwise match as 0 of 0 and vanish.
    return members > 0 && Partners().CountPartnerInGroup(groupKey, true) == members;
}

bool PartnerManagerRules::CanJoin(const TPartnerInfo& partner, std::string_view groupKey) {
    return TOFTPPartnerBase::Supports(partner.typ) && partner.group != groupKey;
}

// Meant for a set that is not empty: the last text is given whenever the SSID is not at fault,
// without a further test.
std::string PartnerManagerRules::GroupConflictText(const TFitsInGroupSet& faults) {
    const bool ssid = faults.contains(TFitsInGroup::figWrongSSID);
    const bool type = faults.contains(TFitsInGroup::figWrongConnectionType);
    if (ssid && type)
        return Tr("The SSID group this partner is assigned to contains at least one partner that is using a "
                  "different SSID and different connection type. You can only group partners using the same SSID "
                  "and connection type.");
    if (ssid)
        return Tr("The SSID group this partner is assigned to contains at least one partner that is using a "
                  "different SSID. You can only group partners using the same SSID.");
    return Tr("The SSID group this partner is assigned to contains at least one partner that is using a different "
              "connection type. You can only group partners using the same connection type.");
}

// The id of each option is the numeric value of its type, which the dialog casts back. For
// ptOFTP_TCP the list is keep, then ISDN, then OFTP2; the current type is not offered twice.
std::vector<TTaskDialogOption> PartnerManagerRules::CopyTypeOptions(TPartnerType current) {
    const TPartnerType types[] = {TPartnerType::ptOFTP_ISDN, TPartnerType::ptOFTP_TCP, TPartnerType::ptOFTP2};
    std::vector<TTaskDialogOption> options{
        {Format(Tr("Keep connection type (%s)"), PartnerTypeToString(current)), {}, static_cast<int>(current)}};
    for (const TPartnerType type : types)
        if (type != current)
            options.push_back({Format(Tr("Change to %s"), PartnerTypeToString(type)), {}, static_cast<int>(type)});
    return options;
}

// Keeping the type keeps the source's mode and adds the copy mark to the name. Another type puts
// that type's name in brackets and takes its mode, and modeChanged tells the form to lay itself
// out anew.
PartnerCopy PartnerManagerRules::CopyOf(const std::string& name, OftpMode mode, TPartnerType from,
                                        TPartnerType chosen) {
    if (chosen == from)
        return {.name = name + " " + Tr("(Copy)"), .mode = mode};
    return {.name = name + " (" + PartnerTypeToString(chosen) + ")", .mode = ModeOf(chosen), .modeChanged = true};
}

PartnerRemoval PartnerManagerRules::RemovalOf(const TPartnerInfo& partner) {
    PartnerRemoval removal;
    // The count of 1 is the partner itself, so this has to be asked while it is still stored. An
    // enabled last member does not take its group along: the group stays, empty and in sight by
    // HidesGroup, and can be deleted on its own.
    removal.lastOfGroup =
        !partner.group.empty() && !partner.enabled && Partners().CountPartnerInGroup(partner.group) == 1;
    removal.text = Tr("Do you really want to delete this partner?");
    if (removal.lastOfGroup)
        removal.text += "\n" + Format(Tr("Since this partner is the last of his group, the group %s will be deleted "
                                         "as well."),
                                      Partners().KeyCodeToName(partner.group));
    return removal;
}

} // namespace qx5
