/*
 * Checks the decisions behind the EDI window as plain values: which actions a choice of rows
 * allows, how new messages add up, which archive month still takes entries, and which text goes
 * with the loading of the boxes. The actions come from one function without state, fed from a
 * table. The other tests take small objects through a sequence of calls, so the order within each
 * test is part of what is checked.
 */
#include "gui/edi/edi_module_rules.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using enum TEDIViewMode;
using ::testing::ElementsAre;
using ::testing::Pair;

TEST(EdiModuleRules, TheActionsFollowTheRowsChosenTheBoxAndTheMessageType) {
    // The two snapshots differ in shape: one has a gpid and no children, the other keeps its
    // default gpid and holds a child.
    MsgSnapshot message;
    message.gpid = 42;
    MsgSnapshot file;
    file.children.push_back(message);
    const TMessageActions all = {TMessageAction::maView, TMessageAction::maPrint, TMessageAction::maSend};
    // Flattens the states into one list, so a row of the table compares in a single step. The
    // order here must stay that of the columns in expected, or values are checked against the
    // wrong action.
    const auto states = [](const MsgActionStates& s) {
        return std::vector<bool>{s.edit,    s.print,       s.send,        s.exportMsg,   s.dataView,
                                 s.viewLog, s.deleteEntry, s.moveToInbox, s.moveToOutbox};
    };
    const struct {
        const char* name;
        const MsgSnapshot* shown;
        TMessageActions actions;
        // Kept apart from shown because a null snapshot stands for two cases: three rows chosen in
        // the archive still allow both moves, while zero rows allow nothing.
        std::size_t chosen;
        TEDIViewMode mode;
        std::vector<bool> expected; // edit print send export view log delete →in →out
    } cases[] = {
        {"a message in the outbox", &message, all, 1, evmOutbox, {1, 1, 1, 1, 1, 1, 1, 0, 0}},
        {"a message in the inbox", &message, all, 1, evmInbox, {1, 1, 0, 1, 1, 1, 1, 0, 0}},
        {"a type that allows nothing", &message, {}, 1, evmInbox, {0, 0, 0, 1, 1, 1, 1, 0, 0}},
        {"a file of messages", &file, all, 1, evmOutbox, {0, 0, 1, 0, 0, 0, 1, 0, 0}},
        {"an archived message", &message, all, 1, evmDBase, {1, 1, 0, 1, 1, 1, 0, 1, 1}},
        {"several rows", nullptr, {}, 3, evmDBase, {0, 0, 0, 0, 0, 0, 0, 1, 1}},
        {"nothing chosen", nullptr, {}, 0, evmInbox, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(states(ActionStatesFor(c.shown, c.actions, c.chosen, c.mode)), c.expected) << c.name;
}

TEST(EdiModuleRules, NewMessagesAreCountedPerBoxAndNeverBelowNothing) {
    NewMessageCounts counts;
    counts.Change(evmInbox, 2);
    counts.Change(evmOutbox, 1);
    // The outbox would reach 1 - 3 = -2 but stops at 0. The parent node adds up the held values, 2
    // + 0 = 2, so an excess in one box never eats into the other.
    counts.Change(evmOutbox, -3);
    EXPECT_THAT(counts.NodeCounts(), ElementsAre(Pair("ediinbox", 2), Pair("edioutbox", 0), Pair("edi", 2)));
}

TEST(EdiModuleRules, TheMonthShownTakesNewEntriesOfTheCurrentArchiveAndFollowsItsRotation) {
    ShownArchiveMonth month;
    EXPECT_FALSE(month.Holds(DateTime::From({2026, 12, 3})));
    month.Show({0, 2026, 12});
    EXPECT_TRUE(month.Holds(DateTime::From({2026, 12, 3, 10})));
    EXPECT_FALSE(month.Holds(DateTime::From({2026, 11, 30})));
    // Only a month of archive 0 takes the new number. The first call turns 0 into 4, and the
    // second leaves 4 alone because that archive has already been rotated.
    month.Renumbered(4);
    EXPECT_EQ(month.Month(), (TArchiveNodeData{4, 2026, 12}));
    EXPECT_FALSE(month.Holds(DateTime::From({2026, 12, 3}))) << "a rotated archive takes no new entries";
    month.Renumbered(5);
    EXPECT_EQ(month.Month()->FDBIndex, 4);
}

TEST(EdiModuleRules, TheReplayTellsTheInboxThenTheOutboxThenNothing) {
    BoxReplay replay;
    EXPECT_EQ(replay.Start(), "Loading EDI inbox");
    EXPECT_FALSE(replay.Ended(TMessageListType::mltOutBox)) << "the inbox comes first";
    EXPECT_EQ(replay.Ended(TMessageListType::mltInBox), "Loading EDI outbox");
    // An empty text and no value differ: the first says that the last box has ended, the second
    // that this end was not the one waited for.
    EXPECT_EQ(replay.Ended(TMessageListType::mltOutBox), "");
    EXPECT_FALSE(replay.Ended(TMessageListType::mltOutBox));
    EXPECT_EQ(ColumnWidthKey("GUI|EDI|Window|Archives", 2), "GUI|EDI|Window|Archives|Sect2Width");
}

} // namespace
} // namespace qx5::test
