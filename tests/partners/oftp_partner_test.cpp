/*
 * Checks OFTP partners through their stored table: the file format shared with other tools,
 * special keys, the lookup of a caller, grouping by SSID, the exported setup and the dialled
 * number. Tests add records with AddOFTPPartner or AddSame and then read them through a partner
 * object or the functions for groups. Several tests depend on the order in which records are
 * added, because records with one SSID build up and later ones change the answer.
 */
#include "common/partners/partners.h"
#include "common/settings/own_station_info.h"
#include "common/settings/settings.h"
#include "common/support/core_fixture.h"
#include "foundation/text.h"
#include "partners/mandant_manager.h"
#include "partners/register.h"
#include "partners/setup/comm_setup.h"
#include "partners/ssid_groups.h"
#include "partners/support/test_partner.h"
#include "support/shell.h"

namespace qx5 {
namespace {

using enum TFindASetResult;
using test::AddOFTPPartner;
using testing::ElementsAre;
using testing::HasSubstr;
using Change = std::function<void(TOFTPPartnerEdit&)>;

class OFTPPartners : public test::CoreTest {
protected:
    OFTPPartners() {
        RegisterPartners(GetServices());
        ProvidePartnerTable();
    }

    /// A partner with the SSID "O0013SAME".
    static std::string AddSame(std::string_view name, const Change& change = {}) {
        return AddOFTPPartner(name,
                              [&](TOFTPPartnerEdit& partner) {
                                  partner.SetSSID("O0013SAME");
                                  // The default argument is an empty std::function, and calling
                                  // that would throw std::bad_function_call. The change runs after
                                  // the SSID is set, so it may replace it.
                                  if (change)
                                      change(partner);
                              })
            .keyCode;
    }

