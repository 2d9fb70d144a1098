/*
 * Exercises the archive of EDI messages, its inbox and outbox lists, the lock they share and the
 * action log, mostly through the fixture's Edi() object. The list tests archive sample
 * interchanges for a partner, change or query the resulting entries, and then compare three views
 * of the outcome: the list itself, the events it sends, and the records in MessageLog.dbf. The
 * threaded tests hold one side at a known point with promises and check whether the other side
 * still gets its answer. Events are looked at after ProcessEvents, and a lock guard is passed
 * along wherever a call runs inside an existing hold.
 */
#include "common/partners/partners.h"
#include "common/startup/odette_init.h"
#include "edi/messages/message_container.h"
#include "edi/support/edifact_samples.h"
#include "ediprocessing/action_log.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "platform/files.h"
#include "users/remote_user_db.h"
#include "users/remote_user_group.h"

#include <atomic>
#include <future>
#include <thread>
#include <type_traits>

namespace qx5::test {
namespace {

using enum TMsgListEventCode;

// Gives each list test its own registered partner, created in the constructor before the test body
// runs, so that every archived message can name a key code the system knows.
class MessageLists : public EdiProcessingTest {
protected:
    MessageLists() : partner(AddEdiPartner("Acme")) {}

    // Stores the data in the inbox and returns the list's own entry, not a copy, so changes made
    // through the reference act on the list and it must not be used once the entry is removed.
    // gtest's ASSERT macros need a function returning void, so a null result is reported by
    // throwing, which ends the test as failed.
    TMsgListItem& Archive(std::string_view data, const std::string& keyCode) {
        MemoryStream stream{Bytes(data)};
        TMsgListItem* item = Edi().AddToDatabase(stream, keyCode, TEDIViewMode::evmInbox);
        if (!item)
            throw Exception("not archived");
        return *item;
    }

    TestPartner partner;
};

TEST_F(MessageLists, AChildsStateReachesEveryRecordOfItsInterchangeInOneEvent) {
    std::vector<TMsgListEvent> events;
    Edi().SetMsgListChangeQueue(std::make_shared<TSyncNotifyQueue<TMsgListEvent>>(
        [&](const TMsgListEvent& event) { events.push_back(event); }));
    TMsgListItem& entry = Archive(Interchange(DelforMessage("A") + DelforMessage("B"), 2), partner.keyCode);
    ProcessEvents();
    // Archiving sends events of its own; they are dropped here so that the count of one below
    // covers just the two changes that follow.
    events.clear();

    // The bracket joins the changes of both children into a single event. That event carries the
    // id of the interchange's entry, not that of a child, so a listener refreshes the whole entry.
    Edi().MsgList_In().BeginUpdate();
    entry.GetMsgs(1).SetAction(TActionKind::print, PRINTSTATE_PRINTED, DateTime::From({2025, 1, 2}));
    entry.GetMsgs(0).SetAction(TActionKind::exportState, 1, DateTime::From({2025, 1, 2}), "x.out");
    Edi().MsgList_In().EndUpdate();
    ProcessEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, MSG_MSGLIST_ITEMCHANGED);
    EXPECT_EQ(events[0].gpid, entry.gpid);
    const auto records = ReadTable(DbFile("MessageLog.dbf"));
    // Child i of this interchange has its record at index i + 1: the print state set on child 1 is
    // found in records[2], and the export file set on child 0 in records[1].
    EXPECT_EQ(records[2].fields.at("PRNSTATE"), "1");
    EXPECT_EQ(records[1].fields.at("EXPEXTRA"), "x.out");

