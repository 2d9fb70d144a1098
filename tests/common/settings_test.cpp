/*
 * Runs the settings store against real files and checks both what it returns and what lands on
 * disk. Access by `Get` and `Set` and access by path meet in the same values, and the first part
 * of a path chooses the area. Several tests change a file behind the store's back or call
 * `Restart`, so that the next read has to come from disk.
 */
#include "common/settings/general_settings.h"
#include "common/settings/ini_io_handler.h"
#include "common/settings/own_station_info.h"
#include "common/settings/proxy.h"
#include "common/settings/settings_file.h"
#include "common/support/core_fixture.h"
#include "support/shell.h"

#include <csignal>
#include <sys/resource.h>

namespace qx5 {
namespace {

using namespace testing;
using enum TSettingMode;
using test::Slurp;

constexpr Setting<int> kPort{"Odette|HTTP|Port", 8080};
constexpr Setting<bool> kActive{"Odette|HTTP|Active", false};
constexpr Setting<std::string> kTitle{"Odette|HTTP|Title", "Gateway"};

using SettingsTest = test::CoreTest;

TEST_F(SettingsTest, GivesDefaultsUntilWrittenAndKeepsValuesAsAnsiIni) {
    EXPECT_EQ(Settings().Get(kPort), 8080);
    EXPECT_EQ(Settings().Get(kTitle), "Gateway");
    EXPECT_EQ(Settings().Get(kBaseIn), Root() / "Odette/In");
    EXPECT_TRUE(std::filesystem::is_empty(Root()));

    Settings().Write({Settings().Change(kPort, 81), Settings().Change(kActive, true)});
    Settings().Set(kTitle, "Müller");
    // `\xFC` is the one ANSI byte for ü, which has two in UTF-8. The lines stand in the order of
    // writing.
    EXPECT_THAT(Slurp(Root() / "Config/Odette.ini"),
                StartsWith("[HTTP]\r\nPort=81\r\nActive=1\r\nTitle=M\xFCller\r\n"));

    Restart();
    EXPECT_EQ(Settings().Get(kPort), 81);
    EXPECT_TRUE(Settings().Get(kActive));
    EXPECT_EQ(Settings().Get(kTitle), "Müller");
    EXPECT_THROW(Settings().Set(kTitle, "Łódź"), EConvertError);
    EXPECT_EQ(Settings().Get(kTitle), "Müller");
}

// Reads that belong together look at a file once: they see it as it was at the first, with their own writes, and
// the next reads see what another program has changed since.
TEST_F(SettingsTest, ReadsThatBelongTogetherSeeOneStateOfTheFile) {
    Settings().Set(kTitle, "First");
    const Path ini = Root() / "Config/Odette.ini";
    {
        const SettingsReadTogether together;
        EXPECT_EQ(Settings().Get(kTitle), "First");
        test::Spit(ini, "[HTTP]\r\nTitle=Second\r\nPort=82\r\n");
        EXPECT_EQ(Settings().Get(kTitle), "First");
        // The file already says 82, but the state read first has no port, so the default answers.
        EXPECT_EQ(Settings().Get(kPort), 8080);
        Settings().Set(kActive, true);
        EXPECT_EQ(Settings().Get(kPort), 82) << "read again after its own write";
    }
    // The write of `kActive` kept the other program's title: it changed the file as it stood and
    // did not put back the state read before.
    EXPECT_EQ(Settings().Get(kTitle), "Second");

    TOwnStationInfo::ChangeOwnOdetteID("177", "FIRST", "");
    // The identifier is built from three keys and has 25 characters: "O", then 4, 14 and 6 for the
    // parts. "SECOND" thus gets 8 blanks and "X" gets 5.
    EXPECT_EQ(TOwnStationInfo::GetOwnOdetteID(), "O177 FIRST" + AnsiString(15, ' '));
    test::Spit(ini, "[OFTP]\r\nICD=0013\r\nORGCODE=SECOND\r\nCSA=X\r\n");
    EXPECT_EQ(TOwnStationInfo::GetOwnOdetteID(), "O0013SECOND" + AnsiString(8, ' ') + "X" + AnsiString(5, ' '));
}

TEST_F(SettingsTest, EveryAreaStoresListsAndDeletes) {
    for (const std::string area : {"Odette", "EDI", "System", "Secure", "Increments", "GUI"}) {
        SCOPED_TRACE(area);
        // The section starts with a digit, which an XML element name may not; the file read below
        // therefore has `_0A1B2C3D`.
        const std::string section = area + "|0A1B2C3D";
        Settings().SetGlobalSetting(section + "|Count", 5'000'000'000);
        Settings().SetGlobalSetting(section + "|Ratio", 0.25);
        Settings().SetGlobalSetting(section + "|Text", "a<b & \"ä\"");
        Settings().SetGlobalSetting(section + "|Empty", "");
        Restart();
        EXPECT_EQ(Settings().GetGlobalDef(section + "|count", std::int64_t{0}), 5'000'000'000);
        EXPECT_EQ(Settings().GetGlobalDef(section + "|Ratio", 1.0), 0.25);
        EXPECT_EQ(Settings().GetGlobalDef(section + "|Text", ""), "a<b & \"ä\"");
        // An empty text that was stored is a value, so the given default does not apply.
        EXPECT_EQ(Settings().GetGlobalDef(section + "|Empty", "x"), "");
        EXPECT_THAT(Settings().GetValues(section), SizeIs(4));
        Settings().DeleteSetting(section + "|Count");
        EXPECT_FALSE(Settings().ValueExists(section + "|Count"));
        EXPECT_TRUE(Settings().ValueExists(section + "|Text"));
        EXPECT_THAT(Log().Warnings(), IsEmpty());
    }
    EXPECT_THROW(Settings().ValueExists("Nowhere|A|B"), ESettingsError);
    EXPECT_EQ(test::ShellOutput("xmllint --xpath 'string(/Increments/_0A1B2C3D/Ratio)' EDI/increments.dat", Root()),
              "0.25\n");
}

// The ini section is the last part but one and the key the last, so "EDI|VDA|4913|Print4913" and
// "EDI|4913|Print4913" are the same value.
TEST_F(SettingsTest, IniValuesAreKeyedBySectionAndKeyAndFollowTheFile) {
    PutFile("$PREF$\\vda.PRF", "[4913]\nPrint4913=1\n");
    EXPECT_TRUE(Settings().GetGlobalDef("EDI|VDA|4913|Print4913", false));
    Settings().SetGlobalSetting("EDI|4913|Print4913", false);
    EXPECT_FALSE(Settings().GetGlobalDef("EDI|VDA|4913|Print4913", true));

    PutFile("$PREF$\\vda.PRF", "[4913]\nPrint4913=True\nOther=7\n");
    // This write follows a change from outside. It must take up the new content first, or
    // `Other=7` would be lost.
    Settings().SetGlobalSetting("EDI|4905|Print", 1);
    EXPECT_TRUE(Settings().GetGlobalDef("EDI|4913|Print4913", false));
    EXPECT_EQ(Settings().GetGlobalDef("EDI|4913|Other", 0), 7);

    Settings().DefIOHandler<TIniFileIOHandler>("EDI|*", "$PREF$\\Second.ini");
    EXPECT_FALSE(Settings().ValueExists("EDI|4913|Other"));
}

TEST_F(SettingsTest, DeclaredDefaultBeatsTheGivenOneAndBadValuesAreReported) {
    // Until `DefSetting` has made the default known, the path alone leads to none and the caller's
    // 1 counts.
    EXPECT_EQ(Settings().GetGlobalDef(kPort.path, 1), 1);
    EXPECT_TRUE(Settings().GetSetting(kPort.path).IsEmpty());
    Settings().DefSetting(kPort);
    EXPECT_EQ(Settings().GetGlobalDef(kPort.path, 1), 8080);

    // For a number, an empty text counts as not set: it gives the default, without a warning.
    Settings().SetSetting(kPort.path, "");
    EXPECT_EQ(Settings().GetSetting(kPort.path), 8080);
    EXPECT_THAT(Log().Warnings(), IsEmpty());
    // The first is no number, the second does not fit an `int`.
    for (const char* bad : {"eighty", "99999999999"}) {
        Log().Clear();
        Settings().SetSetting(kPort.path, bad);
        EXPECT_EQ(Settings().Get(kPort), 8080);
        EXPECT_THAT(Log().Warnings(), ElementsAre("Error reading setting \"Odette|HTTP|Port\". Default values used."));
    }
}

TEST_F(SettingsTest, UserValuesOverrideGlobalOnesInTheRegistry) {
    constexpr Setting<int> width{"GUI|Main|Window|Width", 800, smOverride};
    Settings().SetGlobalSetting(width.path, 1024);
    EXPECT_EQ(Settings().Get(width), 1024);
    // The global 1024 does not show here: there is no user value yet, so the given 1 returns.
    EXPECT_EQ(Settings().GetUserDef(width.path, 1), 1);
    Settings().Set(width, 640);
    EXPECT_EQ(Settings().Get(width), 640);
    EXPECT_EQ(Settings().GetGlobalDef(width.path, 1), 1024);
}

TEST_F(SettingsTest, ProxyFollowsItsSettingsAndItsPasswordLeavesTheIniFile) {
    HttpOptions client;
    TProxy::SetProxySettings(client);
    EXPECT_THAT(client.userAgent, MatchesRegex("Velmora Software !QX5/[0-9]+\\.[0-9]{2}\\.[0-9]{4}"));
    EXPECT_FALSE(client.proxy);

    const Path ini =
        PutFile(kOdetteIniFile, "[Proxy]\nUseProxy=1\nHost=cache\nAuthMethod=digest\nUser=ann\nPass=old-secret\n");
    const auto operation = SysWatch().BeginOperation("UPDATE");
    TProxy::SetProxySettings(client);
    EXPECT_THAT(client.proxy, Optional(FieldsAre("cache", 3128, ProxyAuth::Digest, "ann", "old-secret")));
    EXPECT_THAT(Log().Texts(), ElementsAre("Using proxy \"cache:3128\""));

    TProxy::SetPassword("new-secret");
    EXPECT_EQ(TProxy::Password(), "new-secret");
    // Both the old and the new password contain "secret", so this also shows that `SetPassword`
    // removed the old entry.
    EXPECT_THAT(Slurp(ini), Not(HasSubstr("secret")));
}

TEST_F(SettingsTest, DamagedFileGivesDefaultsAndIsKeptAsideByTheNextWrite) {
    const std::string cut = "<Increments><Global><Sending>41</Sen";
    const Path file = PutFile(kIncrementsFile, cut);
    EXPECT_EQ(Settings().GetGlobalDef("Increments|Global|Sending", 0), 0);
    EXPECT_THAT(Log().Warnings(), SizeIs(1));

    // The report must not come under the store's lock, or this hook waits for ever.
    const auto hook = SysWatch().RegisterHookProc("*", {TSWMessageType::smtError}, [](const TSWMessageData&) {
        std::jthread([] { Settings().Get(kPort); }).join();
    });
    // The write cannot build on the cut file, so that file is kept under a new name and a fresh
    // one begins; the error tells where the old one is.
    Settings().SetGlobalSetting("Increments|Global|Sending", 1);
    EXPECT_THAT(Log().Errors(), ElementsAre(HasSubstr("increments.dat.damaged")));
    EXPECT_EQ(Slurp(file.native() + ".damaged"), cut);
    EXPECT_EQ(Settings().GetGlobalDef("Increments|Global|Sending", 0), 1);
}

TEST_F(SettingsTest, FullDiskLeavesTheOldValue) {
    Settings().Set(kPort, 81);
    int calls = 0;
    const auto watching = Settings().SetItemChanged(kPort.path, [&](const SettingValue&) { ++calls; });

    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Writing past 4 bytes now fails, as on a full disk. The hard limit stays, since an ordinary
    // process could not raise it again.
    const rlimit tiny{4, limit.rlim_max};
    // By default SIGXFSZ ends the process; ignored, it leaves the write to return an error.
    const auto before = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &tiny);
    EXPECT_THROW(Settings().Set(kPort, 82), EOSError);
    // Restored at once, since the limit holds for every file the process writes, the test's own
    // output included.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, before);

    EXPECT_EQ(Settings().Get(kPort), 81);
    EXPECT_EQ(calls, 0);
}

TEST_F(SettingsTest, WritesReachChangeHandlersAndOperationVariables) {
    const auto http = SysWatch().BeginParallelOp(SysWatch().BaseOperation(), "HTTP");
    std::vector<std::string> seen;
    http->AddVar("Port", 8080);
    http->SetOnVarChanged([&](const std::string& name) { seen.push_back("var " + http->GetVar(name)->AsString()); });
    Settings().DefSetting(kPort, http->GetIDPath() + ".Port");
    auto item =
        Settings().SetItemChanged(kPort.path, [&](const auto& value) { seen.push_back("item " + value.AsString()); });
    const auto group = Settings().SetGroupChanged("Odette|HTTP", [&](auto path, auto) { seen.emplace_back(path); });

    // Equal to the default, yet newly written: the item and group handlers run, while the variable
    // already has this value.
    Settings().Set(kPort, 8080);
    Settings().Set(kPort, 81);
    item.Cancel();
    // Without the entry the default counts again, so the variable returns to 8080. The cancelled
    // item handler is silent.
    Settings().DeleteSetting(kPort.path);
    Settings().Set(kSysWatchDebug, false);
    EXPECT_THAT(seen, ElementsAre("item 8080", kPort.path, "var 81", "item 81", kPort.path, "var 8080", kPort.path));
}

TEST_F(SettingsTest, ThreadsLoseNoWrites) {
    {
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < 4; ++thread)
            threads.emplace_back([thread] {
                const std::string path = Format("System|Threads|T%d", thread);
                // The handlers of all threads watch the same area and read settings when called; a
                // lock held during those calls could block here.
                const auto watching = Settings().SetGroupChanged("System", [](auto, auto) { Settings().Get(kPort); });
                // Every thread counts in a value of its own, so its read and write need no lock
                // around them; what the threads share is the file.
                for (int i = 0; i < 10; ++i)
                    Settings().SetSetting(path, Settings().GetGlobalDef(path, 0) + 1);
            });
    }
    EXPECT_THAT(Settings().GetValues("System|Threads"), AllOf(SizeIs(4), Each(Pair(_, "10"))));
}

TEST(SettingPaths, AreBuiltFromCleanParts) {
    EXPECT_EQ(TSettingsManager::BuildPath({"EDI", "", "FLATFILE|ORDERS", "Print"}), "EDI|FLATFILE_ORDERS|Print");
    // With the flag, blanks and brackets go, the dot becomes "_", and a leading digit gets "_"
    // before it.
    EXPECT_EQ(TSettingsManager::BuildPath({"Increments", "4905 (v1.2)"}, true), "Increments|_4905v1_2");
}

} // namespace
} // namespace qx5
