/*
 * Checks the partner registry over small .dbf tables. Table implements TPartnerDB for one partner
 * type; the fixture creates two files and registers the classes, then Add writes partners through
 * the registry and Names lists them back. Look-ups use summaries that the registry keeps, so many
 * tests change a table and expect the next look-up to show it. Others cover filters, cursors,
 * unused names, groups, damaged files and threads.
 */
#include "common/partners/partners.h"

#include "common/support/core_fixture.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/scope_exit.h"

#include <thread>

namespace qx5 {
namespace {

using enum TPartnerType;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using Strings = std::vector<std::string>;

/// A table for one partner type, whose key codes begin with the type's name.
template <TPartnerType type>
class Table final : public TPartnerDB {
public:
    // The order must be that of the fields in Create, as the values serve as field positions:
    // kKeyCode is 0 for KEYCODE, kNotes 8 for NOTES.
    enum Column { kKeyCode, kName, kIn, kOut, kGroup, kUserGroups, kDisabled, kEdi, kNotes };

    static Path File() { return DirMan().MakeFolder("$DBASE$") / (PartnerTypeToString(type) + ".dbf"); }
    static bool DBExists() { return std::filesystem::exists(File()); }
    static bool KeyCodeMatch(std::string_view keyCode) { return keyCode.starts_with(PartnerTypeToString(type)); }
    static bool Supports(TPartnerType other) { return other == type; }
    static void Create() {
        using enum FieldType;
        const TDataBaseField fields[] = {
            {"KEYCODE", Character, 12}, {"NAME", Character, 40},  {"DIRIN", Character, 200},
            {"DIROUT", Character, 200}, {"GROUP", Character, 12}, {"USERS", Character, 40},
            {"DISABLED", Logical},      {"EDI", Logical},         {"NOTES", Memo}};
        CreateTable(File(), fields);
    }

    explicit Table(DBMode mode) : TPartnerDB(File(), mode) {}

    /// Runs whenever a name is read, as the look-ups of a table of its own may.
    static inline std::function<void(std::string_view keyCode)> onNameRead;

    void GetNewSet() override {
        NewSet();
        // For AS2 this makes 3 + 8 = 11 characters. KEYCODE holds 12, so the type's name may have
        // four at most.
        SetKeyCode(UnusedKeyCode(PartnerTypeToString(type), 8));
    }
    std::string GetKeyCode() const override { return GetText(kKeyCode); }
    void SetKeyCode(std::string_view keyCode) override { SetText(kKeyCode, keyCode); }
    std::string GetName() const override {
        if (onNameRead)
            onNameRead(GetKeyCode());
        return GetText(kName);
    }
    void SetName(std::string_view name) override { SetText(kName, name); }
    std::string GetDirIncoming() const override { return GetText(kIn); }
    void SetDirIncoming(std::string_view folder) override { SetText(kIn, folder); }
    std::string GetDirOutgoing() const override { return GetText(kOut); }
    void SetDirOutgoing(std::string_view folder) override { SetText(kOut, folder); }
    std::string GetGroup() const override { return GetText(kGroup); }
    void SetGroup(std::string_view group) override { SetText(kGroup, group); }
    std::string GetUserGroups() const override { return GetText(kUserGroups); }
    void SetUserGroups(std::string_view groups) override { SetText(kUserGroups, groups); }
    // The table stores the opposite, so a new set, whose field is false, counts as enabled.
    bool GetEnabled() const override { return !GetBoolField(kDisabled); }
    void SetEnabled(bool enabled) override { SetBoolField(kDisabled, !enabled); }
    TPartnerEDISettings GetEDISettings() const override { return {GetBoolField(kEdi)}; }
    void SetEDISettings(const TPartnerEDISettings& settings) override { SetBoolField(kEdi, settings.ediActive); }
    TPartnerType GetPartnerType() const override { return type; }
    TPartnerFeatures GetPartnerFeatures() const override {
        return GetBoolField(kEdi) ? TPartnerFeatures{TPartnerFeature::pfEDI} : TPartnerFeatures();
    }
    NetWorkParams GetNetworkParams() const override { return {}; }
    TGPID StartSendJob(const std::optional<TFileStringList>&) override { return 0; }

private:
    Strings AssignNotes() const override { return SplitLines(GetText(kNotes)); }
    void SaveNotes(const Strings& lines) override { SetText(kNotes, JoinLines(lines)); }
};

class PartnerRegistry : public test::CoreTest {
protected:
    PartnerRegistry() {
        Table<ptAS2>::Create();
        Table<ptSFTP>::Create();
        Partners().RegisterPartnerDB<Table<ptAS2>>();
        Partners().RegisterPartnerDB<Table<ptSFTP>>();
        // Registering a class twice must not list its partners twice, and a class whose file is
        // missing yields no partner: key code EPS1 finds none.
        Partners().RegisterPartnerDB<Table<ptAS2>>();
        Partners().RegisterPartnerDB<Table<ptEPS>>(); // its file is missing
    }

