/*
 * Checks the functions that edit a partner profile: adding up to a limit, removing, and keeping
 * the references between records right afterwards. The remove functions take zero-based positions,
 * while records and references carry numbers from 1, so a removal shifts the later numbers and the
 * references must follow. Profile builds fresh starting data for the removal tests; others start
 * from a default Absender.
 */
#include "engdat/engpart/engpart_edit.h"

#include <gmock/gmock.h>

namespace qx5::engpart {
namespace {

using ::testing::ElementsAre;

/// Two companies, the second with three locations; three formats; references across them.
Absender Profile() {
    Absender profile;
    // A default Absender already has a company; without the clear, North would not be number 1 nor
    // South number 2.
    profile.firmen.clear();
    AddCompany(profile, "North");
    AddCompany(profile, "South");
    // AddCompany brings a first site along, so two more make three.
    AddSite(profile.firmen[1], "South-B");
    AddSite(profile.firmen[1], "South-C");
    for (int i = 0; i < 3; ++i)
        AddFormat(profile);
    AddCADSystem(profile);
    AddDepartment(profile);
    AddContact(profile);
    return profile;
}

TEST(EngpartEdit, RemovingAFormatRenumbersEveryReferenceToTheLaterOnes) {
    Absender profile = Profile();
    EndEmpf3& receiver = profile.departments[0].names[0];
    ASSERT_TRUE(SetFormatRefs(receiver, {3, 2, 1}));
    ASSERT_TRUE(SetFormatRefs(profile.cadSystems[0], {2, 3}));

    // Position 1 is format 2. References to it drop out and 3 becomes 2, so {3, 2, 1} turns into
    // {2, 1} and {2, 3} into {2}.
    ASSERT_TRUE(RemoveFormat(profile, 1));
    EXPECT_THAT(FormatRefs(profile.departments[0].names[0]), ElementsAre(2, 1));
    EXPECT_THAT(FormatRefs(profile.cadSystems[0]), ElementsAre(2));
    ASSERT_EQ(profile.formats.size(), 2u);
    EXPECT_EQ(profile.formats[1].Nummer, 2) << "the former format 3";
    EXPECT_EQ(profile.departments[0].names[0].refFormat[2], 0) << "nothing stays behind the list";
}

TEST(EngpartEdit, RemovingASiteOrCompanyMovesContactsAndReceivers) {
    Absender profile = Profile();
    ASSERT_TRUE(SetContactPlants(profile.contacts[0], {{2, 1}, {2, 3}, {1, 1}}));
    EndEmpf3& receiver = profile.departments[0].names[0];
    receiver.refFirma = 2;
    receiver.refWerk = 1;

    // This removes site 2/1. A contact holds a list, so its 2/1 entry goes and 2/3 becomes 2/2; a
    // receiver holds a single plant and falls back to the first site left.
    ASSERT_TRUE(RemoveSite(profile, 1, 0));
    EXPECT_THAT(ContactPlants(profile.contacts[0]), ElementsAre(PlantRef{2, 2}, PlantRef{1, 1}));
    EXPECT_EQ(PlantRef(receiver.refFirma, receiver.refWerk), (PlantRef{2, 1})) << "the new first site";
    EXPECT_EQ(*PlantName(profile, {2, 1}), "South-B");
    EXPECT_EQ(profile.firmen[1].werke[1].nummer, 2);

    receiver.refWerk = 2;
    ASSERT_TRUE(RemoveCompany(profile, 0));
    EXPECT_THAT(ContactPlants(profile.contacts[0]), ElementsAre(PlantRef{1, 2}));
    EXPECT_EQ(PlantRef(receiver.refFirma, receiver.refWerk), (PlantRef{1, 2}));
    EXPECT_EQ(profile.firmen[0].nummer, 1);

    ASSERT_TRUE(SetContactPlants(profile.contacts[0], {{1, 2}}));
    receiver.refWerk = 2;
    // With West added, the removal is not refused as that of the last company. The contact's only
    // plant goes with its company and leaves an empty list, while the receiver falls back to 1/1.
    ASSERT_TRUE(AddCompany(profile, "West"));
    ASSERT_TRUE(RemoveCompany(profile, 0));
    EXPECT_TRUE(ContactPlants(profile.contacts[0]).empty());
    EXPECT_EQ(PlantRef(receiver.refFirma, receiver.refWerk), (PlantRef{1, 1}));
}

TEST(EngpartEdit, TheLastRecordOfAKindStays) {
    Absender profile;
    AddContact(profile);
    AddFormat(profile);
    AddCADSystem(profile);
    AddDepartment(profile);
    // The default profile supplies the company and its site, AddDepartment the receiver, so there
    // is one of each kind here.
    EXPECT_FALSE(RemoveContact(profile, 0));
    EXPECT_FALSE(RemoveFormat(profile, 0));
    EXPECT_FALSE(RemoveCADSystem(profile, 0));
    EXPECT_FALSE(RemoveDepartment(profile, 0));
    EXPECT_FALSE(RemoveReceiver(profile.departments[0], 0));
    EXPECT_FALSE(RemoveCompany(profile, 0));
    EXPECT_FALSE(RemoveSite(profile, 0, 0));
    EXPECT_FALSE(RemoveContact(profile, 5)) << "no such record";
    EXPECT_EQ(profile.contacts.size(), 1u);
}

TEST(EngpartEdit, NoListGrowsPastWhatASheetCanNumber) {
    Absender profile;
    for (std::size_t i = 0; i < kMaxRecords; ++i) {
        ASSERT_TRUE(AddFormat(profile));
        ASSERT_TRUE(AddContact(profile));
        ASSERT_TRUE(AddDepartment(profile));
    }
    EXPECT_FALSE(AddFormat(profile));
    EXPECT_FALSE(AddContact(profile));
    EXPECT_FALSE(AddDepartment(profile));
    EXPECT_EQ(profile.formats.back().Nummer, 99);
    EXPECT_EQ(FormatLine(99, "STEP"), "99 - STEP");

    // One entry above the limit refuses the whole list; it is not cut to fit.
    std::vector<PlantRef> plants(kMaxRecords + 1, PlantRef{1, 1});
    EXPECT_FALSE(SetContactPlants(profile.contacts[0], plants));
    EXPECT_FALSE(SetFormatRefs(profile.cadSystems.emplace_back(), {1, 100})) << "no three-digit format number";
}

TEST(EngpartEdit, FormatLinesReadBackTheirNumber) {
    EXPECT_EQ(FormatLine(7, "IGES"), " 7 - IGES");
    EXPECT_EQ(FormatNumberOf(" 7 - IGES"), 7);
    EXPECT_EQ(FormatNumberOf("12 - STEP"), 12);
    EXPECT_EQ(FormatNumberOf("<New file format>"), std::nullopt);
    EXPECT_EQ(FormatNumberOf(""), std::nullopt);
}

TEST(EngpartEdit, APartnerDataContactIsKnownByItsFunctionInAnyCase) {
    struct Case {
        const char* function;
        bool offered;
    };
    for (const Case& c : {Case{"Partner data", true}, Case{"PARTNERDATEN", true}, Case{"partnerdaten und CAD", true},
                          Case{"Hotline", false}, Case{"", false}}) {
        Ansprech3 contact;
        // Only the first numFunkt entries of Funkt are looked at, so the count must be set along
        // with the text.
        contact.Funkt[0] = ToAnsi(c.function);
        contact.numFunkt = 1;
        EXPECT_EQ(IsPartnerDataContact(contact), c.offered) << c.function;
    }
    Ansprech3 unset;
    unset.Funkt[0] = "Partner data";
    EXPECT_FALSE(IsPartnerDataContact(unset)) << "only the functions it counts";
}

} // namespace
} // namespace qx5::engpart
