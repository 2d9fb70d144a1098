#include "engdat/engpart/engpart_merge.h"

#include "support/files.h"
#include "support/shell.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace qx5::engpart {
namespace {

using test::Slurp;
using test::Spit;
using test::TempDir;

Anschrift3 Location(std::int32_t nummer, const char* bez) {
    Anschrift3 location;
    location.nummer = nummer;
    location.Bez = bez;
    location.Str = AnsiString("Street of ") + bez;
    return location;
}

Firma3 Company(std::int32_t nummer, const char* bez, std::vector<Anschrift3> locations) {
    Firma3 company;
    company.nummer = nummer;
    company.Bez = bez;
    company.Name = AnsiString("Company ") + bez;
    company.werke = std::move(locations);
    return company;
}

Ansprech3 Contact(std::int32_t nummer, const char* name, std::vector<std::pair<int, int>> plants) {
    Ansprech3 contact;
    contact.Nummer = nummer;
    contact.Anspr = name;
    contact.refCount = static_cast<std::int32_t>(plants.size());
    for (std::size_t j = 0; j < plants.size(); ++j) {
        contact.refWerk[j] = plants[j].first;
        contact.refStandort[j] = plants[j].second;
    }
    return contact;
}

Datenformat3 Format(std::int32_t nummer, const char* form, const char* version = "1") {
    Datenformat3 format;
    format.Nummer = nummer;
    format.ExchForm = form;
    format.ExchVersion = version;
    format.DataBS = "Linux";
    return format;
}

CADSystem3 Cad(std::int32_t nummer, const char* name, std::vector<int> formats) {
    CADSystem3 cad;
    cad.Nummer = nummer;
    cad.CADSys = name;
    cad.refFormatCount = static_cast<std::int32_t>(formats.size());
    std::copy(formats.begin(), formats.end(), cad.refFormat.begin());
    return cad;
}

EndEmpf3 Receiver(std::int32_t nummer, const char* name, std::pair<int, int> plant, std::vector<int> formats = {}) {
    EndEmpf3 receiver;
    receiver.Nummer = nummer;
    receiver.Name = name;
    receiver.refFirma = plant.first;
    receiver.refWerk = plant.second;
    receiver.countFormat = static_cast<std::int32_t>(formats.size());
    std::copy(formats.begin(), formats.end(), receiver.refFormat.begin());
    return receiver;
}

ZielAbteilung Department(std::int32_t nummer, const char* name, std::vector<EndEmpf3> receivers) {
    ZielAbteilung department;
    department.Nummer = nummer;
    department.AbtBez = name;
    department.names = std::move(receivers);
    return department;
}

std::vector<std::pair<int, int>> Plants(const Ansprech3& contact) {
    std::vector<std::pair<int, int>> plants;
    for (int j = 0; j < contact.refCount; ++j)
        plants.emplace_back(contact.refWerk[j], contact.refStandort[j]);
    return plants;
}

std::pair<int, int> PlantOf(const EndEmpf3& receiver) {
    return {receiver.refFirma, receiver.refWerk};
}

std::vector<int> Formats(const EndEmpf3& receiver) {
    return {receiver.refFormat.begin(), receiver.refFormat.begin() + receiver.countFormat};
}

std::vector<int> Formats(const CADSystem3& cad) {
    return {cad.refFormat.begin(), cad.refFormat.begin() + cad.refFormatCount};
}

/// The existing data: company "A" (number 2) with locations 1 and 3, formats 1 and 3, a CAD system, a contact and a
/// department with one end receiver.
Empfaenger Existing() {
    Empfaenger em1;
    em1.header.EngVersion = 3;
    em1.firmen = {Company(2, "A", {Location(1, "A-North"), Location(3, "A-South")})};
    em1.firmen[0].werke[0].EngDatName = "ENGAN";
    em1.firmen[0].werke[0].Firma = "A North Ltd";
    em1.contacts = {Contact(1, "Miller", {{2, 1}})};
    em1.formats = {Format(1, "STEP"), Format(3, "IGES")};
    em1.cadSystems = {Cad(1, "CATIA", {1})};
    EndEmpf3 max = Receiver(4, "Max", {2, 1}, {3});
    max.Fax = "0221-99";
    max.Telefon = "0221-1";
    em1.departments = {Department(5, "Design", {max})};
    return em1;
}

/// The newly read data, in its own numbering: company "A" (number 1) with "A-South" as location 1 and a new
/// "A-West" as location 2, and a new company "B" (number 2) with locations 1 and 2.
Empfaenger Received() {
    Empfaenger em2;
    em2.header.EngVersion = 3;
    Anschrift3 south = Location(1, "A-South");
    south.Str = "New street";
    em2.firmen = {Company(1, "A", {south, Location(2, "A-West")}),
                  Company(2, "B", {Location(1, "B-One"), Location(2, "B-Two")})};
    em2.contacts = {Contact(1, "Miller", {{2, 2}}), Contact(2, "miller", {{1, 1}, {1, 2}, {2, 2}, {7, 7}})};
    // "STEP" differs only in code and compression, so it is the existing format 1; "JT" is new.
    Datenformat3 step = Format(5, "STEP");
    step.ExchFormCode = "X";
    step.Kompression = "ZIP";
    em2.formats = {Format(2, "JT"), step};
    em2.cadSystems = {Cad(1, "CATIA", {2}), Cad(2, "NX", {5, 2, 9})};
    EndEmpf3 max = Receiver(1, "Max", {1, 1});
    max.Telefon = "0221-2";
    em2.departments = {Department(1, "Design", {max, Receiver(2, "Moritz", {2, 1}, {2, 5})}),
                       Department(1, "Test", {Receiver(1, "Lena", {1, 2}, {5})})};
    return em2;
}

TEST(EngpartMerge, AddsWhatIsNewAndRenumbersEveryReferenceIntoTheExistingData) {
    Empfaenger em1 = Existing();
    MergeEngPart(em1, Received());

    // Companies: A keeps its number and gains A-West as location 4; B is new as company 3 with its own numbers.
    ASSERT_EQ(em1.firmen.size(), 2u);
    const Firma3& a = em1.firmen[0];
    ASSERT_EQ(a.werke.size(), 3u);
    EXPECT_EQ(a.werke[1].Bez, "A-South");
    EXPECT_EQ(a.werke[1].nummer, 3);
    EXPECT_EQ(a.werke[1].Str, "New street");
    EXPECT_EQ(a.werke[2].Bez, "A-West");
    EXPECT_EQ(a.werke[2].nummer, 4);
    const Firma3& b = em1.firmen[1];
    EXPECT_EQ(b.nummer, 3);
    EXPECT_EQ(b.Name, "Company B");
    ASSERT_EQ(b.werke.size(), 2u);
    EXPECT_EQ(b.werke[1].nummer, 2);

    // Contacts: the existing Miller stays as he was; "miller" is another person, numbered on, with each of his
    // plants renumbered (A-South 1/1 is 2/3, A-West 1/2 is 2/4, B-Two 2/2 is 3/2), an unknown one left alone.
    ASSERT_EQ(em1.contacts.size(), 2u);
    EXPECT_EQ(Plants(em1.contacts[0]), (std::vector<std::pair<int, int>>{{2, 1}}));
    EXPECT_EQ(em1.contacts[1].Anspr, "miller");
    EXPECT_EQ(em1.contacts[1].Nummer, 2);
    EXPECT_EQ(Plants(em1.contacts[1]), (std::vector<std::pair<int, int>>{{2, 3}, {2, 4}, {3, 2}, {7, 7}}));

    // Formats: JT is new as 4 (one above the last, 3); STEP is the existing 1.
    ASSERT_EQ(em1.formats.size(), 3u);
    EXPECT_EQ(em1.formats[2].ExchForm, "JT");
    EXPECT_EQ(em1.formats[2].Nummer, 4);
    EXPECT_EQ(em1.formats[0].ExchFormCode, "");

    // CAD systems: CATIA is known and keeps its reference; NX is new with its formats renumbered (5 → 1, 2 → 4).
    ASSERT_EQ(em1.cadSystems.size(), 2u);
    EXPECT_EQ(Formats(em1.cadSystems[0]), std::vector<int>{1});
    EXPECT_EQ(em1.cadSystems[1].Nummer, 2);
    EXPECT_EQ(Formats(em1.cadSystems[1]), (std::vector<int>{1, 4, 9}));

    // Departments: Design is known. Max takes the new phone, keeps his fax, and keeps his own plant A-North 2/1 and
    // his format: they are in the existing numbering already (2/1 is also the new data's number for B-One).
    ASSERT_EQ(em1.departments.size(), 2u);
    const ZielAbteilung& design = em1.departments[0];
    ASSERT_EQ(design.names.size(), 2u);
    EXPECT_EQ(design.names[0].Telefon, "0221-2");
    EXPECT_EQ(design.names[0].Fax, "0221-99");
    EXPECT_EQ(PlantOf(design.names[0]), std::make_pair(2, 1));
    EXPECT_EQ(Formats(design.names[0]), std::vector<int>{3});
    // Moritz is new there: number 5, B-One is 3/1, formats JT and STEP are 4 and 1.
    EXPECT_EQ(design.names[1].Nummer, 5);
    EXPECT_EQ(PlantOf(design.names[1]), std::make_pair(3, 1));
    EXPECT_EQ(Formats(design.names[1]), (std::vector<int>{4, 1}));
    // Test is a new department, numbered on, with Lena at A-West.
    const ZielAbteilung& test = em1.departments[1];
    EXPECT_EQ(test.Nummer, 6);
    EXPECT_EQ(test.AbtBez, "Test");
    ASSERT_EQ(test.names.size(), 1u);
    EXPECT_EQ(test.names[0].Nummer, 1);
    EXPECT_EQ(PlantOf(test.names[0]), std::make_pair(2, 4));
    EXPECT_EQ(Formats(test.names[0]), std::vector<int>{1});
}

TEST(EngpartMerge, AnAddressOverwrittenByAVersion3SheetKeepsItsEngdatNameAndCompany) {
    Empfaenger em1 = Existing();
    Empfaenger em2 = Received();
    Anschrift3 north = Location(7, "A-North");
    north.Firma = "";
    north.EngDatName = "";
    north.Ort = "Cologne";
    em2.firmen[0].werke = {north};
    MergeEngPart(em1, std::move(em2));

    const Anschrift3& merged = em1.firmen[0].werke[0];
    EXPECT_EQ(merged.Ort, "Cologne");
    EXPECT_EQ(merged.nummer, 1);
    EXPECT_EQ(merged.EngDatName, "ENGAN");
    EXPECT_EQ(merged.Firma, "A North Ltd");

    // Where the sheet has them, they are taken.
    Anschrift3 other = Location(1, "x");
    other.EngDatName = "ENGNEW";
    other.Firma = "New Ltd";
    CopyAnschrift(other, em1.firmen[0].werke[0]);
    EXPECT_EQ(em1.firmen[0].werke[0].EngDatName, "ENGNEW");
    EXPECT_EQ(em1.firmen[0].werke[0].Firma, "New Ltd");
    EXPECT_EQ(em1.firmen[0].werke[0].nummer, 1);
}

TEST(EngpartMerge, AnOlderSheetsSingleLocationIsTheExistingFirstOne) {
    Empfaenger em1;
    em1.contacts.clear();
    Empfaenger em2;
    em2.header.EngVersion = 2;
    em2.firmen = {Company(1, "Other", {Location(1, "Other")})};
    em2.contacts = {Contact(4, "Otto", {{0, 0}, {1, 1}, {2, 1}})};
    em2.departments = {Department(1, "Design", {Receiver(1, "Lena", {0, 0})})};
    MergeEngPart(em1, std::move(em2));

    // Its companies are not merged; its references 0/0 and 1/1 both name the existing 1/1.
    ASSERT_EQ(em1.firmen.size(), 1u);
    EXPECT_EQ(em1.firmen[0].Bez, "Werk1");
    ASSERT_EQ(em1.contacts.size(), 1u);
    EXPECT_EQ(em1.contacts[0].Nummer, 1);
    EXPECT_EQ(Plants(em1.contacts[0]), (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(PlantOf(em1.departments.at(0).names.at(0)), std::make_pair(1, 1));
}

TEST(EngpartMerge, FilesAreMergedOnDiskAndAMissingOrDamagedOneChangesNothing) {
    TempDir dir;
    const Path existing = dir / "Engpart" / "PARTNER.dat";
    const Path received = dir / "Engpart" / "PARTNER.tmp";
    Existing().SaveToFile(existing);
    const std::string before = Slurp(existing);

    EXPECT_FALSE(MergeEngPartFiles(existing, dir / "Engpart" / "none.tmp"));
    EXPECT_EQ(Slurp(existing), before);

    Spit(received, "cut");
    EXPECT_THROW(MergeEngPartFiles(existing, received), EEngpartProfileError);
    EXPECT_EQ(Slurp(existing), before);

    Received().SaveToFile(received);
    Spit(existing, before.substr(0, 300));
    EXPECT_THROW(MergeEngPartFiles(existing, received), EEngpartProfileError);
    EXPECT_EQ(Slurp(existing), before.substr(0, 300));

    Spit(existing, before);
    ASSERT_TRUE(MergeEngPartFiles(existing, received));
    Empfaenger merged;
    ASSERT_TRUE(merged.LoadFromFile(existing));
    // The same as merging in memory what the two files hold.
    Empfaenger expected, received2;
    Spit(dir / "existing.dat", before);
    ASSERT_TRUE(expected.LoadFromFile(dir / "existing.dat"));
    ASSERT_TRUE(received2.LoadFromFile(received));
    MergeEngPart(expected, std::move(received2));
    EXPECT_TRUE(merged.SaveToBytes() == expected.SaveToBytes());

    // Without existing data the received data is all there is.
    const Path fresh = dir / "Engpart" / "NEW.dat";
    ASSERT_TRUE(MergeEngPartFiles(fresh, received));
    ASSERT_TRUE(merged.LoadFromFile(fresh));
    EXPECT_EQ(merged.firmen.size(), 3u); // the new profile's "Werk1", then A and B
    EXPECT_EQ(Plants(merged.contacts.at(1)), (std::vector<std::pair<int, int>>{{2, 1}, {2, 2}, {3, 2}, {7, 7}}));
}

TEST(EngpartMerge, ASheetIsReadOverOrIntoThePartnersDataAndOneThatCannotBeReadChangesNothing) {
    TempDir dir;
    const Path target = dir / "Engpart" / "ACME.dat";
    Existing().SaveToFile(target);
    const std::string before = Slurp(target);
    const std::string sheet = "1.1;ENGPART version;003\r\n"
                              "3.1.1.1;Company (short);A\r\n"
                              "3.1.1.4.1.1;Plant / Site (short);A-East\r\n"
                              "3.2.1.1;Contact person;Nora\r\n"
                              "99;END;\r\n";

    for (const std::string& bad : {std::string("no sheet at all\r\n"), std::string()}) {
        for (const bool keep : {false, true}) {
            EXPECT_ANY_THROW(ReadEngpartSheet(Spit(dir / "bad.txt", bad), target, keep));
            EXPECT_EQ(Slurp(target), before);
        }
    }
    EXPECT_ANY_THROW(ReadEngpartSheet(dir / "missing.txt", target, true));
    EXPECT_EQ(Slurp(target), before);

    // Kept: the sheet's data join the existing ones, and the read sheet stays beside them.
    Spit(dir / "sheet.txt", sheet);
    test::ShellOutput("gzip -c sheet.txt > sheet.gz", dir.Get());
    ReadEngpartSheet(dir / "sheet.gz", target, true);
    Empfaenger merged;
    ASSERT_TRUE(merged.LoadFromFile(target));
    EXPECT_EQ(merged.contacts.size(), 2u);
    EXPECT_EQ(merged.firmen.at(0).werke.size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(dir / "Engpart" / "ACME.tmp"));

    // Replaced: only what the sheet says.
    ReadEngpartSheet(Spit(dir / "sheet.txt", sheet), target, false);
    Empfaenger replaced;
    ASSERT_TRUE(replaced.LoadFromFile(target));
    ASSERT_EQ(replaced.contacts.size(), 1u);
    EXPECT_EQ(replaced.contacts[0].Anspr, "Nora");
}

} // namespace
} // namespace qx5::engpart