    entry.SetState(TMessageState::msProcessed);
    // The id is copied out before Remove, because the entry must not be read afterwards, and the
    // lookup below still needs it.
    const TGPID gpid = entry.gpid;
    Edi().MsgList_In().Remove(entry);
    ProcessEvents();
    EXPECT_EQ(events.back().code, MSG_MSGLIST_ITEMDELETED);
    EXPECT_EQ(Edi().MsgList_In().FindMsg(gpid), nullptr);
}

TEST_F(MessageLists, DamagedListEntriesAndTheOldListFileAreSkippedNotFatal) {
    Archive(Interchange(DelforMessage("A"), 1), partner.keyCode);
    Archive(Interchange(DelforMessage("B"), 1), partner.keyCode);
    // Of the four inbox entries two survive. "!0:1" comes back as msNew and "0:2", without the
    // mark, as msProcessed; "zero:two" is not numeric and is logged, and "0:99" points past the
    // two archived messages. The outbox file begins with an empty line and holds one bad and one
    // good entry, which leaves a count of 1.
    Spit(Root() / "EDIInbox.dat", "!0:1,zero:two,0:2,0:99\r\n");
    Spit(Root() / "MsgList2.dat", "\r\n0:x,!0:2\r\n");
    // Both files have to be in place before the restart, since that is when the lists are read
    // from them.
    RestartAll();
    ASSERT_EQ(Edi().MsgList_In().GetCount(), 2);
    EXPECT_EQ(Edi().MsgList_In().GetMsg(0).State(), TMessageState::msNew);
    EXPECT_EQ(Edi().MsgList_In().GetMsg(1).State(), TMessageState::msProcessed);
    EXPECT_EQ(Edi().MsgList_Out().GetCount(), 1);
    EXPECT_TRUE(Log().Contains("Corrupted inbox entry skipped (\"zero:two\")"));
    EXPECT_TRUE(Log().Contains("Corrupted outbox entry skipped (\"0:x\")"));
    EXPECT_TRUE(FileExists(Root() / "MsgList2.bkp"));
}

TEST_F(MessageLists, TheWebListShowsARestrictedUserOnlyHisPartnersAndFindsLongTexts) {
    const TestPartner other = AddEdiPartner("Other");
    {
        // The inner scope ends the write instance as soon as the group is saved, before the user
        // database is set up and messages are archived for this partner.
        auto editor = Partners().CreatePartnerInstance(partner.keyCode, DBMode::Write);
        editor->SetUserGroups("Buyers");
        editor->SaveCurrentSet();
    }
    RegisterUsers(GetServices());
    ASSERT_TRUE(OdetteInit().InitModule("REMOTEUSER"));
    TRemoteUserDB& users = *RemoteUserDB();
    TRemoteUserGroup group = users.CreateNewGroup("Buyers");
    // The right belongs to the group, and the user gets it by membership. Only the first partner
    // carries the group name "Buyers", so the other partner's interchange has to vanish from this
    // user's list.
    group.SetRight(GroupRight::LimitedPartners, true);
    group.Save();
    TRemoteUser user = users.CreateNewUser("anna");
    user.AddToGroup(group.GID());
    user.Save();

    const std::string longText(2000, 'Q');
    Archive(Interchange(DelforMessage("A"), 1), partner.keyCode);
    Archive(Interchange(DelforMessage("B") + "FTX+AAI+++" + longText + "'", 1), other.keyCode);
    Archive(Interchange(DelforMessage("C") + DelforMessage("D"), 2), partner.keyCode);

    const auto render = [&](const TEDIMsgFilter& filter) {
        XmlDocument document;
        Edi().MsgList_In().ToXML(document.CreateRoot("edi"), true, filter);
        return std::string(document.ToXml());
    };
    const std::string restricted = render({.user = &user});
    EXPECT_THAT(restricted, testing::HasSubstr("id=\"" + partner.keyCode + "\""));
    EXPECT_THAT(restricted, testing::Not(testing::HasSubstr(other.keyCode)));
    EXPECT_THAT(restricted, testing::HasSubstr("count=\"2\""));
    EXPECT_THAT(restricted, testing::HasSubstr("<messagedate>2024-03-15</messagedate>"));

    // A search text longer than any block, and one that the second message of an interchange holds.
    const std::string found = render({.fullText = longText});
    EXPECT_THAT(found, testing::HasSubstr(other.keyCode));
    // Equal first and last positions mean a single file element. They would also be equal if there
    // were none, as both calls then return npos, so the check for the other partner's key has to
    // stand beside this one.
    EXPECT_EQ(std::string(found).find("<file "), std::string(found).rfind("<file "));
    // The text filter picks single messages, not whole interchanges: "plan-d" belongs to the
    // second message of the third interchange, so index 2 is listed while its sibling at index 1
    // is left out.
    EXPECT_THAT(render({.fullText = "plan-d"}), testing::HasSubstr("index=\"2\""));
    EXPECT_THAT(render({.fullText = "plan-d"}), testing::Not(testing::HasSubstr("index=\"1\"")));
}

TEST_F(MessageLists, AnEntryChangesOnOneThreadWhileAnotherReadsItsList) {
    std::vector<TMsgListEvent> events;
    Edi().SetMsgListChangeQueue(std::make_shared<TSyncNotifyQueue<TMsgListEvent>>(
        [&](const TMsgListEvent& event) { events.push_back(event); }));
    TMsgListItem& entry = Archive(Interchange(DelforMessage("A") + DelforMessage("B"), 2), partner.keyCode);
    // Database index and record pointer are copied once, before the other thread starts, so the
    // loop can look the entry up afresh under the lock each time.
    const TMsgRef ref{entry.dbaseIdx, entry.dbasePtr};
    TMessageList& inbox = Edi().MsgList_In();

    // Each change of a message takes the lists' lock itself and writes its record, while the list is read.
    std::atomic<bool> done = false;
    // Odd rounds mark child 1 as printed and even rounds mark child 0 as failed. Minutes and
    // seconds are split from i to stay in range: round 100 gets 10:01:40. The last rounds, 99 and
    // 100, settle the final states, "1" in records[2] and "2" in records[1].
    std::jthread changer([&] {
        for (int i = 1; i <= 100; ++i)
            entry.GetMsgs(i % 2).SetAction(TActionKind::print, i % 2 ? PRINTSTATE_PRINTED : PRINTSTATE_ERRORPRINTING,
                                           DateTime::From({2025, 1, 2, 10, i / 60, i % 60}));
        done = true;
    });
    int reads = 0;
    // The second condition forces at least one read even if the changer has finished before the
    // loop begins.
    while (!done || reads == 0) {
        XmlDocument document;
        inbox.ToXML(document.CreateRoot("edi"), false, {});
        // The first argument selects child 1, which is never given the error state, so seeing that
        // state here would mean a mix-up between siblings. The result lives only inside the if,
        // which ends its hold and lets the changer go on.
        if (const auto found = inbox.FindMsg_Lock(1, ref)) {
            EXPECT_THAT(found->item->Action(TActionKind::print).state,
                        testing::AnyOf(PRINTSTATE_NOTPRINTED, PRINTSTATE_PRINTED));
        }
        ++reads;
    }
    changer.join();

    // A change of an entry found under the lock is handed the hold, and is written and told like any other.
    if (const auto found = inbox.FindMsg_Lock(0, ref))
        found->item->SetAction(found->lock, TActionKind::exportState, 1, DateTime::From({2025, 1, 4}), "done.out");
    // Index -1 selects the interchange itself, and its new state reaches the children, as child 1
    // shows below. The hold is passed in because the lock refuses a second taking on the same
    // thread; the variant without it would try exactly that.
    if (const auto found = inbox.FindMsg_Lock(-1, ref))
        found->item->SetState(found->lock, TMessageState::msProcessed);
    ProcessEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().code, MSG_MSGLIST_ITEMCHANGED);
    EXPECT_EQ(entry.GetMsgs(1).State(), TMessageState::msProcessed);
    const auto records = ReadTable(DbFile("MessageLog.dbf"));
    EXPECT_EQ(records[1].fields.at("PRNSTATE"), "2");
    EXPECT_EQ(records[2].fields.at("PRNSTATE"), "1");
    EXPECT_EQ(records[1].fields.at("EXPEXTRA"), "done.out");
    XmlDocument document;
    inbox.ToXML(document.CreateRoot("edi"), false, {});
    EXPECT_THAT(std::string(document.ToXml()), testing::HasSubstr("<extra>done.out</extra>"));
}

