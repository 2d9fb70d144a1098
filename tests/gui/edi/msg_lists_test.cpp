/*
 * Runs the message lists against a live EDI processing. Archived interchanges reach the models and
 * the counts through the follower, which reports each step through its hooks, and a proxy over the
 * model shows the rows that pass the filter. The month reader has one month of the archive loaded,
 * and the row filter decides anew which rows pass, searching the content if asked. Loads end while
 * events are processed, so the tests keep pumping events until the expected state is there.
 */
#include "edi/support/edifact_samples.h"
#include "ediprocessing/support/edi_processing_fixture.h"
#include "gui/edi/archive_month_reader.h"
#include "gui/edi/msg_filter_bar.h"
#include "gui/edi/msg_list_follower.h"
#include "gui/edi/msg_row_filter.h"
#include "gui/support/gui_fixture.h"
#include "platform/file_stream.h"
#include "support/wait.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <gmock/gmock.h>
#include <set>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using enum TEDIViewMode;

/// The inbox, outbox and archive lists of a running EDI processing, followed without the page.
class MsgListsTest : public EdiProcessingTest {
protected:
    MsgListsTest() : partner_(AddEdiPartner("Acme")) { TestApplication(); }
    // Runs before the members and the base are destroyed, so the hooks, which write to this
    // object, are let go while everything they touch still exists. A test may have unfollowed
    // already, so a second call has to be possible.
    ~MsgListsTest() override { follower_.Unfollow(&Edi()); }

    // Throws instead of using an ASSERT macro, which needs a function returning void.
    TMsgListItem& Archive(std::string_view reference, TEDIViewMode box) {
        MemoryStream stream{Bytes(Interchange(DelforMessage(reference)))};
        TMsgListItem* item = Edi().AddToDatabase(stream, partner_.keyCode, box);
        if (!item)
            throw Exception("not archived");
        return *item;
    }

    void FollowUntilLoaded() {
        follower_.Follow(Edi());
        // Each box reports its end separately, so both are awaited. The set is never cleared, so a
        // second call within one test would not wait. A failed ASSERT leaves only this function,
        // and the test itself goes on.
        ASSERT_TRUE(WaitUntil([&] {
            ProcessEvents();
            return loaded_.contains(TMessageListType::mltInBox) && loaded_.contains(TMessageListType::mltOutBox);
        }));
    }

    TestPartner partner_;
    // The models, the counts and the values written by the hooks are declared before the follower
    // that refers to them. Members are destroyed in reverse order, so the follower goes first.
    MsgListModel boxes_;
    MsgListModel archive_;
    NewMessageCounts counts_;
    std::set<TMessageListType> loaded_;
    int offered_ = 0;
    int countChanges_ = 0;
    std::vector<TEDIViewMode> newInArchive_;
    /// Only inbox rows pass the filter.
    MsgListFollower follower_{
        boxes_, archive_, counts_,
        MsgListFollower::Hooks{
            .passes = [](const MsgSnapshot& entry) { return entry.key.viewMode == evmInbox; },
            .offer = [this](const MsgSnapshot&) { ++offered_; },
            .countsChanged = [this] { ++countChanges_; },
            .rowChanged = [] {},
            .newInCurrentArchive = [this](const MsgSnapshot& entry) { newInArchive_.push_back(entry.key.viewMode); },
            .archiveRotated = [](int) {},
            .loadEnded = [this](TMessageListType list) { loaded_.insert(list); },
        }};
};

TEST_F(MsgListsTest, BoxesAreReplayedCountedAndFilteredAndNewEntriesJoinThem) {
    // These two are there before following starts and arrive through the replay, while the later
    // "C" arrives as a new entry. Both ways must end in the same model and counts.
    Archive("A", evmInbox);
    Archive("B", evmOutbox);
    FollowUntilLoaded();
    EXPECT_EQ(boxes_.TopCount(), 2) << "both boxes go into one model";
    EXPECT_EQ(counts_.In(), 1);
    EXPECT_EQ(counts_.Out(), 1);
    EXPECT_EQ(offered_, 2) << "the filter bar is offered each entry's values";
    MsgListProxy proxy(boxes_);
    EXPECT_EQ(proxy.rowCount(), 1) << "the outbox row does not pass";

    // An entry that arrives while the page follows is counted once and noted as new in the current archive.
    const int changesBefore = countChanges_;
    Archive("C", evmInbox);
    ASSERT_TRUE(WaitUntil([&] {
        ProcessEvents();
        return boxes_.TopCount() == 3;
    }));
    EXPECT_EQ(counts_.In(), 2);
    // Compared with the number taken just before the arrival, because the load may already have
    // raised the counter.
    EXPECT_GT(countChanges_, changesBefore);
    EXPECT_THAT(newInArchive_, ::testing::Contains(evmInbox));
    EXPECT_TRUE(archive_.TopCount() == 0) << "no month is looked at";

    follower_.Unfollow(&Edi());
    Archive("D", evmInbox);
    ProcessEvents();
    EXPECT_EQ(boxes_.TopCount(), 3) << "nothing follows once the lists are let go";
}

