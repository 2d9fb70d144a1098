/*
 * Builds the input of the VDA tests: messages as lists of 128-byte records, and the tables in
 * which their keys are looked up. VdaRecord types texts onto a blank record, the other helpers
 * arrange such records into a message, and VdaFile joins them into one string. A message stays a
 * list until then, so a test can drop, cut or overwrite a record first. Where both sets of tables
 * are wanted, CreateVdaTables has to run before CreateWeightTables, which replaces the part table.
 */
#include "edi/support/vda_samples.h"

#include "common/folders/dir_manager.h"
#include "foundation/db/data_base.h"

namespace qx5::test {
namespace {

// An empty text replaces no characters in VdaRecord, so a note without `process` keeps column 43
// blank.
std::string DeliveryNote(std::string_view number, std::string_view unloadingPoint, std::string_view process = {}) {
    return VdaRecord("71303", {{6, number},
                               {14, "230302"},
                               {20, unloadingPoint},
                               {25, "03"},
                               {31, "PO-4711"},
                               {43, process},
                               {49, "W01"},
                               {70, "LG7"}});
}

// `quantity` is typed as it comes, so the caller gives all 13 digits of columns 53 to 65. The last
// three are decimals: "0000000042000" means 42.
std::string Item(std::string_view part, std::string_view quantity, std::string_view unit, std::string_view batch = {}) {
    return VdaRecord("71403",
                     {{6, part}, {28, "OWN-1"}, {50, "004"}, {53, quantity}, {66, unit}, {87, "001"}, {91, batch}});
}

/// A table of text columns with one row.
void CreateTable(const char* name, std::initializer_list<std::pair<const char*, const char*>> row) {
    const Path file = DirMan().MakeFolder("$DBASE$") / name;
    // The fields are created in the order of `row`, which is why the second loop can address them
    // by position instead of by name.
    std::vector<TDataBaseField> fields;
    for (const auto& [column, value] : row)
        fields.push_back({column, FieldType::Character, 35});
    TDataBase::CreateTable(file, fields);
    TDataBase table(file, DBMode::Write);
    table.NewSet();
    for (std::size_t i = 0; const auto& [column, value] : row)
        table.GetField(i++).SetAsString(value);
    table.SaveSet();
}

} // namespace

// Aligns both numbers to the right of their 13 columns and leaves blanks, not zeros, before them.
// A count of 2 lands in column 50 + 13 - 1 = 62. A quantity of 6 becomes "6000", with three
// decimals, and fills columns 66 + 13 - 4 = 75 to 78.
std::string PackageRecord(std::string_view kind, std::string_view packaging, int count, int quantity,
                          std::string_view first, std::string_view last) {
    const std::string number = std::to_string(count);
    const std::string filling = std::to_string(quantity) + "000";
    return VdaRecord("71503", {{6, packaging},
                               {28, packaging},
                               {50 + 13 - number.size(), number},
                               {66 + 13 - filling.size(), filling},
                               {79, first},
                               {88, last},
                               {125, kind}});
}

// The closing 719 has to stay the last record, because a test removes it with pop_back to get an
// unfinished message.
std::vector<std::string> ShipmentRecords(const std::vector<std::string>& packages) {
    std::vector<std::string> records{
        VdaRecord("71103", {{6, "KD4711"}, {15, "LF0815"}, {24, "00007"}, {29, "00008"}, {34, "230302"}}),
        VdaRecord("71203", {{6, "00123456"},
                            {17, "SPED1"},
                            {31, "230302"},
                            {37, "1430"},
                            {41, "0001200"},
                            {58, "0007"},
                            {112, "230303"},
                            {118, "0800"}}),
        DeliveryNote("00000001", "A"), Item("A-100", "0000000042000", "ST", "CH-9")};
    records.insert(records.end(), packages.begin(), packages.end());
    records.push_back(VdaRecord("71902"));
    return records;
}

// The singles are spread over two records so that tests can see serial numbers and loads run on
// from one record to the next.
std::vector<std::string> MasterShipmentRecords() {
    return ShipmentRecords({PackageRecord("M", "BOX", 2, 0, "M1", "M2"),
                            PackageRecord("S", "KLT4314", 3, 6, "PK0005", "PK0007"),
                            PackageRecord("S", "KLT4314", 2, 6, "PK0008", "PK0009")});
}

void CreateWeightTables() {
    CreateTable("Packmittel.dbf", {{"PACKNR", "BOX"}, {"PACKKG", "10"}});
    const Path packages = DirMan().MakeFolder("$DBASE$") / "Packmittel.dbf";
    TDataBase table(packages, DBMode::Write);
    table.NewSet();
    table.Field("PACKNR").SetAsString("KLT4314");
    table.Field("PACKKG").SetAsString("1.5");
    table.SaveSet();
    // CreateVdaTables may have left a table of this name without KGJEME, the column of the part's
    // weight, so the old file goes first. If there is none, remove just returns false.
    std::filesystem::remove(DirMan().MakeFolder("$DBASE$") / "SachnrKunde.dbf");
    CreateTable("SachnrKunde.dbf", {{"KDNR", "KD4711"}, {"SACHNR", "A-100"}, {"SACHBEZ", "Bolt"}, {"KGJEME", "0.5"}});
}

std::string VdaRecord(std::string_view start, std::initializer_list<AtColumn> texts) {
    std::string record(start);
    record.resize(128, ' ');
    // Columns count from 1 and string positions from 0, hence the minus 1. A text has to end by
    // column 128: replace would lengthen the record for one that runs over, and throws for a
    // column beyond 129.
    for (const auto& [column, text] : texts)
        record.replace(column - 1, text.size(), text);
    return record;
}

std::string VdaFile(const std::vector<std::string>& records, std::string_view separator) {
    std::string file;
    for (const std::string& record : records)
        file.append(record).append(separator);
    return file;
}

// The 15-character entries of the 513 and 514 records stand side by side, at columns 48, 63, 78
// and so on. The second part leaves most fields blank. The \xFC escape puts a single byte into the
// text, whatever the encoding of the source.
std::vector<std::string> CallOffRecords() {
    // clang-format off
    return {
        VdaRecord("51102", {{6, "KD4711"}, {15, "LF0815"}, {24, "00041"}, {29, "00042"}, {34, "230301"}, {40, "000000"}}),
        VdaRecord("51201", {{6, "W01"}, {9, "000000012"}, {18, "230301"}, {24, "000000011"}, {33, "230222"},
                            {39, "A-100"}, {83, "PO-4711"}, {95, "TOR1"}, {104, "ST"}, {106, "L"}, {109, "S"}}),
        VdaRecord("51301", {{6, "230227"}, {12, "00004567"}, {20, "230226"}, {26, "000000250000"}, {38, "0000012000"},
                            {48, "333333000000005"}, {63, "444444000000007"}, {78, "230306000000100"},
                            {93, "230320000000200"}, {108, "230403000000300"}}),
        VdaRecord("51401", {{6, "000000000230501"}, {21, "231345000000009"}, {36, "555555000000000"},
                            {51, "230015000000040"}, {66, "231921000000050"}, {81, "231200000000060"},
                            {96, "999999000000070"}}),
        VdaRecord("51701", {{6, "KLT4314"}, {28, "BOX"}, {50, "0000050"}}),
        VdaRecord("51801", {{6, "Bitte p\xFCnktlich"}}),
        VdaRecord("51201", {{6, "W02"}, {39, "B-200"}, {104, "L"}}),
        VdaRecord("51301", {{48, "222222000000000"}, {63, "230306000000999"}}),
        VdaRecord("51902", {{6, "0000001"}, {13, "0000002"}, {20, "0000002"}, {27, "0000001"}, {34, "0000001"},
                            {41, "0000001"}, {48, "0000001"}, {55, "0000000"}}),
    };
    // clang-format on
}

// Only the first note has packaging, text and package number records after its position. Tests
// address the 712 record by its index 1, so a record inserted before it would break them.
std::vector<std::string> DeliveryNoteRecords() {
    // clang-format off
    return {
        VdaRecord("71103", {{6, "KD4711"}, {15, "LF0815"}, {24, "00007"}, {29, "00008"}, {34, "230302"}}),
        VdaRecord("71203", {{6, "00123456"}, {14, "001"}, {17, "SPED1"}, {31, "230302"}, {37, "1430"}, {41, "0001200"},
                            {55, "03"}, {76, "01"}, {78, "M-AB 123"}, {112, "230303"}, {118, "0800"}}),
        DeliveryNote("00000001", "A"),
        Item("A-100", "0000000012000", "ST", "CH-9"),
        VdaRecord("71503", {{6, "KLT4314"}, {28, "BOX"}, {50, "0000000000002"}, {66, "0000000006000"}, {79, "000000077"}}),
        VdaRecord("71602", {{6, "Handle with care"}}),
        VdaRecord("71802", {{6, "00000001"}, {14, "PROD000001"}, {24, "PROD000002"}}),
        DeliveryNote("00000002", "B", "36"),
        Item("B-200", "0000000001500", "KG"),
        DeliveryNote("00000003", "A"),
        Item("C-300", "0000000003000", "ST"),
        VdaRecord("71902", {{6, "0000001"}, {13, "0000001"}, {20, "0000003"}, {27, "0000003"}, {34, "0000001"},
                            {41, "0000001"}, {48, "0000001"}, {55, "0000001"}, {62, "0000000"}}),
    };
    // clang-format on
}

// The keys match the sample records: TOR1 in the call-off, SPED1 and LG7 in the delivery notes,
// A-100 in both. The parts B-200 and C-300 have no row.
void CreateVdaTables() {
    CreateTable("KdAdressen.dbf", {{"KDNR", "KD4711"},
                                   {"NAME_1", "Autowerk AG"},
                                   {"NAME_2", "Werk 1, Halle 2"},
                                   {"STR", "Ring 5"},
                                   {"PLZORT", "12345 Stadt"},
                                   {"EXTRA", ""},
                                   {"TEL", "555"},
                                   {"FAX", "556"}});
    CreateTable("SachnrKunde.dbf", {{"KDNR", "KD4711"}, {"SACHNR", "A-100"}, {"SACHBEZ", "Bolt"}});
    CreateTable("Abladestelle.dbf", {{"KDNR", "KD4711"}, {"ASKURZ", "TOR1"}, {"ASLANG", "North gate"}});
    CreateTable("FrachtF.dbf", {{"KDNR", "KD4711"}, {"FNR", "SPED1"}, {"FNAME", "Fast Freight"}});
    CreateTable("Lagerort.dbf", {{"KDNR", "KD4711"}, {"LOKURZ", "LG7"}, {"LOLANG", "Store 7"}});
}

} // namespace qx5::test
