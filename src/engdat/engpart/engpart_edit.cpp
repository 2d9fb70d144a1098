/*
 * Edits a profile in memory so that a record's number stays its list position plus one and the
 * references in contacts, generating systems and end receivers still name the same records.
 * Additions append a record numbered from the list's size. Removals go through Unlink first and
 * adjust references only after it succeeds, so a refused removal changes nothing. Format
 * references are single numbers in a fixed array with a count; location references are pairs of
 * company and site number.
 */
#include "engdat/engpart/engpart_edit.h"

#include "common/folders/dir_manager.h"
#include "platform/text_match.h"

#include <algorithm>
#include <charconv>

namespace qx5::engpart {
namespace {

// Serves two callers: given a list's size it yields the number for the next record, given a
// zero-based index the number of the record there. Index 0 gives 1.
std::int32_t NumberAfter(std::size_t count) {
    return static_cast<std::int32_t>(count) + 1;
}

/// Removes the entry at `index` and numbers the later ones down; never the last one.
template <typename Record, typename Number>
bool Unlink(std::vector<Record>& list, std::size_t index, Number Record::*number) {
    // Keeping one record means that number 1 still exists after a removal, which RemoveSite and
    // RemoveCompany need when they send end receivers there.
    if (list.size() <= 1 || index >= list.size())
        return false;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    // The erased slot now holds the next record, so renumbering starts at `index` itself: removing
    // index 1 from 1, 2, 3, 4 turns the old 3 and 4 into 2 and 3.
    for (std::size_t i = index; i < list.size(); ++i)
        list[i].*number = static_cast<Number>(i + 1);
    return true;
}

/// The references `refs[0 … count)`, with `removed` dropped and the later numbers one lower.
template <typename Ref>
void DropReference(std::int32_t& count, std::array<Ref, kMaxReferences>& refs, std::int32_t removed) {
    // Compacts the array in place; `kept` never passes `j`, so no entry is overwritten before it
    // is read. Removing 5 from 2, 5, 7 leaves 2, 6 and a count of 2.
    std::size_t kept = 0;
    for (std::size_t j = 0; j < static_cast<std::size_t>(std::clamp(count, 0, 99)); ++j) {
        const std::int32_t ref = refs[j];
        if (ref == removed)
            continue;
        refs[kept++] = static_cast<Ref>(ref > removed ? ref - 1 : ref);
    }
    // Zeroes the freed tail so that no old number stays behind the new count.
    std::fill(refs.begin() + static_cast<std::ptrdiff_t>(kept), refs.end(), Ref{});
    count = static_cast<std::int32_t>(kept);
}

template <typename Ref>
std::vector<std::int32_t> RefsOf(std::int32_t count, const std::array<Ref, kMaxReferences>& refs) {
    return {refs.begin(), refs.begin() + std::clamp(count, 0, 99)};
}

template <typename Ref>
bool SetRefs(std::int32_t& count, std::array<Ref, kMaxReferences>& refs, const std::vector<std::int32_t>& values) {
    // Everything is checked before the first write, so a refusal leaves the old references whole.
    // Only the range is tested; the profile's format list is not at hand here to tell whether a
    // format exists.
    if (values.size() > refs.size() ||
        std::ranges::any_of(values, [](std::int32_t v) { return v < 1 || v > static_cast<int>(kMaxRecords); }))
        return false;
    refs.fill(Ref{});
    std::ranges::transform(values, refs.begin(), [](std::int32_t v) { return static_cast<Ref>(v); });
    count = static_cast<std::int32_t>(values.size());
    return true;
}

// Hands each receiver over by reference, so `edit` changes the profile itself.
template <typename Edit>
void ForEachReceiver(Absender& profile, Edit edit) {
    for (ZielAbteilung& department : profile.departments)
        for (EndEmpf3& receiver : department.names)
            edit(receiver);
}

} // namespace

Path OwnProfilePath() {
    return DirMan().Decode("$DATA$\\Engpart\\Engpart_own.dat");
}

Path PartnerProfilePath(std::string_view keyCode) {
    return DirMan().Decode("$DATA$\\Engpart\\" + std::string(keyCode) + ".dat");
}

std::optional<AnsiString> PlantName(const Absender& profile, PlantRef plant) {
    // The lower bounds matter as much as the upper ones: a zero would pass the size test and then
    // wrap around when 1 is subtracted for the index.
    if (plant.company < 1 || plant.site < 1 || static_cast<std::size_t>(plant.company) > profile.firmen.size())
        return std::nullopt;
    const Firma3& company = profile.firmen[static_cast<std::size_t>(plant.company) - 1];
    if (static_cast<std::size_t>(plant.site) > company.werke.size())
        return std::nullopt;
    return company.werke[static_cast<std::size_t>(plant.site) - 1].Bez;
}

std::vector<PlantEntry> AllPlants(const Absender& profile) {
    std::vector<PlantEntry> plants;
    // References come from the positions, not from the stored numbers; the second site of the
    // first company is listed as {1, 2}.
    for (std::size_t c = 0; c < profile.firmen.size(); ++c)
        for (std::size_t s = 0; s < profile.firmen[c].werke.size(); ++s)
            plants.push_back({profile.firmen[c].werke[s].Bez, {NumberAfter(c), NumberAfter(s)}});
    return plants;
}

std::vector<PlantRef> ContactPlants(const Ansprech3& contact) {
    std::vector<PlantRef> plants;
    // In a contact `refWerk` holds the company number and `refStandort` the site. An end receiver
    // differs: there `refFirma` is the company and `refWerk` the site.
    for (std::size_t j = 0; j < static_cast<std::size_t>(std::clamp(contact.refCount, 0, 99)); ++j)
        plants.push_back({contact.refWerk[j], contact.refStandort[j]});
    return plants;
}

bool SetContactPlants(Ansprech3& contact, const std::vector<PlantRef>& plants) {
    if (plants.size() > contact.refWerk.size())
        return false;
    // Both arrays are cleared first, so a shorter list leaves no old pairs behind the count.
    contact.refWerk.fill(0);
    contact.refStandort.fill(0);
    for (std::size_t j = 0; j < plants.size(); ++j) {
        contact.refWerk[j] = plants[j].company;
        contact.refStandort[j] = plants[j].site;
    }
    contact.refCount = static_cast<std::int32_t>(plants.size());
    return true;
}

std::string FormatLine(std::int32_t number, AnsiView name) {
    std::string digits = std::to_string(number);
    // The fixed width is what FormatNumberOf relies on, since it reads back just the first two
    // characters: 7 becomes " 7 - …" and 12 becomes "12 - …".
    if (digits.size() < 2)
        digits.insert(0, 2 - digits.size(), ' ');
    return digits + " - " + ToUtf8(name);
}

std::optional<std::int32_t> FormatNumberOf(std::string_view line) {
    std::string_view digits = line.substr(0, 2);
    // For blanks only, the search returns npos; the minimum turns that into the full length, which
    // empties the view and leads to no result.
    digits.remove_prefix(std::min(digits.find_first_not_of(' '), digits.size()));
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Both characters must be used up: " 7 - A" gives 7, but "7 - A" is refused because the blank
    // after the digit remains.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return number;
}

std::vector<std::int32_t> FormatRefs(const CADSystem3& cad) {
    return RefsOf(cad.refFormatCount, cad.refFormat);
}

std::vector<std::int32_t> FormatRefs(const EndEmpf3& receiver) {
    return RefsOf(receiver.countFormat, receiver.refFormat);
}

bool SetFormatRefs(CADSystem3& cad, const std::vector<std::int32_t>& formats) {
    return SetRefs(cad.refFormatCount, cad.refFormat, formats);
}

bool SetFormatRefs(EndEmpf3& receiver, const std::vector<std::int32_t>& formats) {
    return SetRefs(receiver.countFormat, receiver.refFormat, formats);
}

std::optional<std::size_t> AddContact(Absender& profile) {
    if (!CanAdd(profile.contacts.size()))
        return std::nullopt;
    // The size is read before the append, so the first contact gets number 1.
    profile.contacts.push_back({.Nummer = NumberAfter(profile.contacts.size())});
    return profile.contacts.size() - 1;
}

std::optional<std::size_t> AddFormat(Absender& profile) {
    if (!CanAdd(profile.formats.size()))
        return std::nullopt;
    profile.formats.push_back({.Nummer = NumberAfter(profile.formats.size())});
    return profile.formats.size() - 1;
}

std::optional<std::size_t> AddCADSystem(Absender& profile) {
    if (!CanAdd(profile.cadSystems.size()))
        return std::nullopt;
    profile.cadSystems.push_back({.Nummer = NumberAfter(profile.cadSystems.size())});
    return profile.cadSystems.size() - 1;
}

std::optional<std::size_t> AddDepartment(Absender& profile) {
    if (!CanAdd(profile.departments.size()))
        return std::nullopt;
    ZielAbteilung& department = profile.departments.emplace_back();
    department.Nummer = NumberAfter(profile.departments.size() - 1);
    // Unlink refuses to take the last receiver, so a department that starts with one keeps at
    // least one.
    AddReceiver(department);
    return profile.departments.size() - 1;
}

std::optional<std::size_t> AddReceiver(ZielAbteilung& department) {
    if (!CanAdd(department.names.size()))
        return std::nullopt;
    department.names.push_back({.Nummer = NumberAfter(department.names.size()), .refWerk = 1, .refFirma = 1});
    return department.names.size() - 1;
}

std::optional<std::size_t> AddCompany(Absender& profile, const AnsiString& bez) {
    if (!CanAdd(profile.firmen.size()))
        return std::nullopt;
    Firma3& company = profile.firmen.emplace_back();
    company.Bez = bez;
    // The company is already in the list here, hence the size less one.
    company.nummer = NumberAfter(profile.firmen.size() - 1);
    // Gives the new company a site 1, which references to its first location need.
    AddSite(company, bez);
    return profile.firmen.size() - 1;
}

std::optional<std::size_t> AddSite(Firma3& company, const AnsiString& bez) {
    if (!CanAdd(company.werke.size()))
        return std::nullopt;
    Anschrift3& site = company.werke.emplace_back();
    site.Bez = bez;
    site.nummer = NumberAfter(company.werke.size() - 1);
    return company.werke.size() - 1;
}

// Renumbering is the whole job here: unlike formats and sites, no references elsewhere are
// adjusted.
bool RemoveContact(Absender& profile, std::size_t index) {
    return Unlink(profile.contacts, index, &Ansprech3::Nummer);
}

bool RemoveCADSystem(Absender& profile, std::size_t index) {
    return Unlink(profile.cadSystems, index, &CADSystem3::Nummer);
}

bool RemoveDepartment(Absender& profile, std::size_t index) {
    return Unlink(profile.departments, index, &ZielAbteilung::Nummer);
}

bool RemoveReceiver(ZielAbteilung& department, std::size_t index) {
    return Unlink(department.names, index, &EndEmpf3::Nummer);
}

bool RemoveFormat(Absender& profile, std::size_t index) {
    if (!Unlink(profile.formats, index, &Datenformat3::Nummer))
        return false;
    // References hold numbers, not indexes: removing index 2 drops format 3, and a list 1, 3, 5
    // becomes 1, 4.
    const auto removed = NumberAfter(index);
    for (CADSystem3& cad : profile.cadSystems)
        DropReference(cad.refFormatCount, cad.refFormat, removed);
    ForEachReceiver(profile,
                    [&](EndEmpf3& receiver) { DropReference(receiver.countFormat, receiver.refFormat, removed); });
    return true;
}

bool RemoveSite(Absender& profile, std::size_t company, std::size_t site) {
    // The company index is tested first because the second operand already uses it. Unlink also
    // refuses to take a company's last site.
    if (company >= profile.firmen.size() || !Unlink(profile.firmen[company].werke, site, &Anschrift3::nummer))
        return false;
    const PlantRef removed{NumberAfter(company), NumberAfter(site)};
    for (Ansprech3& contact : profile.contacts) {
        std::vector<PlantRef> plants;
        // ContactPlants returns a copy, so the contact can be rewritten from the filtered list
        // afterwards.
        for (PlantRef plant : ContactPlants(contact)) {
            if (plant == removed)
                continue;
            // Site numbers count within one company: removing site 2 of company 1 turns {1, 3}
            // into {1, 2} and leaves {2, 3} alone.
            if (plant.company == removed.company && plant.site > removed.site)
                --plant.site;
            plants.push_back(plant);
        }
        // The result needs no check, as the list is never longer than the one just read from this
        // contact.
        SetContactPlants(contact, plants);
    }
    ForEachReceiver(profile, [&](EndEmpf3& receiver) {
        if (receiver.refFirma != removed.company)
            return;
        // A receiver has exactly one location and cannot simply drop it. If site 1 itself was
        // removed, number 1 now means the former site 2.
        if (receiver.refWerk == removed.site)
            receiver.refWerk = 1;
        else if (receiver.refWerk > removed.site)
            --receiver.refWerk;
    });
    return true;
}

bool RemoveCompany(Absender& profile, std::size_t company) {
    if (!Unlink(profile.firmen, company, &Firma3::nummer))
        return false;
    const std::int32_t removed = NumberAfter(company);
    for (Ansprech3& contact : profile.contacts) {
        std::vector<PlantRef> plants;
        for (PlantRef plant : ContactPlants(contact)) {
            if (plant.company == removed)
                continue;
            // Only the company number moves; the site number is relative to it and stays. Removing
            // company 1 turns {3, 2} into {2, 2}.
            if (plant.company > removed)
                --plant.company;
            plants.push_back(plant);
        }
        SetContactPlants(contact, plants);
    }
    ForEachReceiver(profile, [&](EndEmpf3& receiver) {
        if (receiver.refFirma == removed) {
            // Both numbers are reset, because the old site number belonged to the removed company
            // and may not exist in the first one.
            receiver.refFirma = 1;
            receiver.refWerk = 1;
        } else if (receiver.refFirma > removed) {
            --receiver.refFirma;
        }
    });
    return true;
}

bool IsPartnerDataContact(const Ansprech3& contact) {
    // Limits the stored count to kMaxFunctions before it is used as an iterator offset.
    const auto functions = std::clamp(contact.numFunkt, 0, kMaxFunctions);
    return std::any_of(contact.Funkt.begin(), contact.Funkt.begin() + functions, [](const AnsiString& function) {
        // Upper case makes the search ignore case, and either phrase may stand anywhere within the
        // function's text.
        const AnsiString upper = AnsiUpperCase(function);
        return upper.find("PARTNERDATEN") != AnsiString::npos || upper.find("PARTNER DATA") != AnsiString::npos;
    });
}

} // namespace qx5::engpart
