/*
 * Writes traces through `DebugManager()` and reads the files under "Log" back. The tests cover the
 * merging of parallel connections, the masking of passwords and the listing of AS2 data.
 */
#include "common/settings/general_settings.h"
#include "common/support/core_fixture.h"
#include "common/trace/debug_manager.h"

namespace qx5 {
namespace {

using namespace testing;

using TraceTest = test::CoreTest;

TEST_F(TraceTest, ConnectionsAreMergedOneAfterTheOtherOnlyWhenSwitchedOn) {
    DebugManager().GetTCPIPDebugger().L3OutputOut("off");
    EXPECT_FALSE(exists(Root() / "Log"));

    DebugManager().OptionsChange({.debug = true});
    {
        const ODbgTCPIP first = DebugManager().GetTCPIPDebugger();
        const ODbgTCPIP second = DebugManager().GetTCPIPDebugger();
        first.L3OutputOut("a1");
        second.L3OutputOut("b1");
        first.L3OutputOut("a2");
        EXPECT_TRUE(exists(Root() / "Log/DebugTCPIP2.tmp"));
    }
    std::vector<Path> saved;
    DebugManager().BackupProc([&](const Path& file) { saved.push_back(file); });
    EXPECT_EQ(saved, std::vector<Path>(std::filesystem::directory_iterator(Root() / "Log"), {}));
    // Each handle's lines are merged when it ends. `second`, declared last, is destroyed first, so
    // "b1" stands before "a1" although it was written later.
    EXPECT_THAT(test::Slurp(Root() / "Log/DebugTCPIP.txt"),
                MatchesRegex(".* L3 > b1\r\n\r\n.* L3 > a1\r\n.* L3 > a2\r\n\r\n"));
}

TEST_F(TraceTest, SessionPasswordIsMasked) {
    const std::string ssid = "X5O0013000000ACME          SECRETPW02048BYYN015N            \r";
    DebugManager().OptionsChange({.tlsHardcoreDebug = true});
    {
        const ODbgTLS trace = DebugManager().GetTLSDebugger();
        trace.DataOut(ssid);
        // Ends after "SEC": the password begins at offset 27, and a part of it must be masked as
        // well.
        trace.DataIn(ssid.substr(0, 30));
        // 0x41 is 65: the 4 header bytes and the 61 of the message. The 4 is passed because the
        // header contains zero bytes, which would end a plain literal.
        trace.RecvDecrypted(std::string("\x10\0\0\x41", 4) + ssid);
    }
    // A row shows 16 bytes, which splits the password into "SECRE" and "TPW"; hence the short
    // pieces, as text and as hex.
    EXPECT_THAT(test::Slurp(Root() / "Log/DebugTLS.txt"),
                AllOf(HasSubstr("Received decrypted (65 bytes)"), HasSubstr("X5O0013000000ACM"),
                      Not(ContainsRegex("SEC|TPW|53 45 43|54 50 57"))));
}

TEST_F(TraceTest, As2DataAreListedAndAnUnwritableFolderDoesNoHarm) {
    Settings().Set(kAS2DebugEnabled, true);
    MemoryStream message("Subject: x\r\n\r\nbody");
    message.Seek(3);
    DebugManager().GetAS2Debugger().DebugData("Request", message);
    // The listing starts at the beginning of the stream but puts the position back.
    EXPECT_EQ(message.Position(), 3);
    EXPECT_THAT(
        test::Slurp(Root() / "Log/DebugAS2.txt"),
        MatchesRegex(".* AS2 > Request\r\n +> .data start.\r\n +> Subject: x\r\n +> body\r\n +> .data end.\r\n\r\n"));

    remove_all(Root() / "Log");
    test::Spit(Root() / "Log", "a file in the folder's place");
    DebugManager().GetAS2Debugger().DebugMsg("lost");
    EXPECT_THAT(Log().Warnings(), SizeIs(1));
}

} // namespace
} // namespace qx5
