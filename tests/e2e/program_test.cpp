#include "e2e/support/instance.h"
#include "platform/files.h"
#include "platform/format.h"
#include "support/locations.h"
#include "support/shell.h"
#include "support/wait.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

std::size_t Occurrences(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != text.npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

TEST(Program, StartsOnAnEmptyDataRootAndStopsInOrder) {
    Instance qx5;
    // The list of received ENGDAT packages, which a station without a window keeps as well.
    Spit(qx5.Root() / "IncomingFiles.dat", "");
    ASSERT_TRUE(qx5.Start({"-DEBUG"})) << qx5.Output();
    EXPECT_EQ(Slurp(qx5.Root() / "start.info"), "tries=0\r\n");
    const Path archive = qx5.Root() / "Backup/QX5StartBackup1.qx5abkp";
    ASSERT_TRUE(WaitUntil([&] { return FileExists(archive); }));
    EXPECT_EQ(qx5.Stop(), 0);

    const std::string tested = ShellOutput("unzip -t " + ShellQuote(archive.native()));
    // An empty root has no own TLS certificate: a station that does not use TLS, which starts without an error.
    for (const char* part :
         {"successful start. 0 init errors.", "Odette.ini", "Odette.dat", "Odette.key", "IncomingFiles.dat"})
        EXPECT_THAT(tested, HasSubstr(part));
    EXPECT_THAT(Slurp(qx5.Root() / "Log/swdebug-qx5.log"),
                ContainsRegex("Initializing module .SECURITY1.*Initializing module .FILEPOLLER.*"
                              "Initializing module .FILTERENGINE.*Initializing module .SECURITY2.*"
                              "Finalizing module .FILTERENGINE.*Finalizing module .FILEPOLLER.*"
                              "Finalizing module .SECURITY1"));
    EXPECT_THAT(Slurp(qx5.Root() / "edifact.dat"), HasSubstr("DELFOR"));
    EXPECT_THAT(qx5.Output(), HasSubstr("Missing own Odette ID"));
    EXPECT_THAT(qx5.Output(), Not(HasSubstr("Error")));
    EXPECT_THAT(Slurp(qx5.Root() / "Config/Odette.ini"), HasSubstr("TLSLevel=default"));
    EXPECT_EQ(Shell("grep -r KELVINOR .", qx5.Root()).output, "");
}

// The TLS listener without an own certificate is told once, as a warning, at the first start; neither that start nor
// a later one calls it an error, in the list of the start's errors or in the transfer protocol.
TEST(Program, AStationWithoutAnOwnTlsCertificateIsToldOnceAndStartsQuietly) {
    const std::string told = "Warning [BASE|] No own certificate specified for TLS authentication. OFTP over TLS";
    Instance qx5;
    for (const int start : {1, 2}) {
        ASSERT_TRUE(qx5.Start()) << qx5.Output();
        const Path archive = qx5.Root() / Format("Backup/QX5StartBackup%d.qx5abkp", start);
        ASSERT_TRUE(WaitUntil([&] { return FileExists(archive); })) << qx5.Output();
        EXPECT_EQ(qx5.Stop(), 0) << qx5.OutputAndCrashReport();
        EXPECT_EQ(Occurrences(qx5.Output(), told), start == 1 ? 1u : 0u) << start << ": " << qx5.Output();
        EXPECT_THAT(qx5.Output(), Not(HasSubstr("listen error"))) << start;
        EXPECT_THAT(ShellOutput("unzip -z " + ShellQuote(archive.native())), HasSubstr("successful start. 0 init "
                                                                                       "errors."))
            << start;
    }
    EXPECT_THAT(Slurp(qx5.Root() / "Log/QX-Protocol.txt"), Not(HasSubstr("No own certificate"))) << "no Error line";
}

TEST(Program, SaysOnceWhyIsdnIsDisabledWithoutCapiAndListensWithIt) {
    const std::string disabled = "OFTP/ISDN: Listening disabled as no CAPI was found on system.";
    Instance qx5;
    ASSERT_TRUE(qx5.Start({"-DEBUG"}, {"QX5_CAPI_LIBRARY=/nonexistent/libcapi20.so.3"})) << qx5.Output();
    EXPECT_THAT(qx5.Output(), HasSubstr(disabled + " The CAPI 2.0 library could not be loaded: "
                                                   "/nonexistent/libcapi20.so.3: cannot open shared object file"));
    EXPECT_EQ(qx5.Stop(), 0);
    // The operation log has it once, whatever its grade, and so has the transfer protocol, which the window shows.
    const std::string log = Slurp(qx5.Root() / "Log/swdebug-qx5.log");
    EXPECT_EQ(Occurrences(log, disabled), 1u) << log;
    const std::string protocol = Slurp(qx5.Root() / "Log/QX-Protocol.txt");
    EXPECT_EQ(Occurrences(protocol, disabled), 1u) << protocol;

    // The tests' own library has a controller, on which the program listens.
    ASSERT_TRUE(qx5.Start({}, {"QX5_CAPI_LIBRARY=" + (BuildDir() / "test-bin/libqx5_test_capi.so").string()}))
        << qx5.Output();
    EXPECT_TRUE(WaitUntil(
        [&] { return Occurrences(Slurp(qx5.Root() / "Log/QX-Protocol.txt"), "Listener started|OFTP/ISDN") == 1; }));
    EXPECT_THAT(qx5.Output(), Not(HasSubstr(disabled)));
    EXPECT_EQ(qx5.Stop(), 0);
}

TEST(Program, StartsAgainAfterBeingKilledAndKeepsTheOperatorsFiles) {
    Instance qx5;
    Spit(qx5.Root() / "EDIFACT.DAT", "");
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    qx5.Kill();
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    EXPECT_EQ(qx5.Stop(), 0);
    EXPECT_EQ(ShellOutput("find . -iname edifact.dat -printf '%p %s'", qx5.Root()), "./EDIFACT.DAT 0");
    EXPECT_FALSE(std::filesystem::is_empty(qx5.Root() / "EDI/Msgs"));
}

TEST(Program, BecomesReadyAlthoughTheTrustListCannotBeFetched) {
    Instance qx5;
    Spit(qx5.Root() / "Config/Odette.ini",
         Format("[Security]\r\nUseTSL=1\r\n[Proxy]\r\nUseProxy=1\r\nHost=%s\r\nPort=1\r\n", qx5.Address()));
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    EXPECT_THAT(qx5.Output(), HasSubstr("INITSECURITY"));
    EXPECT_EQ(qx5.Stop(), 0);
    // An error of the start stands once on the service's output, not again in the summary of the start.
    const std::string output = qx5.Output();
    const std::string error = "Error downloading TSL";
    const std::size_t first = output.find(error);
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_EQ(output.find(error, first + 1), std::string::npos) << output;
}

TEST(Program, ArchivesAnOldProtocolAndRecordsItsStartInTheNewOne) {
    Instance qx5;
    const std::string old = "<jobev ev=\"T\" time=\"2001-02-03 04:05:06\">Tür</jobev>\r\n";
    Spit(qx5.Root() / "Log/QX-Protocol.txt", old);
    ASSERT_TRUE(qx5.Start()) << qx5.Output();
    EXPECT_TRUE(WaitUntil([&] { return Shell("gunzip -c Log/Backup/*.gz 2>&1", qx5.Root()).output == old; }));
    EXPECT_EQ(qx5.Stop(), 0);
    EXPECT_THAT(ShellOutput("(echo '<protocol>'; cat Log/QX-Protocol.txt; echo '</protocol>') | "
                            "xmllint --xpath 'string(//swevent[@sender=\"BASE|INIT|\"])' -",
                            qx5.Root()),
                HasSubstr("Initializing !QX5 Version"));
}

TEST(Program, ASecondStartHandsOverAndEnds) {
    Instance first;
    ASSERT_TRUE(first.Start()) << first.Output();
    Instance second(first.Root());
    EXPECT_FALSE(second.Start());
    EXPECT_EQ(second.Stop(), 1);
    EXPECT_THAT(second.Output(), HasSubstr("already running"));
    // A window cannot stop a service that no systemd runs: it says so, and how, instead of ending silently.
    const Path said = first.Root() / "window.txt";
    const int window = std::stoi(ShellOutput(Format("QT_QPA_PLATFORM=offscreen %s -basepath %s >%s 2>&1 & echo $!",
                                                    ShellQuote(ProgramFile().native()),
                                                    ShellQuote(first.Root().native()), ShellQuote(said.native()))));
    EXPECT_TRUE(WaitUntil([&] { return Slurp(said).find("without systemd") != std::string::npos; })) << Slurp(said);
    EXPECT_THAT(Slurp(said), HasSubstr("docs/operator.md"));
    EXPECT_TRUE(TerminateProcess(window, std::chrono::seconds(30)));
    EXPECT_EQ(first.Stop(), 0);
}

// A file in the folder's place stops root too.
TEST(Program, AFolderThatCannotBeWrittenIsNamedAndFailsTheStart) {
    for (const char* folder : {"Log", "Config", "EDI/Msgs"}) {
        Instance qx5;
        Spit(qx5.Root() / folder, "");
        EXPECT_FALSE(qx5.Start());
        EXPECT_EQ(qx5.Stop(), 1);
        EXPECT_THAT(qx5.Output(), ContainsRegex(Format("does not have write permission.*%s\n", qx5.Root() / folder)));
        EXPECT_EQ(Slurp(qx5.Root() / "start.info"), "tries=1\r\n");
    }
}

TEST(Program, DoesNotRunOnTablesOfAnOlderGeneration) {
    Instance qx5;
    // An empty dBase III table whose only field is NAME C(10).
    std::string table(66, '\0');
    table.replace(0, 12, "\x03\x78\x01\x01\0\0\0\0\x41\0\x0B\0", 12);
    table.replace(32, 17, "NAME\0\0\0\0\0\0\0C\0\0\0\0\x0A", 17);
    table.replace(64, 2, "\x0D\x1A");
    Spit(qx5.Root() / "DB/Partner.dbf", table);
    EXPECT_FALSE(qx5.Start());
    EXPECT_EQ(qx5.Stop(), 1);
    EXPECT_THAT(qx5.Output(), HasSubstr("requires a database update"));
}

TEST(Program, ADamagedFileThatTheStartNeedsIsNamedKeptAndEndsTheStartForGood) {
    constexpr int kDamagedStateExit = 78; // what the service unit lists under RestartPreventExitStatus=
    for (const char* file :
         {"DB/certdb.xml", "DB/Partner.dbf", "Certificates/OwnCertificates.pem", "Config/Odette.key"}) {
        Instance qx5;
        ASSERT_TRUE(qx5.Start()) << qx5.Output();
        EXPECT_EQ(qx5.Stop(), 0);
        const std::string damage = "\x9C\x3A\x1F<\xE0w[\x02\xD4\xC8 damaged";
        Spit(qx5.Root() / file, damage);
        EXPECT_FALSE(qx5.Start()) << file;
        EXPECT_EQ(qx5.Stop(), kDamagedStateExit) << file << qx5.Output();
        EXPECT_THAT(qx5.Output(), ContainsRegex(Format("The file .%s. is damaged, and the program cannot start without "
                                                       "it: .*Put it back from a backup",
                                                       qx5.Root() / file)))
            << file;
        EXPECT_THAT(qx5.Output(), Not(ContainsRegex("Stack|#[0-9]+ +0x"))) << file;
        EXPECT_EQ(Slurp(qx5.Root() / file), damage) << file;
    }
}

TEST(Program, IsInstalledWithItsDataAndItsUnit) {
    const TempDir prefix;
    ShellOutput(Format("cmake --install %s --prefix %s", ShellQuote(BuildDir().native()), prefix.Get()));
    const std::string unit = Slurp(prefix / "lib/systemd/system/QX5Serv.service");
    EXPECT_THAT(unit, HasSubstr(Format("ExecStart=%s -WinSrvc", prefix / "bin/qx5")));
    EXPECT_THAT(unit, HasSubstr("RestartPreventExitStatus=78"));
    EXPECT_TRUE(FileExists(prefix / "share/qx5/edifact.dat"));

    // systemd judges the unit: its syntax, and how far the service is kept from the rest of the system.
    const std::string unitFile = ShellQuote((prefix / "lib/systemd/system/QX5Serv.service").native());
    const ShellResult verified = Shell("systemd-analyze verify --man=no " + unitFile + " 2>&1");
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    const std::string security = ShellOutput("systemd-analyze security --offline=yes " + unitFile + " 2>&1 | tail -1");
    EXPECT_THAT(security, ContainsRegex("exposure level for QX5Serv.service: [0-3]\\.[0-9] OK")) << security;

    // The desktop's menu entry, judged by the desktop's own tool, offers the analyser as a second action.
    const Path entry = prefix / "share/applications/qx5.desktop";
    const ShellResult valid = Shell("desktop-file-validate " + ShellQuote(entry.native()) + " 2>&1");
    EXPECT_EQ(valid.exitCode, 0) << valid.output;
    EXPECT_THAT(Slurp(entry), HasSubstr("Exec=qx5 -RunVarnwick"));
    // A German desktop describes the program in German too, not only its action (the name !QX5 is the same).
    for (const char* key : {"GenericName", "Comment"})
        EXPECT_EQ(ShellOutput(Format("grep -c '^%s\\[de\\]=' %s || true", key, ShellQuote(entry.native()))), "1\n")
            << key;

    // The guide where a Linux program's documentation lies, and a manual page for each program.
    EXPECT_TRUE(FileExists(prefix / "share/doc/qx5/QX5_e.pdf"));
    EXPECT_FALSE(FileExists(prefix / "bin/QX5_e.pdf"));
    for (const char* program : {"qx5", "varnwick", "qxrestarter", "updateqx"}) {
        SCOPED_TRACE(program);
        const std::string binary = ShellQuote((prefix / "bin" / program).native());
        const std::string page = ShellOutput(
            Format("MANWIDTH=200 man -l %s 2>&1", ShellQuote((prefix / "share/man/man1" / program).native() + ".1")));
        EXPECT_THAT(page, HasSubstr("-basepath DIR"));
        EXPECT_THAT(page, HasSubstr("SYNOPSIS"));
        // Stripped, with the debug symbols apart, where gdb looks for them by the program's build id.
        EXPECT_EQ(ShellOutput("readelf --sections " + binary + " | grep -c '\\.debug_info' || true"), "0\n");
        const std::string id = ShellOutput("readelf --notes " + binary + " | sed -n 's/.*Build ID: //p'");
        ASSERT_GT(id.size(), 3u);
        const Path symbols =
            prefix / "lib/debug/.build-id" / id.substr(0, 2) / (id.substr(2, id.size() - 3) + ".debug");
        EXPECT_EQ(ShellOutput("readelf --sections " + ShellQuote(symbols.native()) + " | grep -c '\\.debug_info'"),
                  "1\n");
        EXPECT_THAT(ShellOutput(binary + " --version"), HasSubstr(program));
    }
}

TEST(Program, AnInstallThatCMakeStripsLeavesNoEmptyDebugFiles) {
    // `cmake --install --strip` strips before our own step could keep the symbols: there are none to keep then, and an
    // empty file by the build id would send gdb to nothing.
    const TempDir prefix;
    const std::string said =
        ShellOutput(Format("cmake --install %s --prefix %s --strip", ShellQuote(BuildDir().native()), prefix.Get()));
    EXPECT_THAT(said, HasSubstr("Stripped without debug symbols: " + (prefix / "bin/qx5").native()));
    EXPECT_EQ(ShellOutput("find lib -name '*.debug' 2>/dev/null | wc -l", prefix.Get()), "0\n");
    EXPECT_THAT(ShellOutput((prefix / "bin/qx5").native() + " --version"), HasSubstr("qx5"));
}

TEST(Program, TheOperatorsGuideNamesEveryFileThatAStartWrites) {
    Instance qx5;
    ASSERT_TRUE(qx5.Start({"-DEBUG"})) << qx5.Output();
    ASSERT_TRUE(WaitUntil([&] { return FileExists(qx5.Root() / "Backup/QX5StartBackup1.qx5abkp"); }));
    EXPECT_EQ(qx5.Stop(), 0);
    const std::string guide = Slurp(SourceDir() / "docs/operator.md");
    // The EDI structures are the shipped ones, which the guide names as a folder.
    const std::string written =
        ShellOutput("find . -path ./EDI -prune -o -type f -printf '%f\\n' | sort -u", qx5.Root());
    std::size_t files = 0;
    std::string missing;
    for (std::size_t at = 0, end; (end = written.find('\n', at)) != std::string::npos; at = end + 1, ++files)
        if (const std::string name = written.substr(at, end - at); guide.find("`" + name) == std::string::npos)
            missing += " " + name;
    EXPECT_EQ(missing, "") << "written, and not named in docs/operator.md";
    EXPECT_GT(files, 20u);
}

TEST(Program, ItsFirstLineSaysHowItWasStarted) {
    const struct {
        std::vector<std::string> environment;
        const char* said;
    } starts[] = {
        {{"INVOCATION_ID=0123456789abcdef0123456789abcdef"}, "started by systemd as the service QX5Serv using"},
        {{}, "started as the service in the foreground, without systemd, using"},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.said);
        Instance qx5;
        ASSERT_TRUE(qx5.Start({}, start.environment)) << qx5.Output();
        EXPECT_EQ(qx5.Stop(), 0);
        const std::string protocol = Slurp(qx5.Root() / "Log/QX-Protocol.txt");
        EXPECT_THAT(protocol, HasSubstr(start.said));
        EXPECT_THAT(protocol, Not(HasSubstr("Windows")));
        // The next line names the system and its version.
        EXPECT_THAT(protocol, ContainsRegex(">OS: [^<]+ \\([0-9]+\\.[0-9]+\\.[0-9]+\\) last rebooted at [^<]+<"));
    }
}

} // namespace
} // namespace qx5::test
