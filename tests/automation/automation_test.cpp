/*
 * Takes automation rules through saving, loading, importing and validating, and checks which
 * received files reach a filter graph. The fixture registers the partner and automation services
 * and owns one TAutomationManager. A test either hands that manager a list through UpdateAndSave
 * or puts a rule file in place and calls Init, and then compares the copy that Loaded takes of its
 * rules. Whole settings are compared, so a single lost field fails a test. Files must lie in their
 * folder before Init is called, because that is when they are read.
 */
#include "automation/automation_manager.h"

#include "automation/rule_file.h"
#include "automation/rule_validity.h"
#include "common/events/odette_interface.h"
#include "filterengine/support/filter_fixture.h"
#include "foundation/text.h"
#include "partners/register.h"
#include "partners/support/test_partner.h"
#include "platform/files.h"
#include "support/shell.h"

namespace qx5 {
namespace {

using enum TAutoRuleType;
using enum TProcessingOption;
using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;

// Sets the type last, on a copy, so the braces at the call need to name only the fields that
// matter to a test.
AutoRuleSettings Rule(TAutoRuleType type, AutoRuleSettings settings) {
    settings.SetRuleType(type);
    return settings;
}

/// Tagged strings, as the older rule files hold them.
std::string Texts(std::initializer_list<std::string_view> texts) {
    // Each text becomes the byte 0x06, one length byte and the characters without a terminator, so
    // "In" gives 06 02 49 6E. A text must stay below 256 bytes for its length to fit.
    std::string bytes;
    for (const std::string_view text : texts)
        bytes += "\x06"s + static_cast<char>(text.size()) + std::string(text);
    return bytes;
}

class Automation : public test::FilterTest {
protected:
    // Members are built before this body runs, so the manager exists before the two services do; a
    // test first uses it when both are in place.
    Automation() {
        RegisterPartners(GetServices());
        RegisterAutomation(GetServices());
    }

    std::vector<AutoRuleSettings> Loaded() {
        // The object from Lock lives until the copy is made, so a test compares a snapshot and
        // holds nothing while it does.
        const auto rules = manager.Lock();
        return {rules->begin(), rules->end()};
    }

    /// Graphs are loaded in the order of the calls, so a run that was asked for later finds them in place.
    void AwaitGraphs() { RunFilter("TFilter_Capture", {}, test::DataItem("")); }

    std::vector<test::CapturedItem> CapturedBy(std::string_view id) const {
        auto items = Captured();
        // An item without metadata is dropped even if its id matches, so a test that waits for a
        // capture is not satisfied by an empty item.
        std::erase_if(items, [&](const auto& item) { return item.by != id || item.metaData.GetCount() == 0; });
        return items;
    }