    Path Table() const { return DirMan().Decode(kOFTPPartnerTable); }
};

TEST_F(OFTPPartners, AnotherToolReadsTheTableAndAppendsToIt) {
    AddOFTPPartner("Acme", [](TOFTPPartnerEdit& partner) { partner.SetName("Müller"); });
    const Path table = Table();
    // The table can be read and written by its owner alone.
    EXPECT_EQ(test::ShellOutput("stat -c %a " + test::ShellQuote(table.native())), "600\n");
    Restart();
    // The script appends a record by hand as the dBASE format lays it out. It seeks to 641 + 717,
    // just past the header and the first record, and so overwrites the old end mark. The leading
    // blank marks the record as not deleted, each field is padded to its length, and 0x1A ends the
    // file again. The record count, four little-endian bytes at offset 4, then becomes 2; without
    // that the new record would not be counted.
    test::Spit(Root() / "tool.py", R"(
import dbfread, struct, sys
table = dbfread.DBF(sys.argv[1], encoding='cp1252', raw=True)
first = next(iter(table))
print(table.header.headerlen, table.header.recordlen, first['BESCHREIB'].decode('cp1252').strip() == 'M\xfcller',
      first['FLAGS'].decode().strip())
values = dict(BESCHREIB='Other', FLAGS='S05', ICD='0177', ORGANISAT='ACME', KEYCODE='0A1B2C3D')
with open(sys.argv[1], 'r+b') as file:
    file.seek(641 + 717)
    file.write(b' ' + b''.join(values.get(f.name, '').ljust(f.length).encode() for f in table.fields) + b'\x1a')
    file.seek(4)
    file.write(struct.pack('<I', 2))
)");
    // The printed header and record lengths confirm the two numbers that the script uses for
    // seeking.
    EXPECT_EQ(test::ShellOutput("/usr/bin/python3 tool.py " + test::ShellQuote(table.native()), Root()),
              "641 717 True B005Y10000000010\n");

    // The services are registered again after the restart, so the table is read with the record
    // that the tool added.
    RegisterPartners(GetServices());
    ProvidePartnerTable();
    EXPECT_EQ(Partners().KeyCodeToName("0A1B2C3D"), "Other");
    TOFTPPartnerEdit other;
    ASSERT_TRUE(other.SetPartner("0A1B2C3D"));
    // The SSID is put together from an "O", the ICD and the padded organisation field.
    EXPECT_EQ(other.GetSSID(), "O0177ACME          ");
    // The tool wrote just the three flags "S05". The missing ones read as defaults, here level '1'
    // and enabled, and saving writes out all 16.
    EXPECT_EQ(other.GetFlagField(PartnerFlag::ProtocolLevel), '1');
    EXPECT_TRUE(other.GetEnabled());
    EXPECT_FALSE(other.OFTP2FunctionsActive());
    other.SetOutSignFiles(true);
    other.SetOutCryptFiles(true);
    other.SetInSignEERP(true);
    other.SaveCurrentSet();
    EXPECT_EQ(other.Field("FLAGS").GetAsString(), "S051Y00030000210");
    EXPECT_TRUE(other.OFTP2FunctionsActive());
}

TEST_F(OFTPPartners, OlderSpecialKeysAreReadAndRewritten) {
    // OwnSSIDIdx=1 in the text below refers to an own ID by number, so that ID has to exist before
    // parsing. The number wins over OwnSSID=X.
    const int ownId = MandantManager().AddNewID("O0013SECOND");
    const TSpecialFuncs funcs = TSpecialFuncs::Parse(
        "[Options]\r\nfiletype=BINARY\r\nUseDHEOnly=1\r\nEbcDicVDA=1\r\nEdiEbcDic=2\r\nPacketSize=-4\r\n"
        "FixedFileNameSending=ORDERS\r\nFixFileNames=~M1~\r\nAltOdetteChar=\xFF\r\nOwnSSIDIdx=1\r\nOwnSSID=X\r\n"
        "OwnSFID=OLD\r\nUnknown=1\r\nNotes=\"one,\"two words\"\"\r\n");
    EXPECT_EQ(funcs.SendingFormat(), 'F');
    // PacketSize=-4 is not taken as a length; the result is 128.
    EXPECT_EQ(funcs.maxRecSize, 128);
    EXPECT_EQ(funcs.firstOdetChar, ' ');
    EXPECT_EQ(funcs.ownSSID, MandantManager().GetMandant(ownId).sxID);
    EXPECT_EQ(funcs.ownSFID, "OLD");
    EXPECT_THAT(funcs.notes, ElementsAre("one", "two words"));
    // The matcher wants exactly these lines in any order, so keys such as Unknown or PacketSize
    // must not be written. Older forms come out changed: UseDHEOnly=1 becomes 4, and ORDERS from
    // FixedFileNameSending moves into FixFileNames. The text is converted to UTF-8 first, so the
    // single byte 0xFF compares equal to "ÿ".
    EXPECT_THAT(SplitLines(ToUtf8(Trim(funcs.ToIniText()))),
                testing::UnorderedElementsAre("[Options]", "Filetype=SET", "SendingDate=0", "SendingDateGroup=0",
                                              "SendingDateFile=0", "NotesFirstLine=0", "EdiEbcDic=1", "OwnSSIDIdx=1",
                                              testing::ContainsRegex("^FixFileNames=~M1~.*Standard.*ORDERS"),
                                              "AltOdetteChar=ÿ", "UseDHEOnly=4", "Notes=\"one,\"two words\"\""));
}

TEST_F(OFTPPartners, NotesCannotSetKeys) {
    const auto added = AddOFTPPartner("Acme", [](TOFTPPartnerEdit& partner) {
        // Notes and user groups are stored among the special keys, where a raw line break would
        // start a new line that reads as a key. The break splits this note into two instead, while
        // the empty note and the quotes survive.
        partner.SetNotes({"first\r\nNoDomainValidation=1", "", "say \"hi\""});
        partner.SetUserGroups("a\nExcludeDHE=1");
    });
    TOFTPPartnerRead partner;
    ASSERT_TRUE(partner.SetPartner(added.keyCode));
    EXPECT_FALSE(partner.GetSpecialFuncs().noDomainValidation);
    EXPECT_FALSE(partner.GetSpecialFuncs().excludeDHE);
    EXPECT_THAT(partner.GetNotes(), ElementsAre("first", "NoDomainValidation=1", "", "say \"hi\""));
}

TEST_F(OFTPPartners, ACallerGetsTheVerdictOfTheLastRecordWithItsSSID) {
    TOFTPPartnerRead table;
    OFTPCaller caller{TSxID("O0013SAME"), "SECRET", "4713"};
    // With no partner in the table yet, the lookup reports a database error, not an unknown
    // caller.
    EXPECT_EQ(table.FindASet(caller).result, fasDBError);

    // Each pass adds one more record with the same SSID and leaves the earlier ones in place, so
    // the verdict has to follow the newest. "secret" differs from the caller's password in case
    // alone and is refused, and the caller's number 4713 is not in the list 4711,4712.
    const std::pair<Change, TFindASetResult> records[] = {
        {[](auto& p) { p.SetL3Type(TL3Type::l3tTLS); }, fasNotFound},
        {[](auto& p) { p.SetPartnerPassword("secret"); }, fasWrongPW},
        {[](auto& p) { p.SetEnabled(false); }, fasPartnerDisabled},
        {[](auto& p) { p.SetFlagsField(PartnerFlag::AccountType, 'S'); }, fasSenderOnly},
        {[](auto& p) { p.ChangeSpecialFuncs().isdnNrInGoing = "4711,4712"; }, fasWrongNumber}};
    for (const auto& [change, verdict] : records) {
        AddSame("Refused", change);
        const CallerLookup lookup = table.FindASet(caller);
        EXPECT_EQ(lookup.result, verdict);
        // Our own password is handed out only with fasOK.
        EXPECT_EQ(lookup.password, "");
    }

    AddSame("Good", [](auto& p) { p.SetOwnPassword("ANSWER"); });
    const CallerLookup found = table.FindASet(caller);
    EXPECT_EQ(found.result, fasOK);
    EXPECT_EQ(found.password, "ANSWER");
    EXPECT_EQ(found.inDir, DirMan().Decode("$DATA$\\In\\Good"));
    // Six records now share the SSID, but five count. This fits the first one, whose lookup gave
    // fasNotFound and not a refusal.
    EXPECT_EQ(found.ssidMatches, 5);
    EXPECT_EQ(table.GetName(), "Good");

    AddOFTPPartner("Elsewhere");
    // One letter differs from O0013SAME, so there is no match, but the nearest known SSID is
    // reported.
    caller.ssid = TSxID("O0013SANE");
    EXPECT_EQ(table.FindASet(caller).closestSSID, TSxID("O0013SAME"));
}

TEST_F(OFTPPartners, ThoseOfOneSSIDAreGrouped) {
    using enum TSameSSIDResult;
    const std::string own = Partners().AddGroup("Own");
    const SSIDMember first{"O0013SAME", AddSame("First", [&](auto& p) { p.SetGroup(own); })};
    // A disabled partner is no duplicate, so the first one still stands alone.
    AddSame("Off", [](auto& p) { p.SetEnabled(false); });
    EXPECT_EQ(TestSameSSID(first).result, ssrNoDuplicate);
    const SSIDMember second{"O0013SAME", AddSame("Second")};
    // The second partner has no group yet, while the first is in "Own"; that group is also the one
    // proposed for the second.
    EXPECT_EQ(TestSameSSID(first).result, ssrLastInGroup);
    EXPECT_EQ(TestSameSSID(second).groupKey, own);

    const std::string group = AddPartnerToGroup(first);
    EXPECT_THAT(Partners().KeyCodeToName(group), HasSubstr("SSID O0013SAME ("));
    EXPECT_EQ(FindFirstPartnerOfGroup(group), "Second");
    EXPECT_EQ(TestSameSSID({"O0013SAME"}).result, ssrMultipleGroups);
    EXPECT_TRUE(FitsGroup(group, first).empty());
    // The result lists what does not fit and is empty for a fitting member. Here both the SSID and
    // the partner type differ, which gives two entries.
    EXPECT_EQ(FitsGroup(group, {"O0013OTHER", "", TPartnerType::ptOFTP2}).size(), 2u);

    TOFTPPartnerRead table;
    // The second ID narrows the search to one record, so FindNext_SxID finds no other. Listing the
    // partners with the same SSID in between must not move the reader off that record.
    ASSERT_TRUE(table.FindFirst_SxID("O0013SAME", "O0013SECOND"));
    EXPECT_EQ(table.GetPartnersWithSameSSID().size(), 2u);
    EXPECT_EQ(table.GetName(), "Second");
    EXPECT_FALSE(table.FindNext_SxID());
}

TEST_F(OFTPPartners, OurSetupCarriesOurPasswordAndThePartnersLevels) {
    struct Preferences : IOwnCommSetup {
        bool InitFromGlobalPreferences(TOFTPCommSetup& setup, const Request& request) override {
            setup.stationInformation = {.stationName = "We", .issuerIDCode = "O0013", .companyName = "Us"};
            return request.transports == TL3TypeSet{TL3Type::l3tTCPIP};
        }
    };
    // Must be in place before the first SaveToPDX, which gets our station data from this service.
    GetServices().Adopt<IOwnCommSetup>(std::make_unique<Preferences>());
    const Path file = Root() / "setup.xml";
    TOFTPPartnerRead partner;
    partner.SetPartner(AddSame("Tls", [](auto& p) { p.SetL3Type(TL3Type::l3tTLS); }));
    EXPECT_FALSE(partner.SaveToPDX(file, false, {}));
    EXPECT_FALSE(std::filesystem::exists(file));

    partner.SetPartner(AddSame("Tcp", [](auto& p) { p.SetOwnPassword("OURS"); }));
    ASSERT_TRUE(partner.SaveToPDX(file, false, {}));
    TOFTPCommSetup written;
    ASSERT_TRUE(written.LoadFromXML(file)) << written.ErrorText();
    // The extra parentheses keep the preprocessor from splitting the braced values at their
    // commas.
    EXPECT_EQ(written.session, (TSessionSettings{'1', '5', "OURS"}));
}

TEST_F(OFTPPartners, AnUnsetPrefixIsNotDialled) {
    const auto partner = Partners().CreatePartnerInstance(AddSame("Isdn", [](auto& p) {
        p.SetL3Type(TL3Type::l3tISDN);
        p.SetAddress("4711");
    }));
    EXPECT_EQ(partner->GetNetworkParams().isdnNumber, "4711");
    // The prefix is set after the partner object was created, so GetNetworkParams() has to look it
    // up on each call: "0" and "4711" give "04711".
    Settings().Set(kPBXPrefix, "0");
    EXPECT_EQ(partner->GetNetworkParams().isdnNumber, "04711");
}

} // namespace
} // namespace qx5