TEST_F(MsgListsTest, TheMonthReaderReadsOneMonthOfTheArchiveAside) {
    // The date of the source action puts two entries into March and one into April, so a reader
    // that ignored the month would deliver three.
    for (const auto& [reference, month] : {std::pair{"M1", 3}, {"M2", 3}, {"A1", 4}})
        Archive(reference, evmInbox).SetAction(TActionKind::source, 0, DateTime::From({2024, month, 10, 12, 0}));
    follower_.Follow(Edi());
    std::vector<bool> busy;
    ArchiveMonthReader reader([&](bool now) { busy.push_back(now); });
    EXPECT_FALSE(reader.Reading());
    reader.Read(Edi(), {.FDBIndex = 0, .FYear = 2024, .FMonth = 3});
    EXPECT_TRUE(reader.Busy());
    // Both conditions are needed: the reader reports its own end, but the rows get into the model
    // through the follower.
    ASSERT_TRUE(WaitUntil([&] {
        ProcessEvents();
        return !reader.Busy() && archive_.TopCount() == 2;
    }));
    // Exactly one start and one end are reported for the whole read, however many entries it
    // brings.
    EXPECT_THAT(busy, ElementsAre(true, false));
    EXPECT_FALSE(reader.Reading()) << "only while it reads";
    EXPECT_EQ(Edi().MsgList_Archive().GetCount(), 2) << "only the month asked for";
    reader.Stop();
    reader.Reset();
}

TEST_F(MsgListsTest, TheRowFilterSearchesTheContentAsideAndACancelLeavesTheRestOfTheChoice) {
    Archive("ALPHA7", evmInbox);
    Archive("BRAVO9", evmInbox);
    // Shares its reference with an inbox entry, so a match in the content alone must not be enough
    // to show it.
    Archive("BRAVO9", evmOutbox);
    FollowUntilLoaded();
    MsgFilterBar bar;
    bool allowed = true;
    int searches = 0;
    // Stands in for the part that runs a search: it does the work at once on this thread, or skips
    // it and returns false, which the filter takes as a cancel.
    MsgRowFilter filter(bar, boxes_, archive_,
                        [&](const std::string&, const std::function<void()>& work, const std::function<void()>&) {
                            ++searches;
                            if (allowed)
                                work();
                            return allowed;
                        });
    const auto shown = [&] {
        std::vector<std::string> references;
        // A fresh proxy each time reads the filter state as it is now. The references are sorted
        // because the order of the rows is not under test.
        MsgListProxy proxy(boxes_);
        for (int row = 0; row < proxy.rowCount(); ++row)
            references.push_back(proxy.index(row, 4).data().toString().toStdString());
        std::ranges::sort(references);
        return references;
    };
    bool dropped = false;
    filter.Apply(evmInbox, [&] { dropped = true; });
    EXPECT_THAT(shown(), ElementsAre("ALPHA7", "BRAVO9")) << "the outbox's row is of another box";
    EXPECT_EQ(searches, 0) << "without a content filter nothing is read";

    bar.FilterFieldValue().setText("bravo9");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the content filter can be checked straight
    // away. The text is in small letters while the reference is in capitals, so the search must
    // ignore case.
    QApplication::sendEvent(&bar.FilterFieldValue(), &enter);
    ASSERT_TRUE(bar.HasContentFilter());
    filter.Apply(evmInbox, [&] { dropped = true; });
    EXPECT_EQ(searches, 1);
    EXPECT_THAT(shown(), ElementsAre("BRAVO9"));

    allowed = false;
    // The bar still holds the content filter, but the cancelled search drops it from the choice.
    // The box still counts, so both inbox rows come back and the outbox row stays out.
    filter.Apply(evmInbox, [&] { dropped = true; });
    EXPECT_TRUE(dropped);
    EXPECT_THAT(shown(), ElementsAre("ALPHA7", "BRAVO9")) << "a cancelled search shows what passes the rest";
}

} // namespace
} // namespace qx5::test
