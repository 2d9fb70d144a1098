/*
 * Drives the AS2 server through its listen states by changing settings, certificates and the
 * clock. A change is stored first and takes hold with `SetOptions`, after which `ListenState`
 * tells the result; only the timed retry comes up through `TimerProc` alone. Real sends and a
 * second listener on the same port confirm that the reported state is true. The migration test at
 * the end needs no server and only restarts the settings.
 */
#include "as2/as2_settings.h"
#include "as2/support/as2_fixture.h"
#include "channels/channel_manager.h"
#include "common/events/odette_interface.h"
#include "common/settings/settings.h"
#include "platform/format.h"
#include "security/certdb/cert_reference.h"
#include "security/certdb/cert_usage.h"
#include "support/shell.h"

#include <gtest/gtest.h>

namespace qx5::test {
namespace {

using namespace std::chrono_literals;

class AS2Handler : public AS2Test {};

TEST_F(AS2Handler, WithoutATlsCertificateTheServerFailsAndTheRetryStartsIt) {
    handler->SetOptions({});
    EXPECT_EQ(handler->ListenState(), TListenState::lsListening) << "a restart on the same settings";
    // An empty item takes away the server's TLS certificate, without which it cannot listen.
    CertDB().SetOwnCertItem(cert_item::kAs2, 0, {});
    handler->SetOptions({});
    EXPECT_EQ(handler->ListenState(), TListenState::lsError);

    using enum TCertUsage;
    CertDB().SetOwnCertItem(cert_item::kAs2, 0,
                            {.refs = {TCertReference::CreateFromCert(own.cert, TCertDBStore::csOwn, {cuOFTP2_TLS})}});
    handler->SetOptions({});
    EXPECT_EQ(handler->ListenState(), TListenState::lsListening) << "an ended listener does not block the retry";
    // The URL is read again after the restart, so the send reaches the listener that runs now.
    ChangePartner([this](AS2PartnerDB& partner) { partner.SetRemoteURL(Url()); });
    EXPECT_TRUE(Send("a.txt", "after the retry"));
}

TEST_F(AS2Handler, AServerInErrorTriesAgainByItselfEverLessOften) {
    TestClock clock{Now()};
    // Kept so that the same certificate can be put back later without calling `SetOptions`, which
    // would start the server at once and bypass the timer.
    const TCertItem kept = *CertDB().GetOwnCertItem(cert_item::kAs2, 0);
    CertDB().SetOwnCertItem(cert_item::kAs2, 0, {});
    handler->SetOptions({});
    ASSERT_EQ(handler->ListenState(), TListenState::lsError);
    // The clock moves before the timer runs, so each call shows the handler the new time. The
    // waits add up over calls: 999 ms and then 1 ms make the full second.
    const auto turns = [&](Milliseconds span) {
        clock.Advance(span);
        handler->TimerProc();
        return handler->ListenState();
    };
    // The wait counts from this turn, not from the failed start.
    EXPECT_EQ(turns(0ms), TListenState::lsError) << "the first turn that sees it down";
    EXPECT_EQ(turns(999ms), TListenState::lsError);
    EXPECT_EQ(turns(1ms), TListenState::lsError) << "tried after a second, in vain";
    CertDB().SetOwnCertItem(cert_item::kAs2, 0, kept);
    // The certificate is back, but the running wait is still kept. It is 2000 ms now, so 1999 ms
    // more leave the server down and the last millisecond brings it up.
    EXPECT_EQ(turns(0ms), TListenState::lsError);
    EXPECT_EQ(turns(1999ms), TListenState::lsError) << "the next try waits twice as long";
    EXPECT_EQ(turns(1ms), TListenState::lsListening);
    ChangePartner([this](AS2PartnerDB& partner) { partner.SetRemoteURL(Url()); });
    EXPECT_TRUE(Send("a.txt", "after the retry"));
}

TEST_F(AS2Handler, SwitchingTheServerOffReleasesThePort) {
    // Read while the server listens; once it is off, the handler reports the configured port
    // instead, as the last check shows.
    const int port = handler->GetListenPort();
    Settings().Set(kAS2ServerEnabled, false);
    handler->SetOptions({});
    EXPECT_EQ(handler->ListenState(), TListenState::lsDisabled);
    // Binding the port a second time would throw if the old listener still held it.
    EXPECT_NO_THROW(HttpListener(LoopbackAddress(), port)) << "the port is free again";
    Settings().Set(kAS2ServerPort, 4711);
    EXPECT_EQ(handler->GetListenPort(), 4711);
}

TEST_F(AS2Handler, AStopUnderTheChannelLockDoesNotWaitForACallBeingHandedOver) {
    const int port = handler->GetListenPort();
    // Held by this thread to the end of the test. The listener needs the same lock to hand the
    // call over, so a stop that waited for it would hang here for good.
    const std::unique_lock lock(ChannelProtect());
    // A bare TCP connection is enough: the begin of the line is reported before any TLS or HTTP
    // data arrives.
    const std::string connect =
        Format("/usr/bin/python3 -c \"import socket; socket.create_connection(('%s', %d))\"", LoopbackAddress(), port);
    // Declared before the registration, whose callback writes to it by reference.
    bool accepted = false;
    ModuleRegistration watch = OdetteInterface().RegisterModule(
        {.name = "Watch", .OnBeginConnection = [&](const ConnectionBegin&) { accepted = true; }});
    ShellOutput(connect);
    // The listener has made the line and now waits to hand it over.
    ASSERT_TRUE(RunUntil([&] { return accepted; }));
    Settings().Set(kAS2ServerEnabled, false);
    handler->SetOptions({});
    EXPECT_EQ(handler->ListenState(), TListenState::lsDisabled);
    EXPECT_NO_THROW(HttpListener(LoopbackAddress(), port));
}

// At the start the options come before the registration and the certificates: the server starts once, after them,
// and the protocol tells its start once.
TEST_F(AS2Handler, AtTheStartTheServerStartsOnceTheManagerHasSetItsState) {
    std::vector<ListenStateInfo> told;
    ModuleRegistration watch = OdetteInterface().RegisterModule(
        {.name = "Watch", .OnListenStateChange = [&](const ListenStateInfo& info) { told.push_back(info); }});
    // Port 0 lets the system pick a free port, so this second server does not collide with the
    // fixture's.
    Settings().Set(kAS2ServerPort, 0);
    AS2AbstractHandler started(manager);
    started.SetOptions({}); // the options, loaded before the registration
    EXPECT_EQ(started.ListenState(), TListenState::lsUnknown) << "nothing starts before the manager says so";
    started.SetListenStateProperty(TListenState::lsStopped); // the registration
    started.SetOptions({});                                  // the certificates are there
    // The options may already have started the server; this further call must not produce a second
    // start.
    started.StartListening();
    ASSERT_EQ(started.ListenState(), TListenState::lsListening);
    // The fixture's own server listens on another port.
    const auto starts = [&] {
        // Filtered by port, because the watcher hears of every server's changes.
        return std::ranges::count_if(told, [&](const ListenStateInfo& info) {
            return info.state == TListenState::lsListening && info.port == started.GetListenPort();
        });
    };
    // The report can arrive after the state has changed, so the test waits for the first one
    // before it counts.
    ASSERT_TRUE(RunUntil([&] { return starts() > 0; }));
    EXPECT_EQ(starts(), 1);
    // Stopped and released while `started` still exists, so the manager keeps no line of a handler
    // that is gone.
    started.StopListening();
    manager.ReleaseEnded(started);
}

class AS2Migration : public CoreTest {};

TEST_F(AS2Migration, OldTlsSwitchesBecomeALevelOnce) {
    // Each row is an ini file and the level it must yield. `TLS10=1` alone gives "insecure",
    // `TLS11=1` without it gives "compatible", and a switch set to 0 counts as not set. In the
    // last row a level is already stored, so it wins over the old switch.
    const struct {
        const char* ini;
        const char* level;
    } cases[] = {
        {"", "default"},
        {"[AS2]\nTLS10=1\n", "insecure"},
        {"[AS2]\nTLS11=1\nTLS12=1\nTLS13=1\n", "compatible"},
        {"[AS2]\nTLS11=0\n", "default"},
        {"[AS2]\nTLS10=1\nTLSLevel=high\n", "high"},
    };
    for (const auto& row : cases) {
        // Written before the restart, which reads the file anew; declaring the settings then turns
        // the switches into the level.
        PutFile("$PREF$\\Odette.ini", row.ini);
        Restart();
        DeclareAS2Settings();
        EXPECT_EQ(Settings().Get(kAS2TLSLevel), row.level) << row.ini;
    }
}

} // namespace
} // namespace qx5::test