    // The type must be a registered one, because GetNewPartner returns nullptr for others. fill
    // runs before the save, so what it sets is part of the first stored version.
    static std::string Add(
        TPartnerType type, std::string_view name, const std::function<void(TPartnerDB&)>& fill = [](TPartnerDB&) {}) {
        const auto partner = Partners().GetNewPartner(type);
        partner->SetName(name);
        fill(*partner);
        partner->SaveCurrentSet();
        return partner->GetKeyCode();
    }

    static Strings Names(const PartnerFilter& filter = {}) {
        Strings names;
        for (const TPartnerInfo& partner : Partners().GetPartners(filter))
            names.push_back(partner.name);
        return names;
    }
};

TEST_F(PartnerRegistry, LookUpsFollowTheTables) {
    const std::string mueller = Add(ptSFTP, "Müller AG");
    const std::string acme = Add(ptAS2, "Acme");
    EXPECT_THAT(Names(), ElementsAre("Acme", "Müller AG"));
    EXPECT_EQ(Partners().NameToKeyCode("MÜLLER ag"), mueller);
    // The unknown key is left out, and the name with a blank comes back in quotes.
    EXPECT_EQ(Partners().KeyCodesToNames(mueller + ",gone," + acme), "\"Müller AG\",Acme");
    EXPECT_LT(Partners().CompareByKeyCode(acme, mueller), 0);
    EXPECT_EQ(Partners().KeyCodeToName("", "unknown", "nobody"), "nobody");
    EXPECT_EQ(Partners().CreatePartnerInstance("EPS1"), nullptr);
    EXPECT_EQ(Partners().GetNewPartner(ptFTP), nullptr);

    // The registry must notice a save and a deletion through a cursor without a restart; after the
    // deletion neither this cursor nor a new one finds the key.
    const auto editor = Partners().CreatePartnerInstance(acme, DBMode::Write);
    editor->SetEnabled(false);
    editor->SaveCurrentSet();
    EXPECT_FALSE(Partners().IsPartnerEnabled(acme));
    editor->DeleteCurrentSet();
    EXPECT_EQ(Partners().KeyCodeToName(acme, "unknown"), "unknown");
    EXPECT_FALSE(editor->SetPartner(acme));
    EXPECT_EQ(Partners().CreatePartnerInstance(acme), nullptr);
}

TEST_F(PartnerRegistry, FiltersAdmitByTypeFeatureAndUserGroup) {
    const std::string a = Add(ptAS2, "a", [](TPartnerDB& p) { p.SetUserGroups("Sales,\"Plant 2\""); });
    const std::string b = Add(ptSFTP, "b", [](TPartnerDB& p) { p.SetEDISettings({.ediActive = true}); });

    EXPECT_THAT(Names({.types = {ptAS2, ptFTP}}), ElementsAre("a"));
    // One match suffices: b has EDI but not ENGDAT, and below, a is in Plant 2 but not in Other.
    // An empty list of user groups admits nobody, while a filter without a list admits everybody.
    EXPECT_THAT(Names({.features = {TPartnerFeature::pfEDI, TPartnerFeature::pfENGDAT}}), ElementsAre("b"));
    EXPECT_THAT(Names({.userGroups = Strings{"Other", "Plant 2"}}), ElementsAre("a"));
    EXPECT_THAT(Names({.userGroups = Strings{}}), IsEmpty());

    const PartnerFilter sales{.userGroups = Strings{"Sales"}};
    std::unique_ptr<TPartnerDB> view;
    ASSERT_TRUE(Partners().UpdatePartnerInstance(view, b));
    // A refusal by the filter also resets the view, so that no partner outside it stays open. The
    // next call then makes a new instance.
    EXPECT_FALSE(Partners().UpdatePartnerInstance(view, b, sales));
    EXPECT_EQ(view, nullptr);
    ASSERT_TRUE(Partners().UpdatePartnerInstance(view, a, sales));
    EXPECT_EQ(view->GetName(), "a");
}

TEST_F(PartnerRegistry, ACursorRereadsItsPartnerOnlyAfterAChange) {
    const std::string key = Add(ptAS2, "old", [](TPartnerDB& p) { p.SetNotes({" first ", "second"}); });
    const auto view = Partners().CreatePartnerInstance(key);
    EXPECT_EQ(view->GetNotesFirstLine(), "first");

    const auto editor = Partners().CreatePartnerInstance(key, DBMode::Write);
    editor->SetName("new");
    // Moving to the partner that the editor already holds must keep its unsaved name, or the save
    // below would store the old one.
    ASSERT_TRUE(editor->SetPartner(key));
    editor->SaveCurrentSet();
    ASSERT_TRUE(view->SetPartner(key));
    EXPECT_EQ(view->GetName(), "new");
    EXPECT_THAT(view->GetNotes(), ElementsAre(" first ", "second")) << "notes that were not read stay";

    // The view has read the notes by now, so this change must make it drop them.
    editor->SetNotes({"other"});
    editor->SaveCurrentSet();
    ASSERT_TRUE(view->SetPartner(key));
    EXPECT_THAT(view->GetNotes(), ElementsAre("other"));
}

TEST_F(PartnerRegistry, KeyCodesOfOneMillisecondDiffer) {
    // The clock stands still, so 21 partners share one instant. The first gets the number 739275 *
    // 1000 + 1000 = 739276000, in hex 2C1074E0, hence AS22C1074E0. The others must get different
    // codes of the same length.
    const TestClock clock(DateTime::From({2025, 1, 24, 0, 0, 1}));
    EXPECT_EQ(Add(ptAS2, "first"), Format("AS2%08X", 739275 * 1000 + 1000));
    std::set<std::string> keys;
    for (int i = 0; i < 20; ++i)
        keys.insert(Add(ptAS2, "more"));
    EXPECT_EQ(keys.size(), 20u);
    EXPECT_THAT(keys, testing::Each(testing::SizeIs(11)));
}

TEST_F(PartnerRegistry, UnusedNamesAndFoldersAreFound) {
    // The two folders are stored in unlike forms, one with a placeholder, backslashes and a small
    // a, the other as a native path. The comparison must see through that.
    const std::string key =
        Add(ptAS2, "Acme", [](TPartnerDB& p) { p.SetDirIncoming("%PROFILE%\\Odette\\In\\acme\\"); });
    Add(ptSFTP, "Acme (SFTP)",
        [&](TPartnerDB& p) { p.SetDirOutgoing(DirMan().Decode("%PROFILE%/Odette/Out/Acme (1)").native()); });
    Partners().AddGroup("Plants");

    EXPECT_TRUE(Partners().NameExists(" plants "));
    // The key excludes the partner itself, so it may keep its own name.
    EXPECT_FALSE(Partners().NameExists("ACME", key));
    EXPECT_EQ(Partners().GenerateUnusedPartnerName("New", "AS2"), "New");
    // The type is tried as a suffix before a number: Acme (AS2) is free, but Acme (SFTP) is taken
    // and gets (1) added.
    EXPECT_EQ(Partners().GenerateUnusedPartnerName("Acme"), "Acme (1)");
    EXPECT_EQ(Partners().GenerateUnusedPartnerName("Acme", "AS2"), "Acme (AS2)");
    EXPECT_EQ(Partners().GenerateUnusedPartnerName("Acme", "SFTP"), "Acme (SFTP) (1)");

    const char* folder = "%PROFILE%/Odette/In/Acme";
    EXPECT_EQ(Partners().DirectoryInUse(folder, TPartnerDirType::pdtIncoming).value().name, "Acme");
    EXPECT_FALSE(Partners().DirectoryInUse(folder, TPartnerDirType::pdtOutgoing));
    EXPECT_FALSE(Partners().DirectoryInUse(folder, TPartnerDirType::pdtAny, key));
    // Characters unfit for a folder name go first, which leaves Acme. That is in use for incoming
    // files and Acme (1) for outgoing ones, so 2 is next.
    EXPECT_EQ(Partners().GenerateUnusedDirName("Ac/me?"), "Acme (2)");
    EXPECT_NE(Partners().GenerateUnusedDirName(".."), "..");
}

TEST_F(PartnerRegistry, GroupsLastOnceSaved) {
    const std::string plants = Partners().AddGroup(" Plants ");
    const std::string gone = Partners().AddGroup("Gone");
    EXPECT_EQ(Partners().AddGroup("PLANTS"), plants);
    EXPECT_EQ(Partners().AddGroup(" "), "");
    // A group without members does not count as one with only disabled partners.
    EXPECT_FALSE(Partners().GroupHasOnlyDisabledPartner(plants));

    const std::string member = Add(ptAS2, "Gone", [&](TPartnerDB& p) {
        p.SetGroup(plants);
        p.SetEnabled(false);
    });
    // A group and a partner may share a name; the look-up then returns the group.
    EXPECT_EQ(Partners().NameToKeyCode("Gone"), gone);
    EXPECT_TRUE(Partners().GroupHasOnlyDisabledPartner(plants));
    const std::string second = Add(ptSFTP, "b", [&](TPartnerDB& p) { p.SetGroup(plants); });
    EXPECT_FALSE(Partners().GroupHasOnlyDisabledPartner(plants));
    EXPECT_EQ(Partners().CountPartnerInGroup(plants), 2);
    EXPECT_EQ(Partners().CountPartnerInGroup(plants, true), 1);
    EXPECT_THAT(Partners().GetGroups({member, second, Add(ptAS2, "loner")}), ElementsAre(plants));

    // The name is full of characters with a meaning in markup, so it comes back intact only if
    // saving escapes them.
    Partners().SetGroupName(plants, "Werke <Süd> & \"Nord\"");
    Partners().DeleteGroup(gone);
    Partners().SaveGroups();
    // A second registry object reads the saved file, as the next run would; the deleted group is
    // not in it.
    TQX5Partners nextRun;
    EXPECT_THAT(nextRun.GetGroupKeys(), ElementsAre(plants));
    EXPECT_EQ(nextRun.KeyCodeToName(plants), "Werke <Süd> & \"Nord\"");
}

TEST_F(PartnerRegistry, DamageIsContained) {
    const Path groups = test::Spit(DirMan().Decode(kPartnerGroupsFile), "<partnergroups><gro");
    // Saving replaces the unreadable file, so its content must be kept beside it.
    Partners().SaveGroups();
    EXPECT_EQ(test::Slurp(groups.native() + ".damaged"), "<partnergroups><gro");

    Add(ptAS2, "known");
    // This look-up fills the summaries while the table is still readable. After the damage the
    // registry goes on with them, so known stays listed, and repeated look-ups log the error once.
    EXPECT_THAT(Names(), ElementsAre("known"));
    test::Spit(Table<ptAS2>::File(), "garbage");
    Add(ptSFTP, "new");
    EXPECT_THAT(Names(), ElementsAre("known", "new"));
    EXPECT_TRUE(Partners().NameExists("known"));
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("groups are damaged"), HasSubstr("AS2.dbf\" is damaged")));
}