TEST_F(MessageLists, AStoreAsksBeforeReplacingAnEntryWithTheListsFree) {
    const std::string data = Interchange(DelforMessage("SAME"), 1);
    Archive(data, partner.keyCode);
    ArchiveLock& lock = Edi().Archive().Mutex();
    // Probes the lock from a new thread, since try_lock on a thread that already holds it throws
    // instead of returning false. A successful probe unlocks at once, on the thread that took it,
    // so the store can carry on.
    const auto freeForOthers = [&lock] {
        return std::async(std::launch::async,
                          [&lock] {
                              if (!lock.try_lock())
                                  return false;
                              lock.unlock();
                              return true;
                          })
            .get();
    };
    const auto storeAgain = [&](bool replace) {
        std::vector<bool> asked; // whether the lists were free, each time
        MemoryStream stream{Bytes(data)};
        // The callback runs when the same message is already archived. Its answer decides the
        // outcome: false gives a null entry, true gives an entry that takes the old one's place,
        // so the count stays at 1 either way.
        const TMsgListItem* added = Edi().AddToDatabase(stream, partner.keyCode, TEDIViewMode::evmInbox, nullptr, [&] {
            asked.push_back(freeForOthers());
            return replace;
        });
        return std::pair(added != nullptr, asked);
    };
    // Comparing with a vector of one true checks two things together: the question was put exactly
    // once, and the lists were free at that moment.
    EXPECT_EQ(storeAgain(false), std::pair(false, std::vector{true}));
    EXPECT_EQ(Edi().MsgList_In().GetCount(), 1);
    EXPECT_EQ(storeAgain(true), std::pair(true, std::vector{true}));
    EXPECT_EQ(Edi().MsgList_In().GetCount(), 1);
    MemoryStream other{Bytes(Interchange(DelforMessage("OTHER"), 2))};
    // A message not yet archived must be stored without any question, so the callback being called
    // at all is the failure.
    EXPECT_TRUE(Edi().AddToDatabase(other, partner.keyCode, TEDIViewMode::evmInbox, nullptr, [] {
        ADD_FAILURE() << "asked for a message that is not archived";
        return false;
    }));
    EXPECT_EQ(Edi().MsgList_In().GetCount(), 2);
}

