/*
 * Checks the call interface between the screens and the engine, here joined directly. Calls and
 * events both travel as TSimpleParams, a module and command number with integer and string slots.
 * Calls go through iScrAction to a module that iSysAction has added; events go through iSysEvent
 * to the clients, which remember connection and keys for their handlers. Logins pass a procedure
 * if one is set.
 */
#include "common/screens/interface_client.h"
#include "common/screens/screen_direct.h"
#include "common/support/core_fixture.h"

namespace qx5 {
namespace {

using enum EngineEvent;
using ::testing::ElementsAre;

TEST(SimpleParams, UnsetSlotsAreEmptyAndSeveralStringsAreQuoted) {
    TSimpleParams params(3, 7);
    params.SetIntParam(3, 7);
    EXPECT_EQ(params.GetIntParam(0), 0);
    EXPECT_EQ(params.GetIntParam(3), 7);
    EXPECT_EQ(params.GetIntParam(4), 0);

    params.SetStrParam("single");
    // One string is returned as it is, several as a quoted list in which quotes are doubled; the
    // slots before 2 come out empty. A later SetStrParam drops the list.
    params.SetStrsParams(2, "say \"hi\"");
    EXPECT_EQ(params.GetStrsParams(0), "");
    EXPECT_EQ(params.GetStrParam(), R"("","","say ""hi""")");
    params.SetStrParam("again");
    EXPECT_EQ(params.GetStrsParams(2), "");
    EXPECT_EQ(params.GetStrParam(), "again");

    // Clear empties the slots but keeps the address, module 3 and command 7.
    params.Clear();
    EXPECT_EQ(params.GetStrParam(), "");
    EXPECT_EQ(params.GetIntParam(3), 0);
    EXPECT_EQ(params.module, 3);
    EXPECT_EQ(params.cmd, 7);
}

/// A module that notes its calls, and answers 42 to "answer".
class EchoModule final : public TActionModule {
public:
    bool DoFunction(TSimpleParams& params) override {
        calls.push_back(params.GetStrParam());
        if (params.GetStrParam() == "answer")
            params.SetIntParam(0, 42);
        return true;
    }

    std::vector<std::string> calls;
};

class ScreenInterfaceTest : public test::CoreTest {
protected:
    TScreenDirect& screens = Service<TScreenDirect>();
};

TEST_F(ScreenInterfaceTest, ModulesAreFoundByNameAndCalledOnlyWhenTheyExist) {
    EchoModule echo;
    const int id = iSysAction().AddModule("ProtocolWindow", echo);
    EXPECT_EQ(iScrAction().GetModuleId("protocolwindow"), id);
    EXPECT_EQ(iScrAction().GetModuleId("Other"), std::nullopt);

    // id + 1 and -1 lie outside the numbers in use; both must be refused before a module is
    // called.
    TSimpleParams unknown(id + 1, 0);
    EXPECT_FALSE(iScrAction().DoFunction(unknown));
    TSimpleParams negative(-1, 0);
    EXPECT_FALSE(iScrAction().DoFunction(negative));
    EXPECT_TRUE(echo.calls.empty());

    MemoryStream stream;
    // The result is what the module leaves in integer slot 0: 42 for answer, 0 if it sets nothing.
    EXPECT_EQ(iScrAction().FileDownload(id, 1, stream, "answer"), 42);
    EXPECT_EQ(iScrAction().FileUpload(id, 1, stream, "quiet"), 0);
    iScrAction().StrProc(id, 2, "b");
    EXPECT_THAT(echo.calls, ElementsAre("answer", "quiet", "b"));
    // The module is registered by reference and must be removed before echo goes out of scope.
    iSysAction().RemoveModule(id);
}

TEST_F(ScreenInterfaceTest, ALoginIsAcceptedWithoutAProcedureAndReportedToTheModules) {
    std::vector<std::string> logins;
    iSysAction().SetConnectionEvent(
        1, [&](int connection, const std::string& user) { logins.push_back(std::to_string(connection) + " " + user); });
    EXPECT_FALSE(iScrAction().NeedsAuthentification());
    EXPECT_EQ(iScrAction().DoAuthentification("admin", "x"), 0);

    // The procedure's result goes back to the caller, 0 meaning accepted. The login refused with
    // -2 is not reported, so logins has two entries for three attempts.
    iSysAction().SetAuthentification(
        [](const ISystemGetAction::Login& login) { return login.password == "ok" ? 0 : -2; });
    EXPECT_TRUE(iScrAction().NeedsAuthentification());
    EXPECT_EQ(iScrAction().DoAuthentification("guest", "wrong"), -2);
    EXPECT_EQ(iScrAction().DoAuthentification("guest", "ok"), 0);
    EXPECT_THAT(logins, ElementsAre("101 admin", "101 guest"));
}

TEST_F(ScreenInterfaceTest, AClientFollowsOnlyTheConnectionsThatItHasSeenBegin) {
    EchoModule engine;
    const int id = iSysAction().AddModule("OdetteInterface", engine);
    std::vector<std::string> seen;
    // It comes first, and must not keep the event from the other.
    const TOdetteInterfaceClient broken({.OnWriteLn = [](const std::string&) { throw Exception("a screen's bug"); }});
    // Optional, so that note can refer to the client before it exists; the handlers that call note
    // run after emplace.
    std::optional<TOdetteInterfaceClient> client;
    const auto note = [&](const std::string& what) {
        seen.push_back(
            Format("%s %d %s/%s", what, client->ConnectionID(), client->GetPartnerKeyCode(), client->GetFileKeyCode()));
    };
    client.emplace(TRegisterModule{.OnBeginConnection = [&](const ConnectionBegin&) { note("begin"); },
                                   .OnEndConnection = [&] { note("end"); },
                                   .OnWriteLn = [&](const std::string& text) { note(text); },
                                   .OnStartSendingFile = [&](const FileStart&) { note("send"); },
                                   .OnEndReceivingFile = [&](bool, int) { note("received"); },
                                   .OnJobsJoined = [&](const JobsJoinedInfo&) { note("joined"); }});

    const auto send = [&](EngineEvent event, int connection, std::vector<std::string> strs = {}) {
        TSimpleParams params(id, static_cast<int>(event));
        params.SetIntParam(0, connection);
        for (std::size_t i = 0; i < strs.size(); ++i)
            params.SetStrsParams(i, strs[i]);
        if (strs.size() == 1)
            params.SetStrParam(strs.front());
        iSysEvent().DoEvent(params, kAllScreens);
    };
    send(ms_WriteLn, 4, {"unseen"});
    send(ms_StartSend, 4, {"a", "A"});
    // The third string, K, is the partner's key. The start of sending before this line is not
    // passed on, since connection 4 has not begun for this client, whereas a text line is. The key
    // lasts until the end handler has run: end still shows K, after shows none.
    send(ms_BeginConnection, 4, {"host", "own", "K"});
    send(ms_BeginSession, 4, {"session key"});             // no handler: the key stays
    send(ms_StartReceive, 4, {"a", "A", "", "", "", "F"}); // no handler: nor the file's
    send(ms_StartSend, 4, {"a", "A"});
    send(ms_EndReceive, 4);
    // Connection 0 has not begun here, so its event arrives without keys even though 4 is running.
    send(ms_JobsJoined, 0, {"K"});
    send(ms_EndConnection, 4);
    send(ms_WriteLn, 4, {"after"});
    EXPECT_THAT(seen, ElementsAre("unseen 4 /", "begin 4 K/", "send 4 K/", "received 4 K/", "joined 0 /", "end 4 K/",
                                  "after 4 /"));
    client.reset();
    iSysAction().RemoveModule(id);
}

} // namespace
} // namespace qx5
