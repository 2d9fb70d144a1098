/*
 * Exercises the event bus, which accepts reports from several threads, queues them and calls the
 * registered modules on the main thread once events are processed. A handler gets few arguments
 * and asks the bus for the rest; the getters then describe the connection of the event being
 * delivered. Most tests post events, process them and compare the lines the handlers noted, so
 * both content and order count. Timer events, and option changes made on the main thread, do not
 * wait in the queue.
 */
#include "common/events/odette_interface.h"
#include "common/support/core_fixture.h"
#include "platform/clock.h"
#include "platform/main_loop.h"

namespace qx5 {
namespace {

using namespace testing;

class EventsTest : public test::CoreTest {
protected:
    ConnectionId Connect(const std::string& keyCode = "KEY1") {
        const ConnectionId id = bus.BeginConnection({TL3Type::l3tTLS, 0, "", "10.0.0.1", true});
        // The parameters follow in a second step, so the begin event does not know them yet. A
        // jobId of -1 keeps the number that the bus gave the connection: later events still show
        // job 1.
        bus.SetParams(id, {.name = "Partner",
                           .keyCode = keyCode,
                           .jobId = -1,
                           .specialFunctions = {{"EnableVDA", "true"}},
                           .outDir = "/out",
                           .inDir = "/in"});
        return id;
    }
    void Receive(ConnectionId id, const std::string& name, bool success) {
        // The size announced is 1024. A successful end replaces it with the 1000 received, while a
        // failed one leaves 1024 in place.
        bus.StartReceivingFile(id, {.name = name, .size = 1024, .fileId = 77}, FILEFLAG_NEEDSPOSTPROC, 2048);
        bus.EndReceivingFile(id, success, {}, 1000, success ? 0 : 11);
    }
    template <typename... Args>
    void Note(std::string_view pattern, const Args&... args) {
        seen.push_back(Format(pattern, args...));
    }