TEST_F(PartnerRegistry, ThreadsSeeTheirOwnPartners) {
    std::vector<std::jthread> threads;
    for (const TPartnerType type : {ptAS2, ptSFTP}) {
        threads.emplace_back([type] {
            // Each thread looks up at once what it has just saved, while the other writes to
            // another table and both add groups. The names must be there without waiting.
            for (int i = 0; i < 10; ++i) {
                const std::string name = Format("%s %d", PartnerTypeToString(type), i);
                EXPECT_EQ(Partners().KeyCodeToName(Add(type, name)), name);
                EXPECT_EQ(Partners().KeyCodeToName(Partners().AddGroup(name)), name);
            }
        });
    }
}

TEST_F(PartnerRegistry, ATableThatAsksTheRegistryWhileItIsReadGetsTheSummariesOfBefore) {
    Add(ptAS2, "first");
    EXPECT_THAT(Names(), ElementsAre("first"));
    Add(ptAS2, "second");
    Strings asked;
    // The hook runs in the middle of a reread. Until that is complete, look-ups get the previous
    // summaries: first is in them, second is not. A look-up that waited for the reread would wait
    // for itself.
    Table<ptAS2>::onNameRead = [&](std::string_view keyCode) {
        asked.push_back(Partners().KeyCodeToName(keyCode, "unknown"));
    };
    // onNameRead is static and refers to the local asked, so it must be cleared before asked goes;
    // done is declared later and thus destroyed earlier.
    const ScopeExit done([] { Table<ptAS2>::onNameRead = {}; });
    EXPECT_THAT(Names(), ElementsAre("first", "second"));
    EXPECT_THAT(asked, ElementsAre("first", "unknown"));
}

TEST(PartnerFeatures, AreListedInOrder) {
    using enum TPartnerFeature;
    // The order given does not matter, and client and server merge into one entry when both are
    // present.
    EXPECT_EQ(PartnerFeaturesToString({pfSFTPServer, pfSFTPClient, pfAutoCert, pfEDI}), "EDI, PDX, Client/Server");
    EXPECT_EQ(PartnerFeaturesToString({pfSFTPServer, pfENGDAT}), "ENGDAT, Server");
}

} // namespace
} // namespace qx5