    TAutomationManager manager;
};

TEST_F(Automation, EveryKindOfRuleSurvivesTheFile) {
    // The comparison at the end is exact: the blank after "/Büro " and the umlaut must both come
    // back from the file, so a reader that trims or recodes folder names fails here.
    std::vector<AutoRuleSettings> rules = {
        Rule(arDirectSend, {.sourceDir = "/Büro ", .sourceMask = "*.x", .delay = 5, .targetKeyCode = "A"}),
        Rule(arExternalEDI, {.sourceDir = "/e",
                             .sourceMsgType = "ediauto",
                             .sourceCharset = TCharacterSet::csEBCDIC,
                             .sourceFilter = "f",
                             .procOptions = {poOverrideDefaultEDI, poPrintEDI}}),
        Rule(arEDIImport, {.active = true,
                           .alias = "In",
                           .sourceDir = "/i",
                           .convRule = "a.cnv",
                           .targetKeyCode = "B",
                           .targetFilename = "x###",
                           .targetCounter = 7}),
        Rule(arEDIExport, {.alias = "Out",
                           .sourceKeyCode = "C",
                           .sourceMsgType = "T",
                           .targetFilename = "/o/*",
                           .targetCharset = TCharacterSet::csEBCDIC,
                           .targetFilter = "g",
                           .saveAsDefXML = true})};
    TAutoRules list;
    // The first two rules name no alias. Whatever AddRule settles on is copied into the expected
    // list, since the alias is compared too.
    for (AutoRuleSettings& rule : rules)
        rule.alias = list.AddRule(TAutoRule(rule)).GetAlias();
    manager.UpdateAndSave(std::move(list));
    // The three values run together without a separator: version 1.2, one rule with an active
    // attribute, and the third rule's counter 7. An inactive rule must therefore carry no such
    // attribute, or the count would rise.
    EXPECT_EQ(test::ShellOutput("xmllint --xpath 'concat(/automation/@version, count(//rule[@active]), "
                                "//rule[3]/target[@type=\"edioutbox\"]/filecounter)' autorules.xml",
                                DirMan().Decode("$PREF$")),
              "1.217\n");
    ASSERT_TRUE(manager.Init());
    EXPECT_EQ(Loaded(), rules);

    // The clone is taken while the counter is 7, and the live rule then counts on to 8. Saving the
    // clone must keep the 8: if an edited copy could set the counter back, the same number would
    // be given out twice.
    TAutoRules edited = manager.CloneRules();
    std::next(manager.Lock()->begin(), 2)->targetCounter = 8;
    manager.UpdateAndSave(std::move(edited));
    EXPECT_EQ(Loaded().at(2).targetCounter, 8);
}

TEST_F(Automation, RepairsTextsOfAnOlderFileAndLeavesADamagedOne) {
    // The folder arrives garbled and must come out as Büro, while the mask ä* is already right and
    // must pass unchanged, so the repair has to tell the two apart. Init also writes the result
    // back, raising the version from 1.1 to 1.2.
    const Path file = PutFile(kAutoRulesFile, R"(<automation version="1.1"><rules><rule><source type="file">
        <directory>BÃƒÂ¼ro</directory><filemask>ä*</filemask></source><target type="outbound"/></rule></rules></automation>)");
    ASSERT_TRUE(manager.Init());
    EXPECT_THAT(test::Slurp(file), testing::AllOf(HasSubstr(">Büro<"), HasSubstr(">ä*<"), HasSubstr("\"1.2\"")));

    // The text breaks off inside its first tag. Init must fail without writing, or an empty list
    // would replace what could still be rescued from the file.
    test::Spit(file, "<automation");
    EXPECT_FALSE(manager.Init());
    EXPECT_TRUE(Log().Contains("Fatal error loading automation rules"));
    EXPECT_EQ(test::Slurp(file), "<automation");
}

TEST_F(Automation, AFileOfTheFirstVersionKeepsItsPathsWhenTheDataMoves) {
    // Its rules are never used: the start imports the older rule files in its place. Written anew it would become a
    // file of the current version, whose rules the start would take instead.
    const std::string first = R"(<automation version="1.0"><rules><rule><source type="file">
        <directory>/old/Export</directory><filemask>*</filemask></source><target type="outbound"/></rule></rules></automation>)";
    const Path file = PutFile(kAutoRulesFile, first);
    std::vector<std::string> offered;
    // The callback has a new folder ready for whatever path it is asked about. The empty list
    // shows that it was never asked, and the unchanged bytes show that the file was not rewritten
    // in a newer form either.
    MoveRulePaths(file, [&](std::string_view stored, const std::string&) {
        offered.emplace_back(stored);
        return std::optional<std::string>("/new/Export");
    });
    EXPECT_THAT(offered, ElementsAre());
    EXPECT_EQ(test::Slurp(file), first);
}

TEST_F(Automation, ImportsTheRuleFilesOfEarlierVersions) {
    // The partner is made before the import because afil.dat names it as "Acme", while the
    // imported rule must hold its key code.
    const std::string key = test::AddOFTPPartner("Acme").keyCode;
    // The first record has a folder and becomes an import rule, and of its two masks the later
    // one, *.b, is kept. The second has neither conversion rule nor folder and becomes an export
    // rule, with K and TYPE on its source side.
    PutFile("$PREF$\\convrule.dat", Texts({"ConvRules", "RuleStart", "K", "TYPE", "gone.cnv", "C:\\in"}) + "\x09" +
                                        Texts({"name", "In"}) + "\x09\x02\x07" +
                                        Texts({"filter=pre", "AutoFunc=6", "ebcdic=1", "*.a", "*.b", "EndRule"}) +
                                        Texts({"RuleStart", "K", "TYPE", "", ""}) + "\x08" + Texts({"out", "Out"}) +
                                        "\x08" + Texts({"EndRule", "End"}));
    PutFile("$PREF$\\afil.dat", Texts({"AFIL"}) + "\x02\x01\x09" + Texts({"C:\\e\\*.edi", "Acme"}) + "\x08\x08");
    // The s suffix is needed because a plain literal would end at the \0. After the first poller
    // the data breaks off: a text announces 0x7F, or 127, bytes and only "cut" follows. The poller
    // read before that is kept and the error is logged.
    PutFile("$PREF$\\polling.dat", Texts({"OQX|POLLERLIST"}) + "\x02\x01\x01\x02\0\x02\x02"s + Texts({"K", "/s/*"}) +
                                       "\x08" + Texts({"30"}) + "\x02\x01\x06\x7F" + "cut");
    ASSERT_TRUE(manager.Init());
    EXPECT_THAT(
        Loaded(),
        ElementsAre(
            Rule(arEDIImport, {.active = true,
                               .alias = "In",
                               .sourceDir = "C:\\in\\",
                               .sourceMask = "*.b",
                               .sourceCharset = TCharacterSet::csEBCDIC,
                               .sourceFilter = "pre",
                               .convRule = "gone.cnv",
                               .procOptions = {poOverrideDefaultEDI, poSendEDI, poPrintEDI},
                               .targetKeyCode = "K",
                               .targetFilename = "name",
                               .targetCounter = 7}),
            Rule(arEDIExport, {.alias = "Out", .sourceKeyCode = "K", .sourceMsgType = "TYPE", .targetFilename = "out"}),
            Rule(arExternalEDI, {.active = true,
                                 .alias = "ExternalEDI1",
                                 .sourceDir = "C:\\e\\",
                                 .sourceMask = "*.edi",
                                 .sourceMsgType = "ediauto",
                                 .targetKeyCode = key}),
            Rule(arDirectSend,
                 {.alias = "DirectSend1", .sourceDir = "/s/", .sourceMask = "*", .delay = 30, .targetKeyCode = "K"})));
    EXPECT_TRUE(Log().Contains("File poller load list error"));
    // Reads the new file itself instead of asking the manager, which shows that the import has
    // also stored its four rules there.
    EXPECT_EQ(ReadRuleFile(DirMan().Decode(kAutoRulesFile)).rules.GetCount(), 4u);
}

TEST_F(Automation, SaysWhyARuleCannotWork) {
    const std::string on = test::AddOFTPPartner("On").keyCode;
    const std::string off = test::AddOFTPPartner("Off", [](auto& partner) { partner.SetEnabled(false); }).keyCode;
    // An empty text means that the rule can work. Reasons are compared as one text, so their order
    // counts. An export folder that does not exist yet is accepted under $DATA$, but not below
    // /dev/null, which is no folder. A direct send may lack a mask; an import may not.
    const std::pair<AutoRuleSettings, std::string> cases[] = {
        {Rule(arDirectSend, {.sourceDir = "$DATA$", .targetKeyCode = on}), ""},
        {Rule(arDirectSend, {.sourceDir = "/gone", .targetKeyCode = off}),
         "Search directory \"/gone\" does not exist.\r\nPartner \"Off\" is disabled"},
        {Rule(arEDIImport, {.targetKeyCode = "X"}),
         "No search path specified.\r\nNo file mask specified.\r\nPartner <X> unknown or deleted."},
        {Rule(arEDIExport, {.sourceKeyCode = on, .targetFilename = "$DATA$\\new\\folder\\*"}), ""},
        {Rule(arEDIExport, {.sourceKeyCode = on, .targetFilename = "/dev/null/$SCRIPTNAME$"}), ""},
        {Rule(arEDIExport, {.sourceKeyCode = "Y", .targetFilename = "/dev/null/x/*"}),
         "Partner <Y> unknown or deleted.\r\nTarget directory \"/dev/null/x\" does not exist."}};
    for (const auto& [rule, text] : cases)
        EXPECT_EQ(AutoRuleValidityReasons2Str(Validate(rule), &rule), text);
}

// SourceFilterChanged remembers what it saw, so a second question without a change gives false.
// The rule says "pre" and the file is PRE.flt, so case does not count. Both scripts are three
// bytes long, so comparing sizes would miss the change.
TEST_F(Automation, NoticesAChangedPrefilterOnce) {
    TAutoRule rule({.sourceFilter = "pre"});
    for (const char* script : {"one", "two"}) {
        PutFile("$MSGS$\\Filter\\PRE.flt", script);
        EXPECT_TRUE(rule.SourceFilterChanged());
        EXPECT_FALSE(rule.SourceFilterChanged());
    }
    // Taking the filter away counts as a change too, and is likewise told once.
    rule.sourceFilter.clear();
    EXPECT_TRUE(rule.SourceFilterChanged());
    EXPECT_FALSE(rule.SourceFilterChanged());
}

TEST_F(Automation, ARuleThatMakesNoSoundGraphIsRefused) {
    // The first folder contains a quote that, put into the graph text as it stands, would close
    // the property and add a Delay of its own. The second is empty. Each must give one error, in
    // the order of the rules.
    TAutoRules rules;
    for (const char* folder : {"/a\", Delay=\"1", ""})
        rules.AddRule(TAutoRule(Rule(arDirectSend, {.active = true, .sourceDir = folder, .sourceMask = "*"})));
    manager.UpdateAndSave(std::move(rules));
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("cannot be started"), HasSubstr("No search path")));
}