    TOdetteInterface& bus = OdetteInterface();
    std::vector<std::string> seen;
};

TEST_F(EventsTest, HandlersSeeEachConnectionAsItWasWhenTheEventWasPosted) {
    TestClock clock(DateTime::From({2026, 3, 1}));
    const auto module = bus.RegisterModule({
        .name = "Test",
        .OnBeginConnection =
            [&](const ConnectionBegin& begin) {
                // The key code is noted as empty although SetParams has long been called by the
                // time this runs: the handler sees the state at the time of posting.
                Note("begin %s job %d '%s'", begin.partnerNum, bus.GetJobID(), bus.GetKeyCode());
            },
        .OnEndConnection =
            [&] {
                Note("end %s %d day %d", bus.GetKeyCode(), int{bus.GetConnSuccess()}, bus.InterfaceNow().Parts().day);
            },
        .OnWriteLn =
            [&](const std::string& text) { Note("%s job %d '%s'", text, bus.GetJobID(), bus.GetCurrentFile()); },
        .OnEndReceivingFile =
            [&](bool success, int error) {
                Note("%s %s %d %d size %d flags %d %s", bus.GetKeyCode(), bus.GetCurrentFile(), int{success}, error,
                     bus.GetCurrentSize(), bus.GetCurrentFileFlags(), bus.GetSpecFunc("EnableVDA"));
            },
        .OnReceivingEERP =
            [&](const ReceiptInfo& receipt) {
                // The receipt's file ID and folder stand in for those of the connection during
                // this event only. Without them the ID is 0 and the folder is the partner's /out.
                Note("eerp %s %d %s", receipt.virtName, bus.GetCurrentFileID(), bus.GetDirectoryOut());
            },
    });
    const ConnectionId one = Connect("KEY1"), two = Connect("KEY2");
    Receive(one, "a", true);
    Receive(two, "b", false);
    bus.ReceivingEERP(one, {.fileName = "sent.txt", .fileId = 5, .virtName = "SENT"}, "/other");
    bus.ReceivingEERP(one, {.virtName = "UNKNOWN"});
    bus.ScreenWriteLn(one, "line");
    // Must not reach OnWriteLn: no such line is expected below.
    bus.DebugOut(one, "only for debugging");
    bus.ConnectionClosed(one, true);
    // A second close is ignored, so KEY1 ends once and with the success of the first call.
    bus.ConnectionClosed(one, false);
    // The record is gone by now, so the line still arrives but with job 0 and no current file.
    bus.ScreenWriteLn(one, "late");
    // Moved on before anything is delivered. The end event must still show day 1, the time it was
    // posted.
    clock.Advance(std::chrono::days(1));
    EXPECT_THAT(seen, IsEmpty());

    ProcessEvents();
    EXPECT_THAT(seen,
                ElementsAre("begin 10.0.0.1 job 1 ''", "begin 10.0.0.1 job 2 ''", "KEY1 a 1 0 size 1000 flags 1 true",
                            "KEY2 b 0 11 size 1024 flags 1 true", "eerp SENT 5 /other", "eerp UNKNOWN 0 /out",
                            "line job 1 'a'", "end KEY1 1 day 1", "late job 0 ''"));
    EXPECT_EQ(bus.GetInternalID(), kNoConnection);
}

TEST_F(EventsTest, RecordLivesUntilClosedAndEveryPostProcessingHasReported) {
    const auto token = std::make_shared<int>();
    const auto owner = bus.RegisterModule({
        .OnBeginSession =
            [&] {
                // The bus keeps a copy of the pointer with the connection, so the use count below
                // tells whether the record still lives: 2 while it does, 1 afterwards.
                bus.SetUserObject(token);
                bus.SetUserTag(3);
            },
        .OnPostProcFinished =
            [&](const TFileInfoList& files) {
                Note("%d %s tag %d", files.size(), bus.GetDirectoryIn(), bus.GetUserTag());
                EXPECT_EQ(*bus.GetUserObject<std::shared_ptr<int>>(), token);
            },
    });
    // Tag and object belong to one module each: this one sees 0 where the owner has set 3.
    const auto other = bus.RegisterModule({.OnEndConnection = [&] { Note("other's tag %d", bus.GetUserTag()); }});
    const ConnectionId id = Connect();
    bus.BeginSession(id);
    Receive(id, "a", true);
    Receive(id, "b", false);
    // Two reports are announced but only one comes before the first check, so the record has to
    // outlast the close.
    bus.ExpectPostProc(id);
    bus.ExpectPostProc(id);
    bus.ConnectionClosed(id, true);
    bus.PostProcFinished(id, false);
    ProcessEvents();
    EXPECT_EQ(token.use_count(), 2);

    bus.PostProcFinished(id, true);
    ProcessEvents();
    // The handler runs once for the two reports, and its list has one file because the failed b is
    // left out.
    EXPECT_THAT(seen, ElementsAre("other's tag 0", "1 /in tag 3"));
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(EventsTest, ModulesRunByPriorityAndMayFailOrReleaseEachOther) {
    using enum TModulePriority;
    ModuleRegistration low = bus.RegisterModule({.prio = rmpLow, .OnRegistrationLoaded = [&] { Note("low"); }});
    ModuleRegistration normal;
    // Declared first and assigned afterwards, because the handler refers to the variable. It
    // releases itself while it runs and must still reach its last line; low, released before its
    // turn, is never called.
    normal = bus.RegisterModule({.OnRegistrationLoaded = [&] {
        low.ReleaseModule();
        normal.ReleaseModule();
        Note("normal");
    }});
    const auto faulty = bus.RegisterModule({
        .name = "Faulty",
        .prio = rmpHigh,
        .OnInterfaceError =
            [&](const InterfaceErrorInfo& info) {
                Note("%s %d %s", info.module, info.event, info.error);
                // An exception from the error handler itself is not reported again, or the two
                // would go on without end.
                throw Exception("again");
            },
        .OnPostUserMessage = [&](const std::any& object) { Note("message %d", std::any_cast<int>(object)); },
        .OnRegistrationLoaded =
            [&] {
                Note("high");
                throw Exception("broken");
            },
    });
    bus.RegistrationLoaded();
    // Addressed to low, so the message handler of faulty must not see it.
    bus.PostUserMessage(low.Id(), 1);
    bus.PostUserMessage(faulty.Id(), 2);
    ProcessEvents();
    // The error was raised first but is delivered last, as its report lines up behind the messages
    // already waiting.
    EXPECT_THAT(seen, ElementsAre("high", "normal", "message 2", "Faulty 22 [Exception] broken"));
}

TEST_F(EventsTest, TimerSkipsDeliveriesAndGivesUpAfterTenFailures) {
    int ticks = 0;
    const auto module = bus.RegisterModule({
        .OnRegistrationLoaded = [&] { bus.TimerEvent(); },
        .OnTimer =
            [&] {
                ++ticks;
                throw Exception("broken");
            },
    });
    bus.RegistrationLoaded();
    ProcessEvents();
    EXPECT_EQ(ticks, 0);
    // Each call reaches the handler directly and fails. After the tenth failure it is no longer
    // called, so the last two of the twelve change nothing.
    for (int i = 0; i < 12; ++i)
        bus.TimerEvent();
    EXPECT_EQ(ticks, 10);
}

TEST_F(EventsTest, OptionsChangeAtOnceOnTheMainThreadAndLeaveTheCurrentEventAlone) {
    const auto module = bus.RegisterModule({
        .OnBeginSession =
            [&] {
                // Runs the options handler inside this one, so its line comes first. The key code
                // read afterwards must still be that of the session.
                bus.OptionsChanged();
                Note("session %s", bus.GetKeyCode());
            },
        .OnOptionsChange = [&] { Note("options %d", int{MainThread().IsMainThread()}); },
    });
    // From another thread the change is queued, so nothing is noted until events are processed,
    // and then on the main thread.
    std::jthread([&] { bus.OptionsChanged(); }).join();
    EXPECT_THAT(seen, IsEmpty());
    bus.BeginSession(Connect());
    ProcessEvents();
    EXPECT_THAT(seen, ElementsAre("options 1", "options 1", "session KEY1"));
}

TEST_F(EventsTest, ProgressIsCoalescedButNeverPassesAnotherEvent) {
    const auto module = bus.RegisterModule({
        .OnWriteLn = [&](const std::string& text) { Note(text); },
        .OnTransmission = [&](std::int64_t bytes) { Note("%d", bytes); },
    });
    const ConnectionId id = Connect();
    for (int bytes = 1; bytes <= 1000; ++bytes) {
        // A new count replaces the one still waiting, unless another event was posted in between.
        // The line "half" therefore keeps 500 alive, and the counts from 501 on shrink to 1000.
        bus.TransmissionStatus(id, bytes);
        if (bytes == 500)
            bus.ScreenWriteLn(id, "half");
    }
    ProcessEvents();
    EXPECT_THAT(seen, ElementsAre("500", "half", "1000"));
}

TEST_F(EventsTest, AHoldKeepsItsThreadsEventsBackInTheirOrderAndWithTheirTimesUntilItIsReleased) {
    TestClock clock(DateTime::From({2026, 3, 1}));
    const auto module = bus.RegisterModule({
        .OnWriteLn = [&](const std::string& text) { Note("%s day %d", text, bus.InterfaceNow().Parts().day); },
        .OnTransmission = [&](std::int64_t bytes) { Note("%d", bytes); },
    });
    const ConnectionId id = Connect();
    {
        // Holds back only what this thread posts; the line from another thread passes it.
        TOdetteInterface::Hold reports(bus);
        bus.ScreenWriteLn(id, "first");
        clock.Advance(std::chrono::days(1));
        {
            TOdetteInterface::Hold inner(bus);
            bus.ScreenWriteLn(id, "second");
        }
        std::jthread([&] { bus.ScreenWriteLn(id, "another thread"); }).join();
        ProcessEvents();
        EXPECT_THAT(seen, ElementsAre("another thread day 2")) << "an inner hold releases nothing";

        // Counts are merged within a hold too: 20 replaces 10, but 30 may not move ahead of
        // "third".
        bus.TransmissionStatus(id, 10);
        bus.TransmissionStatus(id, 20);
        bus.ScreenWriteLn(id, "third");
        bus.TransmissionStatus(id, 30);
        clock.Advance(std::chrono::days(1));
        // Hands over the events with the days on which they were posted. From here on the thread
        // posts directly again, although the hold is still in scope.
        reports.Release();
        bus.ScreenWriteLn(id, "released");
        ProcessEvents();
    }
    EXPECT_THAT(seen, ElementsAre("another thread day 2", "first day 1", "second day 2", "20", "third day 2", "30",
                                  "released day 3"));

    seen.clear();
    {
        // Never released by hand: the end of the scope does it.
        TOdetteInterface::Hold reports(bus);
        bus.ScreenWriteLn(id, "at the end");
    }
    ProcessEvents();
    EXPECT_THAT(seen, ElementsAre("at the end day 3"));
}

TEST_F(EventsTest, MainLoopDeliversTheEventsOfManyThreadsInOrder) {
    constexpr int kLines = 4, kEvents = 500;
    int closed = 0;
    const auto module = bus.RegisterModule({
        .OnEndConnection = [&] { closed += bus.GetUserTag() == kEvents; },
        .OnWriteLn =
            [&](const std::string& text) {
                // The tag serves as a counter for each connection, so a lost, doubled or swapped
                // line shows up as a mismatch.
                EXPECT_EQ(text, std::to_string(bus.GetUserTag()));
                bus.SetUserTag(bus.GetUserTag() + 1);
            },
        .OnTransmission = [&](std::int64_t bytes) { EXPECT_EQ(bytes / 2, bus.GetUserTag()); },
    });
    // Declared after the module and the counter, so the threads are joined before either of them
    // goes away.
    std::vector<std::jthread> lines;
    for (int line = 0; line < kLines; ++line)
        lines.emplace_back([&] {
            // Modules come and go on the worker threads while the main thread delivers events.
            const auto passing = bus.RegisterModule({.OnWriteLn = [](const std::string&) {}});
            const ConnectionId id = Connect();
            for (int i = 0; i < kEvents; ++i) {
                // Both counts halve to i, 6 and 7 to 3 for example, so the check holds whether or
                // not the first is replaced by the second.
                bus.TransmissionStatus(id, 2 * i);
                bus.TransmissionStatus(id, 2 * i + 1);
                bus.ScreenWriteLn(id, std::to_string(i));
            }
            bus.ConnectionClosed(id, true);
        });
    EXPECT_TRUE(RunUntil([&] { return closed == kLines; }));
}

} // namespace
} // namespace qx5