TEST_F(MessageLists, TheWebListIsAnsweredWhileAMessageIsBeingStored) {
    const auto render = [&] {
        XmlDocument document;
        Edi().MsgList_In().ToXML(document.CreateRoot("edi"), true, {});
        return std::string(document.ToXml());
    };
    Archive(Interchange(DelforMessage("FIRST"), 1), partner.keyCode);
    ASSERT_THAT(render(), testing::HasSubstr("<messageno>FIRST</messageno>"));

    // The two promises fix the order: stored tells that the record is written and listed while the
    // lock is still held, and release lets the storing thread end its hold.
    std::promise<void> stored;
    std::promise<void> release;
    std::jthread store([&] {
        // As the store does: the archive's lock, which its lists share, held while the record is written.
        const std::lock_guard lock(Edi().MsgList_In().Mutex());
        MemoryStream data{Bytes(Interchange(DelforMessage("SECOND"), 1))};
        TMessageContainer container;
        ASSERT_TRUE(container.LoadFromStream(data));
        // Loading the container has read the stream, so it is set back to the start for the store
        // to read the same data from its beginning.
        data.Seek(0);
        const auto record =
            Edi().Archive().StoreLocked(lock, data, partner.keyCode, ArchiveIdentities::Read(container), 0, Now(), {});
        ASSERT_TRUE(record);
        ASSERT_TRUE(Edi().MsgList_In().AddItemLocked(lock, 0, record->record, TEDIViewMode::evmInbox, false));
        stored.set_value();
        release.get_future().wait();
    });
    stored.get_future().wait();
    std::future<std::string> during = std::async(std::launch::async, render);
    // Being ready here proves that the list was rendered during the hold, since release has not
    // been given yet. The time limit turns a blocked reader into a failed check instead of a test
    // that hangs.
    const bool answered = during.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    // This has to come before the assertion. A failing ASSERT leaves the function, and the
    // destructors of the future and the jthread then wait for threads that would never be let go.
    release.set_value();
    ASSERT_TRUE(answered) << "the list waited for the store";
    const std::string list = during.get();
    EXPECT_THAT(list, testing::HasSubstr("<messageno>FIRST</messageno>"));
    // AddItemLocked has already returned at this point, yet readers go on seeing the list as it
    // was before the hold.
    EXPECT_THAT(list, testing::Not(testing::HasSubstr("SECOND"))); // not stored yet
    // Joining makes sure the guard has been released, so the next rendering must include the
    // second message.
    store.join();
    EXPECT_THAT(render(), testing::HasSubstr("<messageno>SECOND</messageno>"));
}

/// The data of a file that stops at its first read until it is let go.
class HeldAtFirstRead final : public Stream {
public:
    explicit HeldAtFirstRead(Bytes data) : data_(std::move(data)) {}

    // The flag is set before waiting, so later reads pass straight through; a second set_value on
    // the same promise would throw. It is a plain bool, which is enough while a single thread
    // reads the stream. Size, Seek and the other calls do not stop.
    std::size_t ReadSome(std::span<char> buffer) override {
        if (!reached_) {
            reached_ = true;
            reading.set_value();
            release.get_future().wait();
        }
        return data_.ReadSome(buffer);
    }
    void Write(BytesView data) override { data_.Write(data); }
    std::int64_t Size() const override { return data_.Size(); }
    std::int64_t Position() const override { return data_.Position(); }
    void Seek(std::int64_t position) override { data_.Seek(position); }
    void SetSize(std::int64_t size) override { data_.SetSize(size); }

    // The test waits on reading and fulfils release. Each serves one stop only, so every test
    // needs a new stream object.
    std::promise<void> reading;
    std::promise<void> release;

private:
    MemoryStream data_;
    bool reached_ = false;
};