TEST_F(Automation, ReceivedFilesReachTheSourcesThatWantThem) {
    // The capture filter bears the graph's id, which is how CapturedBy tells the three graphs
    // apart.
    const auto listen = [](const std::string& id, const GraphText::Properties& properties) {
        FilterEngine().ReplaceFilterGraph(
            id, GraphText().Add("In", "TFilter_OdetteSource", properties).Then(id, "TFilter_Capture").Text());
    };
    // The files come from K, which "Other" does not list. "Single" takes b.EDI alone, as its
    // pattern ignores case and a.txt does not fit. "Batch" lists K and gets both files in one
    // item.
    listen("Other", {{"PartnerKeyCodes", "X,Y"}});
    listen("Single", {{"PartnerKeyCodes", ""}, {"FilePattern", "*.[a-e]di"}});
    listen("Batch", {{"PartnerKeyCodes", "X,K"}, {"AllowBatch", true}});
    AwaitGraphs();

    TOdetteInterface& events = OdetteInterface();
    const ConnectionId id = events.BeginConnection({});
    // The key code is set before the first file arrives, because the sources choose by partner.
    events.SetParams(id, {.keyCode = "K"});
    for (const char* name : {"a.txt", "b.EDI"}) {
        events.StartReceivingFile(id, {.name = name, .folder = Root(), .fileId = 5}, 0, 0);
        events.EndReceivingFile(id, true, "", 0);
    }
    events.PostProcFinished(id, true);
    ASSERT_TRUE(RunUntil([&] { return !CapturedBy("Single").empty() && !CapturedBy("Batch").empty(); }));
    EXPECT_EQ(CapturedBy("Single")[0].fileName, Root() / "b.EDI");
    EXPECT_EQ(CapturedBy("Single")[0].metaData.GetValue("PartnerID"), "K");
    EXPECT_EQ(CapturedBy("Batch")[0].metaData.Find("Files")->GetCount(), 2u);
    EXPECT_TRUE(CapturedBy("Other").empty());
}

} // namespace
} // namespace qx5
