#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qx5::test {

/// A text and the column, from 1, in which it starts.
struct AtColumn {
    std::size_t column;
    std::string_view text;
};

/// A 128-byte record that starts with `start` and is blank where nothing is typed.
std::string VdaRecord(std::string_view start, std::initializer_list<AtColumn> texts = {});
/// The records, each followed by `separator`.
std::string VdaFile(const std::vector<std::string>& records, std::string_view separator = {});

/// A call-off for two parts. The first has days, special dates, a month and weeks, packaging and a text.
std::vector<std::string> CallOffRecords();
/// One transport with three delivery notes, for the unloading points A, B and A.
std::vector<std::string> DeliveryNoteRecords();

/// A packaging record of VDA 4913: `kind` "S", "M" or "G", the numbers of packages and the range of their numbers.
std::string PackageRecord(std::string_view kind, std::string_view packaging, int count, int quantity,
                          std::string_view first, std::string_view last = {});
/// One transport, one delivery note and one position of the part A-100, with these packaging records.
std::vector<std::string> ShipmentRecords(const std::vector<std::string>& packages);
/// Two masters M1 and M2 in a BOX, followed by five singles PK5 to PK9 in KLT4314, each holding 6 parts.
std::vector<std::string> MasterShipmentRecords();
/// Weights: a BOX weighs 10 kg, a KLT4314 1.5 kg, and the part A-100 0.5 kg.
void CreateWeightTables();

/// The tables that the shipped structures look values up in. They know the customer KD4711 and its part A-100.
void CreateVdaTables();

} // namespace qx5::test