TEST_F(MessageLists, AMessageArrivesWhileAnImportedFileIsReadForItsStore) {
    // Imported data comes without a container: it is identified and split from the stream, outside the lock.
    HeldAtFirstRead imported(Bytes(Interchange(DelforMessage("BIG1") + DelforMessage("BIG2"), 2)));
    std::future<TMsgListItem*> import = std::async(
        std::launch::async, [&] { return Edi().AddToDatabase(imported, partner.keyCode, TEDIViewMode::evmOutbox); });
    // From here the import is known to be stopped inside its first read, so the arrival started
    // next really overlaps it.
    imported.reading.get_future().wait();
    std::future<bool> arrival = std::async(std::launch::async, [&] {
        MemoryStream data{Bytes(Interchange(DelforMessage("ARRIVED"), 1))};
        return Edi().AddToDatabase(data, partner.keyCode, TEDIViewMode::evmInbox) != nullptr;
    });
    const bool answered = arrival.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    // Let go before the assertion, because the future of std::async waits for its task when
    // destroyed, and an early return would otherwise block on the held import.
    imported.release.set_value();
    ASSERT_TRUE(answered) << "the arriving message waited for the import";
    EXPECT_TRUE(arrival.get());
    const TMsgListItem* entry = import.get();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetChildCount(), 2);
    EXPECT_EQ(Edi().MsgList_In().GetCount(), 1);
    EXPECT_EQ(Edi().MsgList_Out().GetCount(), 1);
    MemoryStream stored;
    ASSERT_TRUE(Edi().GetMessageFromDB(*entry, stored));
    // The stored data must match the import byte for byte, although another message was archived
    // in the middle of reading it.
    EXPECT_EQ(stored.Data(), Interchange(DelforMessage("BIG1") + DelforMessage("BIG2"), 2));
}

// Only a guard of the archive's own lock proves the hold; one of any other mutex does not compile.
static_assert(std::is_constructible_v<ArchiveLockHeld, const std::lock_guard<ArchiveLock>&>);
static_assert(!std::is_constructible_v<ArchiveLockHeld, const std::lock_guard<std::mutex>&>);
static_assert(!std::is_constructible_v<ArchiveLockHeld, const std::unique_lock<std::mutex>&>);

TEST(ArchiveLockTest, ASecondTakingOnTheSameThreadAndAGuardWithoutTheLockAreRefused) {
    ArchiveLock lock;
    std::unique_lock held(lock);
    // A std::mutex gives undefined behaviour when its owner locks it again; this lock knows its
    // owner and throws, for lock and try_lock alike.
    EXPECT_THROW(lock.lock(), std::logic_error);
    EXPECT_THROW((void)lock.try_lock(), std::logic_error);
    EXPECT_NO_THROW(ArchiveLockHeld{held});
    held.unlock();
    // The guard's type still fits after unlock, so the compiler cannot refuse it; the constructor
    // checks at run time that the lock is really held.
    EXPECT_THROW(ArchiveLockHeld{held}, std::logic_error);
    EXPECT_TRUE(std::async(std::launch::async, [&lock] {
                    const std::lock_guard other(lock); // free again for any thread
                    return true;
                }).get());
}

TEST(ActionLog, ALineForEachFileWithItsActionsUpdatedInPlace) {
    CoreServices core;
    const Path file = core.Root() / "Log/action.log";
    {
        // Declared first in the block, the log is destroyed last and so outlives the operations
        // begun after it.
        TSysWatchActionLog log(file);
        const auto edi = SysWatch().BeginParallelOp(SysWatch().BaseOperation(), "EDI");
        const auto linked = SysWatch().LinkParallelOp(edi.Get());
        const auto import = SysWatch().BeginOperation("EvalIn");
        SysWatch().SetGPID(255);
        SysWatch().GetNewGPID("a b.edi");
        // Read back after GetNewGPID, because the line is keyed by the id that is current then.
        // The key is written as 16 hex digits padded with zeros; 255, for example, would read
        // 00000000000000FF.
        const TGPID gpid = SysWatch().CurrentOperation()->GetGPID();
        SysWatch().ActionResult("Print", "success");
        SysWatch().ActionResult("AutoExport", "failure");
        SysWatch().ActionResult("Print", "failure");
        const std::string key = Format("%016X", gpid);
        // Print is reported twice, and its second result replaces the first where it stood, so it
        // still comes before AutoExport. The source is quoted as a whole because of the blank in
        // its name.
        EXPECT_EQ(Slurp(file), key + ",\"source=a b.edi\",Print=failure,AutoExport=failure\r\n");
    }
    const auto outside = SysWatch().BeginOperation("JOB");
    SysWatch().GetNewGPID("b.edi");
    // The log object is gone by now, so the new operation adds no line and the file keeps its
    // single one.
    EXPECT_EQ(std::ranges::count(Slurp(file), '\n'), 1);
}

} // namespace
} // namespace qx5::test
