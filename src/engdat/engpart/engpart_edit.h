#pragma once

#include "engdat/engpart/engpart_profile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Edits of a profile as its dialogs make them: records are numbered 1 … n in list order, and references between
// them use those numbers, so every addition and removal keeps both in step.

namespace qx5::engpart {

/// The most records of a kind that a sheet can number and a reference list can hold.
inline constexpr std::size_t kMaxRecords = kMaxReferences;

/// The own profile, and the profile of the partner with that key.
Path OwnProfilePath();
Path PartnerProfilePath(std::string_view keyCode);

/// A location as references name it: the company's number and the location's number within it.
struct PlantRef {
    std::int32_t company = 0;
    std::int32_t site = 0;
    bool operator==(const PlantRef&) const = default;
};

/// How a list carries a location reference in one value.
constexpr std::int32_t PackPlant(PlantRef plant) {
    return plant.company * 65536 + plant.site;
}
constexpr PlantRef UnpackPlant(std::int32_t packed) {
    return {packed / 65536, packed % 65536};
}

/// The location's short name; none when either number is below 1 or names no location.
std::optional<AnsiString> PlantName(const Absender& profile, PlantRef plant);

struct PlantEntry {
    AnsiString name;
    PlantRef plant;
};
/// Every location of every company, in order.
std::vector<PlantEntry> AllPlants(const Absender& profile);

/// The locations a contact is responsible for, in order.
std::vector<PlantRef> ContactPlants(const Ansprech3& contact);
/// Replaces them; false (and nothing changed) for more than the contact can hold.
bool SetContactPlants(Ansprech3& contact, const std::vector<PlantRef>& plants);

/// A format reference as lists show it: the number right-aligned in two characters, " - " and the format's name.
std::string FormatLine(std::int32_t number, AnsiView name);
/// The number at the start of such a line; none when the first two characters are no number.
std::optional<std::int32_t> FormatNumberOf(std::string_view line);

/// The format references of a generating system or an end receiver, in order.
std::vector<std::int32_t> FormatRefs(const CADSystem3& cad);
std::vector<std::int32_t> FormatRefs(const EndEmpf3& receiver);
/// Replace them; false (and nothing changed) for more than fit or a number outside 1..99.
bool SetFormatRefs(CADSystem3& cad, const std::vector<std::int32_t>& formats);
bool SetFormatRefs(EndEmpf3& receiver, const std::vector<std::int32_t>& formats);

/// Whether one more record fits into a list of `count`.
constexpr bool CanAdd(std::size_t count) {
    return count < kMaxRecords;
}

// Additions append a zeroed record numbered after the last and return its index, or none when the list is full.
std::optional<std::size_t> AddContact(Absender& profile);
std::optional<std::size_t> AddFormat(Absender& profile);
std::optional<std::size_t> AddCADSystem(Absender& profile);
/// A department comes with one end receiver.
std::optional<std::size_t> AddDepartment(Absender& profile);
/// An end receiver at the first location of the first company.
std::optional<std::size_t> AddReceiver(ZielAbteilung& department);
/// A company with one location, both named `bez`.
std::optional<std::size_t> AddCompany(Absender& profile, const AnsiString& bez);
std::optional<std::size_t> AddSite(Firma3& company, const AnsiString& bez);

// Removals take a list index, never empty a list (false then), and number the later records down. References to the
// removed record go; later references follow their records.
bool RemoveContact(Absender& profile, std::size_t index);
bool RemoveCADSystem(Absender& profile, std::size_t index);
bool RemoveDepartment(Absender& profile, std::size_t index);
bool RemoveReceiver(ZielAbteilung& department, std::size_t index);
/// Generating systems and end receivers drop the format from their lists.
bool RemoveFormat(Absender& profile, std::size_t index);
/// Contacts drop the location; end receivers there move to the company's first location.
bool RemoveSite(Absender& profile, std::size_t company, std::size_t site);
/// Contacts drop the company's locations; end receivers there move to the first location of the first company.
bool RemoveCompany(Absender& profile, std::size_t company);

/// Whether one of the contact's functions marks it as the one for partner data.
bool IsPartnerDataContact(const Ansprech3& contact);

} // namespace qx5::engpart
